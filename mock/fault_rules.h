// Faults on demand: rules read from YAML (--faults FILE, --fault 'RULE') that make the mock
// answer some requests the way a failing service does, and the choice of the rule that acts
// on a request. What each action answers is in fault_actions.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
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
};

// The answer waits (a fixed time when shortest == longest), then comes as usual.
struct DelayFault {
    Milliseconds shortest{0};
    Milliseconds longest{0};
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
};
// A result with successful=false and this errorMessage.
struct UnsuccessfulFault {
    std::string message;
};
// The connection closed without an answer.
struct CloseFault {};
// The answer's body cut after this many bytes, then the connection closed.
struct TruncateFault {
    std::size_t bytes = 0;
};
// An answer that is no well-formed XML.
struct MalformedFault {};

using FaultAction = std::variant<DelayFault, StatusFault, SoapFault, UnsuccessfulFault, CloseFault,
                                 TruncateFault, MalformedFault>;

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

// What the rules look at in a request.
struct RequestFacts {
    std::optional<dataquery::Operation> operation;  // none when the request cannot be read
    std::string query;
};

// The rules with their counters and the random numbers they draw; safe from many threads.
class FaultPlan {
public:
    FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed);

    struct Chosen {
        std::size_t rule = 0;  // from 1, in the order given
        FaultAction action;
        Milliseconds delay{0};  // drawn for a delay
    };
    // The first rule that acts on the request; none when no rule does.
    std::optional<Chosen> choose(const RequestFacts& request);
    std::size_t size() const { return rules_.size(); }

private:
    std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::vector<std::uint64_t> matched_;
    std::vector<std::uint64_t> acted_;
    std::mt19937_64 random_;
    double draw();  // in [0, 1)
};

}  // namespace mock
