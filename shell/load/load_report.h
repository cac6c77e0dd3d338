// A load run's reports: the summary people read, the JSON document that keeps the
// histograms so that runs from several machines merge exactly, the thresholds as JUnit test
// cases, and the merge itself.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/load/load_stats.h"
#include "shell/load/load_thresholds.h"

namespace shell::load {

struct ThresholdVerdict {
    Threshold threshold;
    ThresholdOutcome outcome;
};

// Every threshold judged on the result (the case it names, else the iterations).
std::vector<ThresholdVerdict> judgeThresholds(const std::vector<Threshold>& thresholds,
                                              const LoadResult& result);

// The summary: the run, a table of count, errors, rate and percentiles for the iterations and
// each case (response and service time), the errors by kind with the first of each, and the
// thresholds.
std::string textReport(const LoadResult& result, const std::vector<ThresholdVerdict>& verdicts);

// The line a run shows each second: elapsed of `length` seconds, target and achieved rate,
// late starts, errors, p50 and p99 of the last second.
std::string progressText(const LoadResult& sofar, const TimelinePoint& last, double length);

nlohmann::ordered_json resultToJson(const LoadResult& result,
                                    const std::vector<ThresholdVerdict>& verdicts);

class LoadReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A run's JSON as resultToJson() wrote it (on another machine, perhaps); raises
// LoadReportError naming what is wrong.
LoadResult resultFromJson(const nlohmann::ordered_json& document);

// The runs as one: counts and histograms added, rates added over the common interval (the
// longest run), the timelines added second by second (their percentiles do not add, and are
// left out). Raises LoadReportError for runs of different suites or cases.
LoadResult mergeResults(const std::vector<LoadResult>& runs);

// The thresholds as one JUnit suite, a test case each.
std::string thresholdsJunit(const LoadResult& result,
                            const std::vector<ThresholdVerdict>& verdicts);

}  // namespace shell::load
