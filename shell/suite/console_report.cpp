/*
 * Prints a run's results to one stream and, if given, a progress line to another. The progress
 * line has no line break and is erased before anything else is printed, so both streams can be the
 * same terminal. caseFinished only moves the counters; they show at the next caseStarted.
 */
#include "shell/suite/console_report.h"

#include "shell/app/report_file.h"
#include "shell/app/report_text.h"

namespace shell::suite {

namespace {

void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Each word is padded to five characters to keep the columns aligned. Slowness shows only on a
// passed case.
const char* statusWord(const CaseReport& report) {
    switch (report.verdict) {
        case Verdict::passed:
            return report.slow ? "SLOW " : "PASS ";
        case Verdict::failed:
            return "FAIL ";
        case Verdict::error:
            return "ERROR";
        case Verdict::skipped:
            return "SKIP ";
    }
    return "";
}

}  // namespace

std::string summaryLine(const RunTotals& totals) {
    return std::to_string(totals.tests) + " cases: " + std::to_string(totals.passed) + " passed, " +
           std::to_string(totals.failures) + " failed, " + std::to_string(totals.errors) +
           (totals.errors == 1 ? " error, " : " errors, ") + std::to_string(totals.skipped) +
           " skipped in " + secondsText(totals.seconds) + " s" +
           (totals.deadlinePassed ? " (the run's deadline passed)" : "");
}

void ConsoleReport::clearProgress() {
    if (progressShown_) {
        // Goes back to the line's start and erases to its end. That clears one terminal row only,
        // hence the cut of the name in caseStarted.
        put(progress_, "\r\033[K");
        progressShown_ = false;
    }
}

void ConsoleReport::caseStarted(const std::string& name) {
    if (progress_ == nullptr) return;
    clearProgress();
    put(progress_, "[" + std::to_string(done_) + " done, " + std::to_string(notPassed_) +
                       " not passed] " + oneLine(name).substr(0, 60));
    // Without a line break the text could stay in the stream's buffer.
    std::fflush(progress_);
    progressShown_ = true;
}

void ConsoleReport::caseFinished(const CaseReport& report) {
    ++done_;
    // Skipped cases count as not passed; slow ones that passed do not.
    if (report.verdict != Verdict::passed) ++notPassed_;
}

void ConsoleReport::caseEnded(const CaseReport& report) {
    clearProgress();
    std::string text = std::string(statusWord(report)) + "  " + secondsText(report.seconds) +
                       " s  " + oneLine(report.suite) + " / " + oneLine(report.name) + "\n";
    // Seven spaces, the status word's five and the gap's two, put each failure under the time.
    for (const std::string& failure : report.failures) text += "       " + oneLine(failure) + "\n";
    put(out_, text);
    std::fflush(out_);
}

void ConsoleReport::summary(const RunTotals& totals) {
    clearProgress();
    put(out_, summaryLine(totals) + "\n");
    std::fflush(out_);
}

}  // namespace shell::suite
