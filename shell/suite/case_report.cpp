/*
 * Gives a verdict's short name and picks the one line that speaks for a report.
 */
#include "shell/suite/case_report.h"

namespace shell::suite {

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            return "pass";
        case Verdict::failed:
            return "fail";
        case Verdict::error:
            return "error";
        case Verdict::skipped:
            return "skip";
    }
    return "";
}

std::string reportMessage(const CaseReport& report) {
    // front() needs a non-empty list, so a report without failures gives empty text whatever its
    // verdict.
    if (report.verdict == Verdict::passed || report.failures.empty()) return {};
    return report.failures.front();
}

}  // namespace shell::suite
