#include "shell/load/histogram_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace shell {

namespace {

// printf's "%*s", "%*.*f" and "%*d", through to_chars: the C locale whatever the process's
// (a Qt program takes the user's, whose decimal separator may be a comma).
void putPadded(std::string& out, std::string_view text, int width) {
    if (static_cast<int>(text.size()) < width)
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    out.append(text);
}

void putFixed(std::string& out, double value, int precision, int width) {
    char buffer[400];  // the largest double has 309 digits before the point
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    putPadded(out,
              result.ec == std::errc{} ? std::string_view(buffer, result.ptr - buffer)
                                       : std::string_view("?"),
              width);
}

void putInteger(std::string& out, std::int64_t value, int width) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    putPadded(out, std::string_view(buffer, result.ptr - buffer), width);
}

constexpr int valueDecimals = LatencyHistogram::significantDigits;

void putRow(std::string& out, double value, double level, std::int64_t running) {
    const double fraction = level / 100.0;
    putFixed(out, value, valueDecimals, 12);
    out += ' ';
    putFixed(out, fraction, 12, 2);
    out += ' ';
    putInteger(out, running, 10);
    out += ' ';
    putFixed(out, 1.0 / (1.0 - fraction), 2, 14);
    out += '\n';
}

// The next percentile step: the distance to 100% is cut into five steps, and the steps halve
// each time the distance does.
double nextLevel(double level) {
    constexpr std::int64_t ticksPerHalfDistance = 5;
    const auto halvings =
        static_cast<std::int64_t>(std::log(100.0 / (100.0 - level)) / std::log(2.0));
    const std::int64_t ticks = ticksPerHalfDistance * (std::int64_t{1} << (halvings + 1));
    return level + 100.0 / static_cast<double>(ticks);
}

}  // namespace

std::string percentileDistribution(const LatencyHistogram& histogram, double unitsPerMicrosecond) {
    std::string out;
    putPadded(out, "Value", 12);
    out += ' ';
    putPadded(out, "Percentile", 14);
    out += ' ';
    putPadded(out, "TotalCount", 10);
    out += ' ';
    putPadded(out, "1/(1-Percentile)", 14);
    out += "\n\n";

    const std::int64_t total = histogram.count();
    if (total > 0) {
        const auto valueOf = [&](std::int64_t index) {
            return static_cast<double>(LatencyHistogram::highestEquivalent(index)) *
                   unitsPerMicrosecond;
        };
        double level = 0.0;
        bool stepsLeft = true;  // false once a step no longer moves (counts near 2^53)
        std::int64_t running = 0;
        std::int64_t lastIndex = 0;
        for (const LatencyHistogram::Bucket& bucket : histogram.nonEmpty()) {
            running += bucket.count;
            lastIndex = bucket.index;
            const double reached =
                100.0 * static_cast<double>(running) / static_cast<double>(total);
            // Every step this slot reaches; the slot that completes the count gives one row,
            // and then the 100% row below.
            while (stepsLeft && reached >= level) {
                putRow(out, valueOf(bucket.index), level, running);
                const double next = nextLevel(level);
                stepsLeft = next > level && next < 100.0;
                level = next;
                if (running == total) break;
            }
        }
        putFixed(out, valueOf(lastIndex), valueDecimals, 12);
        out += ' ';
        putFixed(out, 1.0, 12, 2);
        out += ' ';
        putInteger(out, total, 10);
        out += '\n';
    }

    out += "#[Mean    = ";
    putFixed(out, histogram.mean() * unitsPerMicrosecond, valueDecimals, 12);
    out += ", StdDeviation   = ";
    putFixed(out, histogram.stddev() * unitsPerMicrosecond, valueDecimals, 12);
    out += "]\n#[Max     = ";
    putFixed(out, static_cast<double>(histogram.max()) * unitsPerMicrosecond, valueDecimals, 12);
    out += ", Total count    = ";
    putInteger(out, total, 12);
    out += "]\n#[Buckets = ";
    putInteger(out, LatencyHistogram::bucketCount, 12);
    out += ", SubBuckets     = ";
    putInteger(out, LatencyHistogram::subBucketCount, 12);
    out += "]\n";
    return out;
}

}  // namespace shell
