// The JUnit XML every check the program runs is reported in, as CI servers read it (Jenkins,
// GitLab, junitparser): a <testsuites> root with the counts and time of the whole run, a
// <testsuite> per group of cases with its own, and a <testcase> per case holding a <failure>,
// an <error> or a <skipped> when it did not pass, and what it exchanged in <system-out>.
// Every count is that of the elements written. The cases wait in a spool per suite until
// its counts are known, so memory stays flat however many cases there are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/report_file.h"

namespace shell {

struct JunitCase {
    enum class Result { passed, failure, error, skipped };

    std::string classname;
    std::string name;
    std::optional<double> seconds{};  // none: the case has no time of its own
    Result result = Result::passed;
    std::string message{};    // what a failure, an error or a skip says, on one line
    std::string type{};       // of a failure or an error; empty: none
    std::string details{};    // the text of a failure or an error
    std::string systemOut{};  // empty: none
};

struct JunitCounts {
    std::int64_t tests = 0;
    std::int64_t failures = 0;
    std::int64_t errors = 0;
    std::int64_t skipped = 0;
    double seconds = 0;
};

class JunitWriter {
public:
    // A suite of the document; suites are written in the order they were added. Its time
    // is the sum of its cases' unless `seconds` gives it. Answers its number for add().
    std::size_t addSuite(std::string name, std::string file = {},
                         std::optional<double> seconds = std::nullopt);
    void add(std::size_t suite, const JunitCase& testCase);
    // The whole document, piece by piece; `seconds` is the run's own time (cases run side
    // by side take less than the sum of theirs).
    template <typename Out>
    void write(double seconds, Out out);

private:
    struct Suite {
        std::string name;
        std::string file;
        std::optional<double> seconds;
        JunitCounts counts;
        Spool cases;
    };

    static std::string head(const char* element, const std::string& name,
                            const JunitCounts& counts);
    std::string rootHead(double seconds) const;
    std::string suiteHead(const Suite& suite) const;

    std::vector<std::unique_ptr<Suite>> suites_;
};

template <typename Out>
void JunitWriter::write(double seconds, Out out) {
    out(rootHead(seconds));
    for (const auto& suite : suites_) {
        out(suiteHead(*suite));
        suite->cases.copyTo(out);
        out("  </testsuite>\n");
    }
    out("</testsuites>\n");
}

}  // namespace shell
