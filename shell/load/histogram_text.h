// The latency histogram as the plain-text percentile distribution (.hgrm) that HdrHistogram's
// tools read and plot.
#pragma once

#include <string>

#include "shell/load/latency_histogram.h"

namespace shell {

// The header, one row per percentile step (five steps each time the distance to 100% halves),
// a last row at 100%, and the mean, deviation, max, count and layout below them. Values are
// written in microseconds times `unitsPerMicrosecond` (by default milliseconds), three
// decimals; each row shows the highest value of the slot the step lands in. The text is the
// same whatever the process's locale.
std::string percentileDistribution(const LatencyHistogram& histogram,
                                   double unitsPerMicrosecond = 0.001);

}  // namespace shell
