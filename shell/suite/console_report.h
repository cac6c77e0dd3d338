// The run as a person at a terminal follows it: one line per case in the suites' order (its
// status, time and name; below, each unmet expectation with what was expected and what
// came), a progress line counting cases as they finish (only on a terminal), and a summary.
#pragma once

#include <cstdio>
#include <string>

#include "shell/suite/case_report.h"
#include "shell/suite/suite_runner.h"

namespace shell::suite {

class ConsoleReport {
public:
    // `progress`, when given, is the terminal the progress line goes to.
    ConsoleReport(std::FILE* out, std::FILE* progress) : out_(out), progress_(progress) {}

    void caseStarted(const std::string& name);
    // As it finishes: counted in the progress line.
    void caseFinished(const CaseReport& report);
    // In the suites' order: its line.
    void caseEnded(const CaseReport& report);
    void summary(const RunTotals& totals);

private:
    void clearProgress();

    std::FILE* out_;
    std::FILE* progress_;
    bool progressShown_ = false;
    std::int64_t done_ = 0;
    std::int64_t notPassed_ = 0;
};

// "12 cases: 10 passed, 1 failed, 1 error, 0 skipped in 1.234 s".
std::string summaryLine(const RunTotals& totals);

}  // namespace shell::suite
