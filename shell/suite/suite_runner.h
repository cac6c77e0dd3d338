// Running suites: cases in file order, up to `jobs` at a time, a case that uses a saved
// variable waiting for the case that saves it. Each case's report goes to the listener as
// soon as it is judged and is then dropped; data rows are read one at a time.
#pragma once

#include <atomic>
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
};

// Told about the run from the runner's threads, one call at a time.
class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void caseStarted(const std::string& /*suite*/, const std::string& /*name*/) {}
    virtual void caseEnded(const CaseReport& report) = 0;
};

struct RunTotals {
    std::int64_t tests = 0;
    std::int64_t passed = 0;
    std::int64_t failures = 0;
    std::int64_t errors = 0;
    std::int64_t skipped = 0;
    std::int64_t slow = 0;  // passed, but slower than their warn-ms
    double seconds = 0;     // the run's own time, from start to end

    void add(const CaseReport& report);
    bool allPassed() const { return failures == 0 && errors == 0; }
};

// Runs every case of the suites with the settings. `cancelled`, when given, stops the run:
// no case starts after it turns true, and calls under way end.
RunTotals runSuites(const std::vector<Suite>& suites, const ProgramSettings& settings,
                    const RunOptions& options, RunListener& listener,
                    const std::atomic<bool>* cancelled = nullptr);

}  // namespace shell::suite
