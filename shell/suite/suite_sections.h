// A report's part per suite file: its counts and, spooled to a temporary file, its cases as
// they were written, so that the counts can come first and memory stays flat.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app/report_file.h"
#include "shell/suite/case_report.h"
#include "shell/suite/suite_model.h"
#include "shell/suite/suite_runner.h"

namespace shell::suite {

struct SuiteSection {
    std::string name;
    std::string file;
    RunTotals totals;  // seconds: the sum of its cases' times
    Spool cases;
};

class SuiteSections {
public:
    explicit SuiteSections(const std::vector<Suite>& suites) {
        for (const Suite& suite : suites) {
            sections_.push_back(std::make_unique<SuiteSection>());
            sections_.back()->name = suite.name;
            sections_.back()->file = suite.file;
        }
    }

    // The section of the report's suite, its counts already counting the report.
    SuiteSection& add(const CaseReport& report) {
        for (auto& section : sections_) {
            if (section->file == report.file && section->name == report.suite) {
                section->totals.add(report);
                section->totals.seconds += report.seconds;
                return *section;
            }
        }
        throw std::logic_error("a report of a suite not run");
    }

    const std::vector<std::unique_ptr<SuiteSection>>& all() const { return sections_; }

private:
    std::vector<std::unique_ptr<SuiteSection>> sections_;
};

}  // namespace shell::suite
