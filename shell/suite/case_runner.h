// Running one case, or one data row of it, and judging what came back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/suite/case_call.h"
#include "shell/suite/case_report.h"
#include "shell/suite/suite_connection.h"
#include "shell/suite/suite_model.h"

namespace shell {
class ServiceSide;
}

namespace shell::suite {

// A variable's name and the value a case saved for it.
using SavedValues = std::vector<std::pair<std::string, std::string>>;

// `row` is the data row's arguments, or null. `saved` receives the case's variables when
// its call returned them. With `keepDetails` the report keeps the result and the exchange
// of a passed case too. Never raises: whatever goes wrong is the report's error.
// With `other`, the case is also made on that service and fails where the two differ (its
// own expectations are judged on `connection`'s side).
CaseReport runCase(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                   SuiteConnection& connection, SavedValues& saved, bool keepDetails = false,
                   ServiceSide* other = nullptr);

}  // namespace shell::suite
