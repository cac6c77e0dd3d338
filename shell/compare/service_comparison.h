// The same call on two services, or both whole browsers paged side by side, compared as
// records. The two sides are called at once; a walk holds the current pair of pages and
// the rows not yet matched, whatever the number of rows.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/call_outcome.h"
#include "shell/compare/comparison.h"

namespace shell {

class PageObserver;
class ServiceSession;

// What ends a comparison without a verdict; the message says why.
class ComparisonTrouble : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A side that could not be called (unreachable, an HTTP error, a response that is no
// message, paging that never ends); the message names the side.
class SideTrouble : public ComparisonTrouble {
public:
    using ComparisonTrouble::ComparisonTrouble;
    SideTrouble(const std::string& message, std::string leftError, std::string rightError)
        : ComparisonTrouble(message),
          leftError(std::move(leftError)),
          rightError(std::move(rightError)) {}

    // Why each side could not be called; empty for a side that answered.
    std::string leftError;
    std::string rightError;
};

struct ComparisonRequest {
    // The call of both sides; for a walk the call of the first page (query, page size,
    // reverse).
    dataquery::Call call;
    dataquery::DataQueryParams params;
    bool walk = false;
    std::optional<std::int64_t> maxRows;  // a walk's rows per side
    CompareOptions options;
    // Told of every page of the left side's walk (a suite's paging checks), so a side is
    // walked once however many look at it.
    PageObserver* leftObserver = nullptr;
};

// Two outcomes of one call, compared as `compareServices` compares them; `name` names the
// compared case.
Comparison compareOutcomes(const CallOutcome& left, const CallOutcome& right,
                           const CompareOptions& options, std::string name);

// Raises SideTrouble; a SOAP fault is an outcome, compared like any other (and a failure
// of its side). Raises ComparisonTrouble for an ignored column that neither side has
// although rows came.
Comparison compareServices(ServiceSession& left, ServiceSession& right,
                           const ComparisonRequest& request);

}  // namespace shell
