#include "shell/suite/junit_report.h"

namespace shell::suite {

void JunitReport::writeHead(const std::string& element, const std::string& name,
                            const RunTotals& totals, std::string& text) {
    text += "<" + element + " name=\"" + xmlEscaped(name) + "\" tests=\"" +
            std::to_string(totals.tests) + "\" failures=\"" + std::to_string(totals.failures) +
            "\" errors=\"" + std::to_string(totals.errors) + "\" skipped=\"" +
            std::to_string(totals.skipped) + "\" time=\"" + secondsText(totals.seconds) + "\"";
}

void JunitReport::add(const CaseReport& report) {
    SuiteSection& section = sections_.add(report);
    std::string text = "    <testcase name=\"" + xmlEscaped(report.name) + "\" classname=\"" +
                       xmlEscaped(report.suite) + "\" time=\"" + secondsText(report.seconds) + "\"";
    if (report.verdict == Verdict::passed) {
        section.cases.write(text + "/>\n");
        return;
    }
    text += ">\n";
    std::string details;
    for (const std::string& failure : report.failures) details += failure + "\n";
    const std::string message = xmlEscaped(oneLine(reportMessage(report)));
    switch (report.verdict) {
        case Verdict::failed:
            text += R"(      <failure message=")" + message + R"(" type="expectation">)" +
                    xmlEscaped(details) + "</failure>\n";
            break;
        case Verdict::error:
            text += R"(      <error message=")" + message + R"(" type="error">)" +
                    xmlEscaped(details) + "</error>\n";
            break;
        default:
            text += "      <skipped message=\"" + message + "\"/>\n";
            break;
    }
    if (!report.exchange.empty()) {
        text += "      <system-out>" + xmlEscaped(report.exchange) + "</system-out>\n";
    }
    section.cases.write(text + "    </testcase>\n");
}

}  // namespace shell::suite
