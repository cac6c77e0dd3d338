/*
 * Turns each case report into JSON text as it comes and spools it in its suite's section. The
 * counts go before the cases in the document, so write runs after the last add.
 */
#include "shell/suite/json_report.h"

#include <cmath>

namespace shell::suite {

namespace {

// Milliseconds are all a time says.
double rounded(double seconds) {
    // 1.23456 becomes 1235 / 1000 = 1.235.
    return std::round(seconds * 1000) / 1000;
}

}  // namespace

nlohmann::ordered_json JsonReport::counts(const RunTotals& totals) {
    return {{"tests", totals.tests},          {"passed", totals.passed},
            {"failures", totals.failures},    {"errors", totals.errors},
            {"skipped", totals.skipped},      {"slow", totals.slow},
            {"time", rounded(totals.seconds)}};
}

// An empty list closes as [] on one line.
std::string JsonReport::listEnd(bool empty, int level) {
    return empty ? "]" : "\n" + jsonIndent(level) + "]";
}

void JsonReport::add(const CaseReport& report) {
    SuiteSection& section = sections_.add(report);
    // The section's totals already include this report, so its first case sees 1.
    const bool first = section.totals.tests == 1;
    nlohmann::ordered_json item{{"name", report.name},
                                {"status", verdictName(report.verdict)},
                                {"time", rounded(report.seconds)},
                                {"slow", report.slow},
                                {"failures", report.failures}};
    if (!report.exchange.empty()) item["exchange"] = report.exchange;
    // The separator goes before a case, as add cannot know which is the last; listEnd supplies the
    // final line break.
    section.cases.write((first ? "\n" : ",\n") + jsonIndent(caseLevel) + jsonText(item, caseLevel));
}

}  // namespace shell::suite
