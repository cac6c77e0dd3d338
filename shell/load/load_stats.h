// What a load run measured, for one case or for whole iterations: how many completed, the
// errors by kind (never counted as latencies), the starts that came late, and the latencies
// in fixed-size histograms, both as response time (from when the work was due) and as
// service time (from when it was sent). Stats of several runs add up exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/load/latency_histogram.h"

namespace shell::load {

enum class ErrorKind {
    transport,     // no answer that is a message: unreachable, HTTP error, cut off, too large
    fault,         // a SOAP fault the case did not expect
    unsuccessful,  // successful=false where the case did not expect it
    expectation,   // an answer, but not what the case expects
};
inline constexpr std::size_t errorKindCount = 4;
const char* errorKindName(ErrorKind kind);  // "transport", "fault", ...

struct SubjectStats {
    std::string name;  // the case's, or "iteration"
    std::int64_t completed = 0;
    std::array<std::int64_t, errorKindCount> errors{};
    // The first error of each kind, redacted, for the report.
    std::array<std::string, errorKindCount> firstErrors{};
    std::int64_t lateStarts = 0;
    std::int64_t worstLatenessUs = 0;
    LatencyHistogram responseTime;  // from due, in microseconds
    LatencyHistogram serviceTime;   // from sent

    std::int64_t errorCount() const;
    std::int64_t attempts() const { return completed + errorCount(); }
    void recordError(ErrorKind kind, const std::string& message);
    void recordLateness(std::int64_t us, std::int64_t lateAfterUs);
    // Exact: counts and histograms add, the worst lateness is the larger.
    void add(const SubjectStats& other);
    // Everything counted back to zero, the name and the histograms' memory kept.
    void clear();
};

// One second of the run, for the live progress and the charts.
struct TimelinePoint {
    double second = 0;  // the end of the second, from the start
    std::int64_t completed = 0;
    std::int64_t errors = 0;
    std::int64_t lateStarts = 0;
    double targetRate = 0;
    // Response times of the iterations completed in that second, in microseconds; 0 when
    // none completed (or merged runs, whose percentiles do not add).
    std::int64_t p50Us = 0;
    std::int64_t p99Us = 0;
};

struct LoadResult {
    std::string suite;
    std::string started;  // UTC, "2026-12-18T11:30:00Z"
    bool openModel = true;
    double seconds = 0;     // from the first due time to the last answer
    double targetRate = 0;  // iterations per second the schedule asked for, on average
    int connections = 0;
    int runs = 1;  // more than one once merged
    bool interrupted = false;
    std::string stopReason;  // why it ended early: "interrupted", a threshold; empty otherwise
    SubjectStats iterations;
    std::vector<SubjectStats> cases;
    std::vector<TimelinePoint> timeline;

    double achievedRate() const;  // completed iterations per second
    // The subject's completed per second of the run.
    double rateOf(const SubjectStats& stats) const;
};

// The percentiles every report gives, and their names.
inline constexpr double reportedPercentiles[] = {50, 90, 99, 99.9, 99.99};
inline constexpr const char* percentileNames[] = {"p50", "p90", "p99", "p99.9", "p99.99"};

}  // namespace shell::load
