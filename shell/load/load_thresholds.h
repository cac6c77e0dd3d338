// Thresholds a load run must hold for a CI gate to pass: "p99<200ms", "p99.9<1s",
// "errors<0.1%", "rate>95%" (achieved over target), each for the whole iterations or, with
// "CASE:" before it, for one case.
#pragma once

#include <stdexcept>
#include <string>

#include "shell/load/load_stats.h"

namespace shell::load {

class ThresholdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Threshold {
    std::string text;      // as given
    std::string caseName;  // empty: the iterations
    enum class Metric { percentile, max, mean, errors, rate };
    Metric metric = Metric::percentile;
    double percentile = 0;  // of a percentile
    bool below = true;      // "<"; else ">"
    double limit = 0;       // microseconds for a time; a fraction with `percent`; else a number
    bool percent = false;
};

// Raises ThresholdError saying what is wrong and what is written.
Threshold parseThreshold(const std::string& text);

struct ThresholdOutcome {
    bool held = false;
    std::string measured;  // "p99 = 12.3 ms", "errors = 0.02% (3 of 15000)"
};

// `stats` is the case the threshold names, or the iterations; `result` gives the rates.
ThresholdOutcome evaluate(const Threshold& threshold, const SubjectStats& stats,
                          const LoadResult& result);

// "12.3 ms", "1.20 s", "850 us": a latency as people read it.
std::string latencyText(std::int64_t microseconds);

}  // namespace shell::load
