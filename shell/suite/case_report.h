// What a run says of one case (or one data row of a case) once it is judged. Reports are
// handed on as they come and then dropped, so a run's memory does not grow with its cases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "soap/remotable.h"

namespace shell::suite {

enum class Verdict {
    passed,
    failed,   // an expectation was not met
    error,    // the case could not be completed: transport error, unexpected fault, bad row
    skipped,  // not run: --fail-fast stopped the run, or a variable it needs was never saved
};

const char* verdictName(Verdict verdict);  // "pass", "fail", "error", "skip"

struct CaseReport {
    std::string suite;           // the suite's name
    std::string file;            // its file
    std::size_t suiteIndex = 0;  // of the suite in the run, and of the case in its suite
    std::size_t caseIndex = 0;
    std::string name;  // the case's name, a data row's with " [row N]"
    Verdict verdict = Verdict::passed;
    bool slow = false;  // passed, but slower than its warn-ms
    double seconds = 0;
    std::vector<std::string> failures;  // each unmet expectation; the error's text for an error
    std::string exchange;  // the last exchange, masked; when not passed or details are kept
    // The call's result, when the run keeps details (a walk keeps none).
    std::shared_ptr<const soap::Remotable> result;
};

// What the first failure, or the error, says; empty for a passed case.
std::string reportMessage(const CaseReport& report);

}  // namespace shell::suite
