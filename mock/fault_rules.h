// Faults on demand: rules read from YAML (--faults FILE, --fault 'RULE') that make the mock
// answer some requests the way a failing service does. Which rule acts on a request is
// fault_plan.h's; what each action answers is fault_actions.h's, how it goes out
// answer_delivery.h's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "dataquery/contract.h"

namespace mock {

using Milliseconds = std::chrono::milliseconds;

// Which requests a rule acts on; every part is optional.
struct FaultMatch {
    std::optional<dataquery::Operation> operation;
    std::optional<std::string> query;    // the queryName (browserName for getBrowserQueryInfo)
    std::uint64_t every = 1;             // every Nth request that matches
    double probability = 1.0;            // then with this probability
    std::optional<std::uint64_t> times;  // at most this many times
    Milliseconds after{0};               // only once this long has passed since the start
};

// The answer waits, then comes as usual: a fixed time (shortest == longest), a uniform draw
// between shortest and longest, or a log-normal draw around `median` (sigma > 0), as
// service times are often spread.
struct DelayFault {
    Milliseconds shortest{0};
    Milliseconds longest{0};
    Milliseconds median{0};
    double sigma = 0;  // log-normal when above 0
};
// The body goes out at this many bytes per second.
struct DripFault {
    std::uint64_t bytesPerSecond = 0;
};
// The head and this many bytes of the body go out (none: half of it), then nothing until
// the client gives up.
struct StallFault {
    std::optional<std::size_t> bytes;
};
// The whole service stops answering for this long, as when its process is stopped: every
// request waits until the pause ends, this one included.
struct PauseFault {
    Milliseconds length{0};
};
// The connection is reset (a TCP RST) at this point of the answer.
struct ResetFault {
    enum class When { beforeHead, afterHead, midBody };
    When when = When::midBody;
};
// An HTTP error with an HTML body; 401 carries a WWW-Authenticate challenge.
struct StatusFault {
    int code = 503;
    std::optional<std::int64_t> retryAfterSeconds;
};
// A SOAP fault envelope (HTTP 500).
struct SoapFault {
    std::string code = "soapenv:Server";
    std::string text;
    std::optional<std::string> detail;  // text of a <detail> element
};
// A result with successful=false and this errorMessage.
struct UnsuccessfulFault {
    std::string message;
};
// The connection closed without an answer.
struct CloseFault {};
// The answer's body cut after this many bytes (none: inside its first row), then the
// connection closed; the length announced is the whole body's.
struct TruncateFault {
    std::optional<std::size_t> bytes;
};
// An answer that is no well-formed XML.
struct MalformedFault {};
// The usual answer under another content type.
struct ContentTypeFault {
    std::string contentType;
};
// The usual answer with a Content-Length that is wrong: `shorter` sends a body shorter than
// announced (then closes), else a body longer than announced.
struct LengthFault {
    bool shorter = true;
};
// The usual answer with its multiRef ids renamed, so that every reference points nowhere.
struct DanglingIdsFault {};
// A successful answer of this many rows, or the usual answer with this many bytes of
// white space inside its Body: for trying a client's size limits.
struct HugeFault {
    std::optional<std::size_t> rows;
    std::optional<std::uint64_t> bytes;
};

using FaultAction =
    std::variant<DelayFault, StatusFault, SoapFault, UnsuccessfulFault, CloseFault, TruncateFault,
                 MalformedFault, DripFault, StallFault, PauseFault, ResetFault, ContentTypeFault,
                 LengthFault, DanglingIdsFault, HugeFault>;

// Whether the operation answers a DataQueryResult (rows), as all but two do.
inline bool answersRows(dataquery::Operation operation) {
    return operation != dataquery::Operation::getRowCount &&
           operation != dataquery::Operation::getBrowserQueryInfo;
}

// The most rows a huge answer has, as the mock builds it in memory.
inline constexpr std::size_t maxHugeRows = 200000;

struct FaultRule {
    FaultMatch match;
    FaultAction action;
};

// A rule that cannot be used; the message starts with where it is (FILE:LINE:COLUMN, or the
// --fault option with its column).
class FaultRuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "500ms", "2s", "1.5s", "1m"; none for anything else.
std::optional<Milliseconds> parseDuration(const std::string& text);

// A file holding "faults:" and a list of rules.
std::vector<FaultRule> readFaultFile(const std::string& path);
// One rule as YAML text (a flow mapping on the command line).
FaultRule parseFaultOption(const std::string& text);

// A short text of the action for the log: "status 503", "delay 200ms", ...
std::string describeFault(const FaultAction& action);

// Where rules come from, in the order given, so that they can be read again (SIGHUP).
struct FaultSource {
    bool isFile = false;
    std::string text;  // the file's path, or the --fault option's rule
};
std::vector<FaultRule> readFaultSources(const std::vector<FaultSource>& sources);

}  // namespace mock
