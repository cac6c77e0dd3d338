// The one line a monitoring plugin prints, and its exit code: OK 0, WARNING 1 (all passed,
// one slower than its warn-ms), CRITICAL 2 (a case failed or could not complete, or the
// run's deadline passed), UNKNOWN 3 (the suite or the options are wrong; nothing was
// called).
#pragma once

#include <string>

#include "shell/suite/suite_runner.h"

namespace shell::suite {

enum class NagiosState { ok = 0, warning = 1, critical = 2, unknown = 3 };

NagiosState nagiosState(const RunTotals& totals);
// "DATAQUERY OK - 5 of 5 cases passed | cases=5;; failed=0;; time=0.123s". `firstProblem`
// names the first case that did not pass, or was slow, with what it says.
std::string nagiosLine(const RunTotals& totals, const std::string& firstProblem);
std::string nagiosUnknownLine(const std::string& problem);

}  // namespace shell::suite
