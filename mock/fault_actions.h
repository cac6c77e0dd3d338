// What the mock sends when a fault rule acts (fault_rules.h chooses the rule): an HTTP
// error page, a SOAP fault, an unsuccessful result, a cut or ill-formed answer, or no
// answer at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Only this many bytes of the body go out (the length announced is the whole body's),
    // then the connection is closed.
    std::optional<std::size_t> cutAfter;
};

// The answer for a status, fault, unsuccessful, truncate or malformed action; `served` is
// the service's own answer to the request, which truncate and malformed spoil.
FaultAnswer faultAnswer(const FaultAction& action, const RequestFacts& request,
                        const Answer& served);

// Shuts the connection between the mock's `localPort` and the client's `remotePort` down
// both ways, so the client gets no answer; false when no such connection is open here.
bool shutConnection(int localPort, int remotePort);

}  // namespace mock
