// The JUnit XML report CI servers read: a testsuite per suite file, a testcase per case and
// data row, <failure> for an unmet expectation, <error> for a case that could not complete,
// <skipped> for one not run, and the masked exchange of a case that did not pass in its
// system-out. Every count is that of the elements written.
#pragma once

#include <string>
#include <vector>

#include "shell/app/report_text.h"
#include "shell/suite/suite_sections.h"

namespace shell::suite {

class JunitReport {
public:
    explicit JunitReport(const std::vector<Suite>& suites) : sections_(suites) {}

    void add(const CaseReport& report);
    // The whole document, piece by piece.
    template <typename Out>
    void write(const RunTotals& totals, Out out);

private:
    static void writeHead(const std::string& element, const std::string& name,
                          const RunTotals& totals, std::string& text);

    SuiteSections sections_;
};

template <typename Out>
void JunitReport::write(const RunTotals& totals, Out out) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    writeHead("testsuites", "dataquery-client", totals, text);
    text += ">\n";
    out(text);
    for (const auto& section : sections_.all()) {
        text = "  ";
        writeHead("testsuite", section->name, section->totals, text);
        text += " file=\"" + xmlEscaped(section->file) + "\">\n";
        out(text);
        section->cases.copyTo(out);
        out("  </testsuite>\n");
    }
    out("</testsuites>\n");
}

}  // namespace shell::suite
