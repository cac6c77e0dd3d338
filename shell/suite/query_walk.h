// A suite's walk through a whole query: the one page walk, watched by the suite's paging
// checks. Besides the case's own expectations they check that the paging holds together:
// no key twice, keys in the query's order (ascending, descending with reverse), the total
// equal to getRowCount, and previous from the last page's first key giving the page before
// it. Only the keys seen and the last two pages are kept, never the rows. With another
// service to compare with, both are walked side by side and this side only once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/service_session.h"
#include "shell/compare/comparison.h"
#include "shell/suite/case_call.h"
#include "shell/suite/suite_model.h"

namespace shell::suite {

struct WalkOutcome {
    std::vector<std::string> failures;
    std::int64_t rows = 0;
    std::optional<std::int32_t> firstKey;
    std::optional<std::int32_t> lastKey;
    // With another service: how its walk differs from this one's.
    std::optional<Comparison> comparison;
};

// Raises what a call raises (a fault, a transport error), CaseCallError, and with `other`
// SideTrouble.
WalkOutcome walkQuery(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                      ServiceSession& session, ServiceSession* other = nullptr);

}  // namespace shell::suite
