// Running suites: cases in file order, up to `jobs` at a time, a case that uses a saved
// variable waiting for the case that saves it. The listener is told of each case as it
// finishes (for progress), and gets the reports in the suites' order whatever the jobs, so
// two runs of one suite report alike; a report waits only for the cases before it (and the
// cases run at most a bounded number ahead of the first unfinished one), then is dropped.
// Data rows not kept with the suite are read one at a time. A deadline ends the whole run.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/settings_sources.h"
#include "shell/suite/case_report.h"
#include "shell/suite/suite_model.h"

namespace shell::suite {

struct RunOptions {
    int jobs = 1;
    bool failFast = false;  // after the first case that does not pass, the rest are skipped
    std::string filter;     // only cases whose name holds this text (any case of letters)
    // Only the cases it says yes to (by suite and case index), when set.
    std::function<bool(std::size_t suite, std::size_t index)> only;
    // Every report keeps its result and its exchange, for a window to show; a run for a
    // report file keeps neither, so its memory stays flat.
    bool keepDetails = false;
    // Each case also called on this other service: a case whose results differ fails.
    struct CompareWith {
        std::string label;  // as messages name it, without secrets
        ProgramSettings settings;
    };
    std::optional<CompareWith> compareWith;
    // The whole run's limit: when it passes, the calls under way end (their cases are
    // errors) and every case not yet run is reported as not run. Each call keeps its own
    // limit (the settings' maxTime) too: a call ends at whichever comes first.
    std::optional<std::chrono::milliseconds> deadline;
};

// Told about the run from the runner's threads, one call at a time.
class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void caseStarted(const std::string& /*suite*/, const std::string& /*name*/) {}
    // As each case finishes, in the order they finish (with jobs, not the suites' order).
    virtual void caseFinished(const CaseReport& /*report*/) {}
    // Each case's report, in the suites' order.
    virtual void caseEnded(const CaseReport& report) = 0;
};

struct RunTotals {
    std::int64_t tests = 0;
    std::int64_t passed = 0;
    std::int64_t failures = 0;
    std::int64_t errors = 0;
    std::int64_t skipped = 0;
    std::int64_t slow = 0;        // passed, but slower than their warn-ms
    double seconds = 0;           // the run's own time, from start to end
    bool deadlinePassed = false;  // the run's deadline ended a case or kept one from running

    void add(const CaseReport& report);
    bool allPassed() const { return failures == 0 && errors == 0; }
};

// Runs every case of the suites with the settings. `cancelled`, when given, stops the run:
// no case starts after it turns true, and calls under way end (the cases not run are not
// reported, as they are when the deadline passes).
RunTotals runSuites(const std::vector<Suite>& suites, const ProgramSettings& settings,
                    const RunOptions& options, RunListener& listener,
                    const std::atomic<bool>* cancelled = nullptr);

}  // namespace shell::suite
