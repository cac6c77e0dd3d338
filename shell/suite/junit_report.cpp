/*
 * Maps case reports to JUnit test cases and passes them to the writer under their suite's number.
 * That number is the suite's position in suites_, so the constructor must fill suites_ and the
 * writer in the same order.
 */
#include "shell/suite/junit_report.h"

#include <stdexcept>

namespace shell::suite {

JunitReport::JunitReport(const std::vector<Suite>& suites) {
    for (const Suite& suite : suites) {
        suites_.push_back({suite.name, suite.file});
        writer_.addSuite(suite.name, suite.file);
    }
}

void JunitReport::add(const CaseReport& report) {
    std::size_t number = 0;
    // Name and file must both match.
    while (number < suites_.size() &&
           (suites_[number].file != report.file || suites_[number].name != report.suite)) {
        ++number;
    }
    // Reports may come only from the suites given to the constructor; another is a programming
    // error.
    if (number == suites_.size()) throw std::logic_error("a report of a suite not run");
    JunitCase testCase{report.suite, report.name, report.seconds};
    // A skipped case gets its message and details too; a passed one keeps them empty.
    if (report.verdict != Verdict::passed) {
        testCase.message = reportMessage(report);
        for (const std::string& failure : report.failures) testCase.details += failure + "\n";
        testCase.systemOut = report.exchange;
    }
    switch (report.verdict) {
        case Verdict::passed:
            break;
        case Verdict::failed:
            testCase.result = JunitCase::Result::failure;
            testCase.type = "expectation";
            break;
        case Verdict::error:
            testCase.result = JunitCase::Result::error;
            testCase.type = "error";
            break;
        case Verdict::skipped:
            testCase.result = JunitCase::Result::skipped;
            break;
    }
    // Slowness is not passed on: a slow pass looks like any other.
    writer_.add(number, testCase);
}

}  // namespace shell::suite
