// A walk through a whole query: first, then next from each page's last key until a page
// comes back short. Besides the case's own expectations it checks that the paging holds
// together: no key twice, keys in the query's order (ascending, descending with reverse),
// the total equal to getRowCount, and previous from the last page's first key giving the
// page before it. Only the keys seen and the last two pages are kept, never the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/suite/case_call.h"
#include "shell/suite/suite_connection.h"
#include "shell/suite/suite_model.h"

namespace shell::suite {

struct WalkOutcome {
    std::vector<std::string> failures;
    std::int64_t rows = 0;
    std::optional<std::int32_t> firstKey;
    std::optional<std::int32_t> lastKey;
};

// Raises what a call raises (a fault, a transport error) and CaseCallError.
WalkOutcome walkQuery(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                      SuiteConnection& connection);

}  // namespace shell::suite
