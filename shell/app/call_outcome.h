// What a call came back with, as the comparison sees it: a result (or none) or the
// fault the service answered. Anything else that ends a call (the service unreachable,
// an HTTP error, a response that is no message) is no outcome: it propagates.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "dataquery/result_status.h"
#include "soap/remotable.h"

namespace shell {

class ServiceSession;

struct FaultOutcome {
    std::string code;
    std::string text;
    std::string detail{};  // the detail element as XML text; empty when there is none
};

// One line for the user: "The service answered the fault CODE: TEXT".
std::string faultLine(const FaultOutcome& fault);

struct CallOutcome {
    std::shared_ptr<soap::Remotable> result;  // null: no result, or the fault below
    std::optional<FaultOutcome> fault;

    // What the result says of itself; none for a fault, no result or another record.
    std::optional<dataquery::ResultStatus> status() const;
    // The rows result, whether or not it succeeded; null for any other outcome.
    const dataquery::DataQueryResult* rows() const;
    // The rows result when the call returned one that succeeded; null otherwise.
    const dataquery::DataQueryResult* successfulRows() const;
};

// Calls in the session; a SOAP fault becomes the outcome, every other error propagates.
CallOutcome callForOutcome(ServiceSession& session, const dataquery::Call& call,
                           const dataquery::DataQueryParams& params);

}  // namespace shell
