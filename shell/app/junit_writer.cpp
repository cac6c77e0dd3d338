/*
 * Builds the report in two phases. Adding a case writes its finished element to its suite's spool
 * and raises that suite's counts. The heads precede the cases in the document but carry their
 * counts, so they are composed only when the document is written, and a case must be added before
 * then to appear in it.
 */
#include "shell/app/junit_writer.h"

#include <stdexcept>

#include "shell/app/report_text.h"

namespace shell {

namespace {

std::string attribute(const char* name, const std::string& value) {
    // The leading space lets attributes be chained straight after an element name or one another.
    return std::string(" ") + name + "=\"" + xmlEscaped(value) + "\"";
}

}  // namespace

std::size_t JunitWriter::addSuite(std::string name, std::string file,
                                  std::optional<double> seconds) {
    auto suite = std::make_unique<Suite>();
    suite->name = std::move(name);
    suite->file = std::move(file);
    suite->seconds = seconds;
    suites_.push_back(std::move(suite));
    return suites_.size() - 1;
}

void JunitWriter::add(std::size_t number, const JunitCase& testCase) {
    // Numbers are positions in the suite list: after two calls of addSuite(), 0 and 1 are valid
    // and 2 raises.
    if (number >= suites_.size()) throw std::logic_error("a case of a suite not added");
    Suite& suite = *suites_[number];
    JunitCounts& counts = suite.counts;
    ++counts.tests;
    // A case without a time still counts as a test but adds nothing to the sum.
    counts.seconds += testCase.seconds.value_or(0);
    std::string text =
        "    <testcase" + attribute("classname", testCase.classname) +
        attribute("name", testCase.name) +
        (testCase.seconds ? attribute("time", secondsText(*testCase.seconds)) : std::string());
    // Only a pass without output can close its element at once; a pass with output needs the long
    // form to hold it.
    if (testCase.result == JunitCase::Result::passed && testCase.systemOut.empty()) {
        suite.cases.write(text + "/>\n");
        return;
    }
    text += ">\n";
    const std::string message = attribute("message", oneLine(testCase.message));
    const std::string type =
        testCase.type.empty() ? std::string() : attribute("type", testCase.type);
    switch (testCase.result) {
        case JunitCase::Result::passed:
            break;
        case JunitCase::Result::failure:
            ++counts.failures;
            text += "      <failure" + message + type + ">" + xmlEscaped(testCase.details) +
                    "</failure>\n";
            break;
        case JunitCase::Result::error:
            ++counts.errors;
            text +=
                "      <error" + message + type + ">" + xmlEscaped(testCase.details) + "</error>\n";
            break;
        case JunitCase::Result::skipped:
            ++counts.skipped;
            // A skip carries its message alone; type and details are not written for it.
            text += "      <skipped" + message + "/>\n";
            break;
    }
    if (!testCase.systemOut.empty()) {
        text += "      <system-out>" + xmlEscaped(testCase.systemOut) + "</system-out>\n";
    }
    suite.cases.write(text + "    </testcase>\n");
}

std::string JunitWriter::head(const char* element, const std::string& name,
                              const JunitCounts& counts) {
    return std::string("<") + element + attribute("name", name) + " tests=\"" +
           std::to_string(counts.tests) + "\" failures=\"" + std::to_string(counts.failures) +
           "\" errors=\"" + std::to_string(counts.errors) + "\" skipped=\"" +
           std::to_string(counts.skipped) + "\" time=\"" + secondsText(counts.seconds) + "\"";
}

// Counts are summed over the suites, but the time is the caller's: two suites of 3 seconds run
// side by side in 4 give 4, not 6.
std::string JunitWriter::rootHead(double seconds) const {
    JunitCounts all;
    for (const auto& suite : suites_) {
        all.tests += suite->counts.tests;
        all.failures += suite->counts.failures;
        all.errors += suite->counts.errors;
        all.skipped += suite->counts.skipped;
    }
    all.seconds = seconds;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
           head("testsuites", "dataquery-client", all) + ">\n";
}

std::string JunitWriter::suiteHead(const Suite& suite) const {
    // Works on a copy, so a given suite time replaces the sum in the head without touching the
    // stored counts.
    JunitCounts counts = suite.counts;
    if (suite.seconds) counts.seconds = *suite.seconds;
    return "  " + head("testsuite", suite.name, counts) +
           (suite.file.empty() ? std::string() : attribute("file", suite.file)) + ">\n";
}

}  // namespace shell
