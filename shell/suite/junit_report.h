// A run's JUnit report (junit_writer.h): a testsuite per suite file, a testcase per case and
// data row, <failure> for an unmet expectation, <error> for a case that could not complete,
// <skipped> for one not run, and the masked exchange of a case that did not pass in its
// system-out.
#pragma once

#include <string>
#include <vector>

#include "shell/app/junit_writer.h"
#include "shell/suite/case_report.h"
#include "shell/suite/suite_model.h"
#include "shell/suite/suite_runner.h"

namespace shell::suite {

class JunitReport {
public:
    explicit JunitReport(const std::vector<Suite>& suites);

    void add(const CaseReport& report);
    // The whole document, piece by piece; the root's time is the run's.
    template <typename Out>
    void write(const RunTotals& totals, Out out) {
        writer_.write(totals.seconds, out);
    }

private:
    struct Known {
        std::string name;
        std::string file;
    };
    std::vector<Known> suites_;  // by their number in the writer
    JunitWriter writer_;
};

}  // namespace shell::suite
