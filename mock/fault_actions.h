// What the mock sends when a fault rule acts (fault_plan.h chooses the rule): an HTTP
// error page, a SOAP fault, an unsuccessful result, a cut, slow, huge or ill-formed
// answer. How it goes out (pace, framing, the end of the connection) is answer_delivery.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mock/fault_plan.h"
#include "mock/fault_rules.h"
#include "mock/service.h"

namespace mock {

// The operation and query of a request body, as far as it can be read; never throws.
RequestFacts readRequestFacts(std::string_view body) noexcept;

// "first query='NAME'" for the log, printable and short.
std::string describeRequest(const RequestFacts& request);

// What goes out instead of the service's answer.
struct FaultAnswer {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // This many bytes of white space inside the body, at paddingAt, made as they go out.
    std::uint64_t padding = 0;
    std::size_t paddingAt = 0;
    // The Content-Length announced when it is not the body's own.
    std::optional<std::uint64_t> announcedLength;
    // Only this many bytes of the body go out; then `ending`.
    std::optional<std::uint64_t> cutAfter;
    enum class Ending {
        asUsual,  // the body complete, the connection kept as usual
        close,    // the connection closed
        stall,    // nothing more until the client gives up
        reset,    // the connection reset
    };
    Ending ending = Ending::asUsual;
    std::uint64_t bytesPerSecond = 0;  // 0: as fast as the connection takes it

    std::uint64_t size() const { return body.size() + padding; }
};

// Whether the action spoils the service's own answer (which the mock must then make first),
// rather than answering in its place.
bool needsServedAnswer(const FaultAction& action);

// The answer for an action other than delay, pause, close and a reset before the head;
// `served` is the service's own answer to the request when needsServedAnswer().
FaultAnswer faultAnswer(const FaultAction& action, const RequestFacts& request,
                        const Answer& served);

}  // namespace mock
