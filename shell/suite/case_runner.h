// Running one case, or one data row of it, and judging what came back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/app/service_session.h"
#include "shell/suite/case_call.h"
#include "shell/suite/case_report.h"
#include "shell/suite/suite_model.h"

namespace shell::suite {

// A variable's name and the value a case saved for it.
using SavedValues = std::vector<std::pair<std::string, std::string>>;

// The variables a call's result, or a walk, gives the case's `saves`; a value it lacks is a
// failure of the case.
void saveFromResult(const SuiteCase& item, const soap::Remotable* result, SavedValues& saved,
                    std::vector<std::string>& failures);
struct WalkOutcome;
void saveFromWalk(const SuiteCase& item, const WalkOutcome& walk, SavedValues& saved,
                  std::vector<std::string>& failures);

// `row` is the data row's arguments, or null. `saved` receives the case's variables when
// its call returned them. With `keepDetails` the report keeps the result and the exchange
// of a passed case too. Never raises: whatever goes wrong is the report's error.
// With `other`, the case is also made on that service and fails where the two differ (its
// own expectations are judged on `session`'s side, a walk read once on each). Every error
// text is the session's redactor's. The session keeps its exchanges for the report
// (keepExchanges).
CaseReport runCase(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                   ServiceSession& session, SavedValues& saved, bool keepDetails = false,
                   ServiceSession* other = nullptr);

}  // namespace shell::suite
