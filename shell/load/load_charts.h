// A load run's charts as standalone SVG documents, for the HTML report and the window: the
// response time and the throughput over the run, and the latency by percentile. Their size is
// bounded whatever the run's length.
#pragma once

#include <string>

#include "shell/load/load_stats.h"

namespace shell::load {

struct ChartSize {
    int width = 800;
    int height = 320;
};

// The most points a curve of the timeline has: longer runs have their seconds merged.
inline constexpr std::size_t mostTimelinePoints = 600;

// Response time over the run, one point a second: p50 and p99 (ms, log scale y), the
// throughput (completed iterations a second) and the target rate on a second axis, seconds
// with late starts or errors marked along the bottom. Merged runs keep no percentiles per
// second: their chart has the throughput only, and says so.
std::string latencyTimelineSvg(const LoadResult& result, ChartSize size = {});

// The percentile plot as HdrHistogram plots do it: x = percentile on a log scale of
// 1/(1-percentile) (ticks 0%, 90%, 99%, 99.9%, ...), y = latency (ms); two curves, the
// iterations' response time and service time.
std::string percentilePlotSvg(const LoadResult& result, ChartSize size = {});

}  // namespace shell::load
