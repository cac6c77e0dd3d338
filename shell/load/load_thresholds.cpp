/*
 * Reads pass or fail limits written as text and judges measured load results against them.
 * parseThreshold normalises the limit so that evaluate can compare directly: times to
 * microseconds, percentages to fractions, counts and rates as written. evaluate returns both the
 * verdict and a text of what was measured. It does not look at caseName, so the caller must pass
 * the stats of the subject the threshold is about.
 */
#include "shell/load/load_thresholds.h"

#include <cstdio>
#include <regex>

namespace shell::load {

namespace {

constexpr const char* written =
    " (written METRIC<VALUE or METRIC>VALUE, optionally after CASE:, with METRIC one of p50, "
    "p90, p99, p99.9, ... (a percentile), max, mean (response times, VALUE in us, ms or s), "
    "errors (VALUE a count or a percentage), rate (VALUE iterations per second, or a percentage "
    "of the target rate); e.g. p99<200ms, errors<0.1%, rate>95%, 'first page:p99<50ms')";

std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Precision shrinks as the value grows: 999 gives "999 us", 1500 "1.50 ms", 12345 "12.3 ms",
// 2500000 "2.500 s" and 12000000 "12.00 s".
std::string latencyText(std::int64_t microseconds) {
    if (microseconds < 1000) return std::to_string(microseconds) + " us";
    const double ms = static_cast<double>(microseconds) / 1000.0;
    if (ms < 10) return number(ms, 2) + " ms";
    if (ms < 1000) return number(ms, 1) + " ms";
    return number(ms / 1000.0, ms < 10000 ? 3 : 2) + " s";
}

Threshold parseThreshold(const std::string& text) {
    // The groups are 1 case, 2 metric, 3 percentile number, 4 sign, 5 value and 6 unit; adding a
    // group shifts the indexes used below. The case part is greedy, so a case name may itself
    // contain colons: "a:b:p99<50ms" is about case "a:b".
    static const std::regex form(
        R"((?:(.*):)?(p([0-9]{1,2}(?:\.[0-9]{1,4})?)|max|mean|errors|rate)([<>])([0-9]{1,9}(?:\.[0-9]{1,6})?)(us|ms|s|%)?)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) {
        throw ThresholdError("the threshold '" + text + "' cannot be read" + written);
    }
    Threshold threshold;
    threshold.text = text;
    threshold.caseName = parts[1].matched ? parts[1].str() : "";
    // An empty case name means that no case was given, so ":p99<50ms" is refused instead of being
    // read as a threshold without a case.
    if (parts[1].matched && threshold.caseName.empty()) {
        throw ThresholdError("the threshold '" + text + "' names no case before ':'");
    }
    const std::string metric = parts[2];
    const std::string unit = parts[6].matched ? parts[6].str() : "";
    threshold.below = parts[4] == "<";
    const double value = std::stod(parts[5]);
    const bool time = metric != "errors" && metric != "rate";
    if (time) {
        if (unit.empty() || unit == "%") {
            throw ThresholdError("the threshold '" + text +
                                 "' needs a time with its unit: us, ms or s (e.g. " + metric +
                                 "<200ms)");
        }
        // Response times are kept in microseconds, so 200ms becomes a limit of 200000.
        threshold.limit = value * (unit == "s" ? 1e6 : unit == "ms" ? 1e3 : 1.0);
        if (metric == "max") {
            threshold.metric = Threshold::Metric::max;
        } else if (metric == "mean") {
            threshold.metric = Threshold::Metric::mean;
        } else {
            // This branch leaves metric unset and relies on the value a new Threshold starts with.
            threshold.percentile = std::stod(parts[3]);
            // The pattern allows only two digits before the point, so p100 never gets this far; p0
            // does, and is refused here.
            if (!(threshold.percentile > 0 && threshold.percentile < 100)) {
                throw ThresholdError("the threshold '" + text +
                                     "' names a percentile that is not above 0 and below 100");
            }
        }
        return threshold;
    }
    if (!unit.empty() && unit != "%") {
        throw ThresholdError("the threshold '" + text + "': " + metric +
                             " takes a number or a percentage, not a time");
    }
    threshold.metric = metric == "errors" ? Threshold::Metric::errors : Threshold::Metric::rate;
    threshold.percent = unit == "%";
    // A percentage is stored as a fraction, so 0.1% becomes 0.001, the scale of the shares
    // evaluate computes.
    threshold.limit = threshold.percent ? value / 100.0 : value;
    // Only errors are capped at 100%, since a rate can exceed its target.
    if (threshold.percent && value > 100 && threshold.metric == Threshold::Metric::errors) {
        throw ThresholdError("the threshold '" + text + "' asks for more than 100% of errors");
    }
    return threshold;
}

ThresholdOutcome evaluate(const Threshold& threshold, const SubjectStats& stats,
                          const LoadResult& result) {
    const auto compare = [&](double measured) {
        // Both comparisons are strict, so a value equal to the limit fails. To demand no errors at
        // all, write errors<1, which holds at 0.
        return threshold.below ? measured < threshold.limit : measured > threshold.limit;
    };
    ThresholdOutcome outcome;
    switch (threshold.metric) {
        case Threshold::Metric::percentile:
        case Threshold::Metric::max:
        case Threshold::Metric::mean: {
            std::int64_t value = 0;
            std::string name;
            if (threshold.metric == Threshold::Metric::max) {
                value = stats.responseTime.max();
                name = "max";
            } else if (threshold.metric == Threshold::Metric::mean) {
                value = static_cast<std::int64_t>(stats.responseTime.mean());
                name = "mean";
            } else {
                value = stats.responseTime.valueAtPercentile(threshold.percentile);
                name =
                    "p" +
                    number(threshold.percentile,
                           threshold.percentile == static_cast<int>(threshold.percentile) ? 0 : 2);
            }
            // No completed call measures no latency: a gate must not pass on nothing.
            outcome.held = stats.completed > 0 && compare(static_cast<double>(value));
            outcome.measured = stats.completed > 0
                                   ? name + " = " + latencyText(value)
                                   : name + ": nothing completed, no latency measured";
            return outcome;
        }
        case Threshold::Metric::errors: {
            const std::int64_t attempts = stats.attempts();
            const std::int64_t errors = stats.errorCount();
            const double share =
                attempts > 0 ? static_cast<double>(errors) / static_cast<double>(attempts) : 0;
            // With no attempts the threshold fails, even though the share is 0. With 2 errors in
            // 1000 attempts the share is 0.002, which fails errors<0.1% (0.001) but holds
            // errors<3, where the count itself is compared.
            outcome.held =
                attempts > 0 && compare(threshold.percent ? share : static_cast<double>(errors));
            outcome.measured = "errors = " + number(share * 100, 3) + "% (" +
                               std::to_string(errors) + " of " + std::to_string(attempts) + ")";
            return outcome;
        }
        case Threshold::Metric::rate:
            break;
    }
    const double achieved = result.rateOf(stats);
    if (threshold.percent) {
        const bool known = result.targetRate > 0;
        // Without a target there is nothing to take a percentage of, so the threshold fails, and
        // && skips the division by zero. 96 a second against a target of 100 is 0.96 and holds
        // rate>95%.
        outcome.held = known && compare(achieved / result.targetRate);
        outcome.measured = known ? "rate = " + number(achieved, 1) + "/s, " +
                                       number(achieved / result.targetRate * 100, 1) +
                                       "% of the target " + number(result.targetRate, 1) + "/s"
                                 : "rate = " + number(achieved, 1) + "/s, no target rate";
    } else {
        // An absolute rate needs no target. If nothing completed the rate is 0, which fails every
        // "rate>" threshold.
        outcome.held = compare(achieved);
        outcome.measured = "rate = " + number(achieved, 1) + "/s";
    }
    return outcome;
}

}  // namespace shell::load
