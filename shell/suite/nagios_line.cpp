/*
 * Reduces a run's totals to a monitoring plugin's single line. nagiosState picks the state,
 * nagiosLine words it, and nagiosUnknownLine serves a problem that comes without totals. Free text
 * goes through pluginText before the performance data is joined on, so it can neither add a second
 * "|" nor push the figures out.
 */
#include "shell/suite/nagios_line.h"

#include "shell/app/report_file.h"
#include "shell/app/report_text.h"

namespace shell::suite {

namespace {

const char* stateName(NagiosState state) {
    switch (state) {
        case NagiosState::ok:
            return "OK";
        case NagiosState::warning:
            return "WARNING";
        case NagiosState::critical:
            return "CRITICAL";
        case NagiosState::unknown:
            return "UNKNOWN";
    }
    return "UNKNOWN";
}

// Plugin output ends its text at "|", where the performance data begins.
std::string pluginText(const std::string& text) {
    std::string line = oneLine(text);
    for (char& c : line) {
        if (c == '|') c = '/';
    }
    constexpr std::size_t longest = 300;
    // At most 300 bytes and the dots; the performance data comes after the cut.
    if (line.size() > longest) line = line.substr(0, longest) + "...";
    return line;
}

// The empty fields between the semicolons are the warning and critical thresholds, which are not
// given. "failed" adds up failures and errors.
std::string performance(const RunTotals& totals) {
    return " | cases=" + std::to_string(totals.tests) +
           ";; failed=" + std::to_string(totals.failures + totals.errors) +
           ";; time=" + secondsText(totals.seconds) + "s";
}

}  // namespace

NagiosState nagiosState(const RunTotals& totals) {
    // Comes first, so a run whose deadline passed before any case ran is critical, not unknown.
    if (!totals.allPassed() || totals.deadlinePassed) return NagiosState::critical;
    if (totals.tests == 0) return NagiosState::unknown;
    // Skipped cases alone are enough for a warning.
    if (totals.slow > 0 || totals.skipped > 0) return NagiosState::warning;
    return NagiosState::ok;
}

std::string nagiosLine(const RunTotals& totals, const std::string& firstProblem) {
    const NagiosState state = nagiosState(totals);
    std::string summary;
    const std::string of = " of " + std::to_string(totals.tests) + " cases";
    switch (state) {
        case NagiosState::ok:
            summary = std::to_string(totals.passed) + of + " passed";
            break;
        case NagiosState::warning:
            summary = std::to_string(totals.passed) + of + " passed, " +
                      std::to_string(totals.slow) + " slow, " + std::to_string(totals.skipped) +
                      " skipped";
            break;
        case NagiosState::critical:
            summary = std::to_string(totals.failures + totals.errors) + of + " did not pass";
            // The count may be 0 here: "the run's deadline passed: 0 of 8 cases did not pass, 3
            // not run".
            if (totals.deadlinePassed) {
                summary = "the run's deadline passed: " + summary + ", " +
                          std::to_string(totals.skipped) + " not run";
            }
            break;
        case NagiosState::unknown:
            summary = "no case ran";
            break;
    }
    // Goes last, so that a cut in pluginText takes from the problem's text before the counts.
    if (!firstProblem.empty() && state != NagiosState::ok) summary += ": " + firstProblem;
    return std::string("DATAQUERY ") + stateName(state) + " - " + pluginText(summary) +
           performance(totals) + "\n";
}

std::string nagiosUnknownLine(const std::string& problem) {
    // An empty RunTotals keeps the same performance labels on this line as on the others.
    return "DATAQUERY UNKNOWN - " + pluginText(problem) + performance(RunTotals{}) + "\n";
}

}  // namespace shell::suite
