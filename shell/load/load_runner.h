// Running a suite as load: iterations of its cases started on a schedule by a pool of
// connections, each iteration's cases in order with their own variables, every answer
// judged, every latency recorded. Response times count from when the iteration (or the
// case, after the one before it) was due, so a service that stalls shows in them even though
// no request could be sent while it stalled.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/app/settings.h"
#include "shell/load/load_schedule.h"
#include "shell/load/load_stats.h"
#include "shell/suite/suite_model.h"

namespace shell::load {

// A start this much after its due time is late.
inline constexpr std::chrono::microseconds lateAfter{1000};

struct LoadOptions {
    Schedule schedule = Schedule::constant(1, std::chrono::seconds(1));
    int connections = 1;  // each a worker with its own kept-alive connection
    std::string filter;   // only the cases whose name holds this text (any case of letters)
    // Once a second, from the runner's own thread: the run so far and the last second.
    // Returns false to stop the run (an abort on a failed threshold).
    std::function<bool(const LoadResult& sofar, const TimelinePoint& last)> everySecond;
    // Turns true to stop the run (Ctrl+C): no iteration starts, calls under way end.
    const std::atomic<bool>* interrupted = nullptr;
};

// The cases a load run makes, by the filter; none when it picks none.
std::vector<const suite::SuiteCase*> loadCases(const suite::Suite& suite,
                                               const std::string& filter);

// Runs the load. Raises std::runtime_error for a suite it cannot run (an each-file too large
// to keep), before anything is sent.
LoadResult runLoad(const suite::Suite& suite, const ProgramSettings& settings,
                   const LoadOptions& options);

}  // namespace shell::load
