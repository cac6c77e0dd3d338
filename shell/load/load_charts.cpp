/*
 * Draws a load run's results as two SVG charts, each built by one function that lays out a plot
 * area, scales its axes to the data, and adds grid, labels and curves. The timeline first merges
 * its seconds into bins, which its curves and bands then share; the percentile plot samples two
 * latency histograms at points spaced evenly along its log axis. Latencies arrive in microseconds
 * and are shown in milliseconds. Positions are divided by the axis ranges, so the helpers that
 * choose steps and tops return values above 0 even for a run with no data.
 */
#include "shell/load/load_charts.h"

#include <algorithm>
#include <cmath>

#include "shell/load/svg_canvas.h"

namespace shell::load {

namespace {

using LineStyle = SvgCanvas::LineStyle;
using TextStyle = SvgCanvas::TextStyle;
using Anchor = SvgCanvas::Anchor;

// Colours that stay apart in grey print too: dark red and blue lines of other widths and
// dashes, green throughput, a dashed grey target.
constexpr LineStyle p99Style{"#b2182b", 2.2};
constexpr LineStyle p50Style{"#2166ac", 1.4};
constexpr LineStyle rateStyle{"#1b7837", 1.4, nullptr, 0.9};
constexpr LineStyle targetStyle{"#555555", 1.4, "6 4"};
constexpr LineStyle responseStyle{"#b2182b", 2.2};
constexpr LineStyle serviceStyle{"#2166ac", 2, "7 3"};
constexpr LineStyle lateStyle{"#e08214", 1};
constexpr LineStyle errorStyle{"#b2182b", 1};
constexpr LineStyle gridStyle{"#d9d9d9", 1};
constexpr LineStyle axisStyle{"#444444", 1};
constexpr const char* noteFill = "#555555";

constexpr double top = 48;
constexpr double titleY = 18;
constexpr double legendY = 37;

// A round step for about `ticks` ticks over `range`: 1, 2 or 5 times a power of ten.
double niceStep(double range, int ticks) {
    // Catches zero and NaN as well, before log10 could turn them into an unusable step.
    if (!(range > 0)) return 1;
    const double raw = range / ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / magnitude;
    // Rounds the step up, so the range holds at most `ticks` steps: 105 over 6 ticks gives raw
    // 17.5, magnitude 10, scaled 1.75 and a step of 20.
    return (scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10) * magnitude;
}

// The top of a linear axis holding `value`, on a round step.
double niceTop(double value, int ticks = 5) {
    if (!(value > 0)) return 1;
    const double step = niceStep(value, ticks);
    // For 105 and 6 ticks the step is 20 and the top ceil(5.25) * 20 = 120. The tiny reduction
    // keeps a quotient that rounding left just above a whole number from adding an empty step.
    return std::ceil(value / step * (1 - 1e-9)) * step;
}

// The drawing area in SVG coordinates: y grows downward, so top is the smaller number and the
// charts subtract from bottom to go up.
struct Plot {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

void frame(SvgCanvas& canvas, const Plot& plot) {
    canvas.line(plot.left, plot.bottom, plot.right, plot.bottom, axisStyle);
    canvas.line(plot.left, plot.top, plot.left, plot.bottom, axisStyle);
}

void centredNote(SvgCanvas& canvas, const Plot& plot, const std::string& note) {
    canvas.text(plot.left + plot.width() / 2, plot.top + plot.height() / 2, note,
                {.size = 13, .anchor = Anchor::middle, .fill = noteFill, .italic = true});
}

std::string titled(const std::string& title, const std::string& suite) {
    return suite.empty() ? title : title + ": " + suite;
}

// Seconds of the timeline merged into at most mostTimelinePoints: counts summed, the target
// the mean, p99 the largest, p50 the median of the seconds that had one.
struct Bin {
    double start = 0;
    double end = 0;
    std::int64_t completed = 0;
    std::int64_t errors = 0;
    std::int64_t lateStarts = 0;
    double targetRate = 0;
    std::int64_t p50Us = 0;
    std::int64_t p99Us = 0;
    // The floor of a quarter second keeps a very short bin from spiking or dividing by 0: 10
    // completions in 0.1 s read as 40 a second, not 100.
    double rate() const { return static_cast<double>(completed) / std::max(end - start, 0.25); }
};

// Expects the points in time order and takes each point's `second` as the end of its span, the
// first bin starting at 0.
std::vector<Bin> binsOf(const std::vector<TimelinePoint>& timeline) {
    std::vector<Bin> bins;
    if (timeline.empty()) return bins;
    // Rounded up so the limit holds: 600 points stay single, while 601 pair up into 301 bins, the
    // last with one point.
    const std::size_t group = (timeline.size() + mostTimelinePoints - 1) / mostTimelinePoints;
    double previousEnd = 0;
    for (std::size_t first = 0; first < timeline.size(); first += group) {
        const std::size_t last = std::min(first + group, timeline.size());
        Bin bin;
        // In an ordered timeline this is the previous bin's end, so seconds absent from the
        // timeline count towards this bin's length; the min keeps the start from passing the first
        // point.
        bin.start = std::min(previousEnd, timeline[first].second);
        bin.end = timeline[last - 1].second;
        std::vector<std::int64_t> medians;
        for (std::size_t i = first; i < last; ++i) {
            const TimelinePoint& point = timeline[i];
            bin.completed += point.completed;
            bin.errors += point.errors;
            bin.lateStarts += point.lateStarts;
            // Divided by this group's own size, since the last group may be shorter than the
            // others.
            bin.targetRate += point.targetRate / static_cast<double>(last - first);
            bin.p99Us = std::max(bin.p99Us, point.p99Us);
            if (point.p50Us > 0) medians.push_back(point.p50Us);
        }
        if (!medians.empty()) {
            // An even number of medians yields the upper middle one: 10, 20, 30 and 40 give 30.
            // nth_element puts just that one in place, as the full order is not needed.
            const auto middle = medians.begin() + static_cast<std::ptrdiff_t>(medians.size() / 2);
            std::nth_element(medians.begin(), middle, medians.end());
            bin.p50Us = *middle;
        }
        previousEnd = bin.end;
        bins.push_back(bin);
    }
    return bins;
}

// The time axis in a unit that suits the run's length.
struct TimeUnit {
    double seconds;
    const char* name;
};
// The limits are inclusive: 300 s stays in seconds with a tick every 50, while 301 s becomes about
// 5 min with a tick every 1.
TimeUnit timeUnitFor(double length) {
    if (length <= 300) return {1, "s"};
    if (length <= 5 * 3600) return {60, "min"};
    if (length <= 4 * 86400) return {3600, "h"};
    return {86400, "days"};
}

}  // namespace

std::string latencyTimelineSvg(const LoadResult& result, ChartSize size) {
    // The minimum size keeps the plot area positive after the margins: 320 by 200 leaves 190 by
    // 88.
    const double width = std::max(size.width, 320);
    const double height = std::max(size.height, 200);
    SvgCanvas canvas(static_cast<int>(width), static_cast<int>(height),
                     "Response time and throughput of the load run " + result.suite);
    // The bottom margin has to hold the late and error bands, the time labels under them and the
    // axis title; the right one holds the throughput axis.
    const Plot plot{64, width - 66, top, height - 64};
    const std::vector<Bin> bins = binsOf(result.timeline);
    // Decides the percentile legend, the left axis and the closing note together, so they agree. A
    // p99 of 0 stands for no value.
    const bool percentiles =
        std::any_of(bins.begin(), bins.end(), [](const Bin& bin) { return bin.p99Us > 0; });

    canvas.text(plot.left, titleY, titled("Response time and throughput", result.suite),
                {.size = 14, .bold = true});
    double legendX = plot.left;
    if (percentiles) {
        legendX = canvas.legendEntry(legendX, legendY, "p99 response time", p99Style);
        legendX = canvas.legendEntry(legendX, legendY, "p50 response time", p50Style);
    }
    legendX = canvas.legendEntry(legendX, legendY, "completed/s", rateStyle);
    if (result.openModel) legendX = canvas.legendEntry(legendX, legendY, "target/s", targetStyle);
    // A closed loop starts each iteration when the last one answered: none is late.
    if (result.openModel) {
        legendX = canvas.legendEntry(legendX, legendY, "late starts", lateStyle, true);
    }
    canvas.legendEntry(legendX, legendY, "errors", errorStyle, true);

    // Time from the start along x.
    double length = std::max(result.seconds, 1.0);
    // If the last bin ends after result.seconds, its points would otherwise fall outside the plot.
    if (!bins.empty()) length = std::max(length, bins.back().end);
    const TimeUnit unit = timeUnitFor(length);
    const auto xOf = [&](double second) { return plot.left + second / length * plot.width(); };
    const double timeStep = niceStep(length / unit.seconds, 8);
    for (double tick = 0; tick <= length / unit.seconds * (1 + 1e-9); tick += timeStep) {
        const double x = xOf(tick * unit.seconds);
        canvas.line(x, plot.top, x, plot.bottom, gridStyle);
        canvas.line(x, plot.bottom, x, plot.bottom + 4, axisStyle);
        canvas.text(x, plot.bottom + 34, svgNumber(tick, 2),
                    {.size = 11, .anchor = Anchor::middle});
    }
    canvas.text(plot.left + plot.width() / 2, height - 8,
                std::string("time from the start (") + unit.name + ")",
                {.size = 12, .anchor = Anchor::middle});

    // Throughput and target on the right axis, linear from 0.
    double mostRate = 0;
    for (const Bin& bin : bins) mostRate = std::max({mostRate, bin.rate(), bin.targetRate});
    // A little room above, so the rate does not run along the frame.
    const double rateTop = niceTop(mostRate * 1.05, 6);
    // A busiest rate of 100 becomes 105 with the headroom, which gives a top of 120 and a step of
    // 20. With no bins the top is 1, so rateY() does not divide by 0.
    const double rateStep = niceStep(rateTop, 6);
    const auto rateY = [&](double rate) { return plot.bottom - rate / rateTop * plot.height(); };
    for (double tick = 0; tick <= rateTop * (1 + 1e-9); tick += rateStep) {
        canvas.line(plot.right, rateY(tick), plot.right + 4, rateY(tick), axisStyle);
        canvas.text(plot.right + 7, rateY(tick) + 4, svgNumber(tick, 2),
                    {.size = 11, .fill = rateStyle.stroke});
    }
    canvas.text(width - 10, plot.top + plot.height() / 2, "iterations per second",
                {.size = 12, .anchor = Anchor::middle, .fill = rateStyle.stroke, .rotate = 90});
    canvas.line(plot.right, plot.top, plot.right, plot.bottom, axisStyle);

    // Latency on the left axis, log scale over whole decades.
    double lowest = 0;
    double highest = 0;
    for (const Bin& bin : bins) {
        for (const std::int64_t us : {bin.p50Us, bin.p99Us}) {
            if (us <= 0) continue;
            // A lowest of 0 means nothing seen yet, so the first value replaces it; a plain min
            // would stay at 0.
            lowest = lowest == 0 ? static_cast<double>(us) : std::min(lowest, double(us));
            highest = std::max(highest, static_cast<double>(us));
        }
    }
    // Latencies from 0.8 to 45 ms give decades -1 to 2, an axis from 0.1 to 100 ms. The high end
    // is kept at least one decade above the low one, or a run at exactly 1 ms would leave 0
    // decades to divide by.
    const double decadeLow = percentiles ? std::floor(std::log10(lowest / 1000)) : 0;
    const double decadeHigh =
        percentiles ? std::max(std::ceil(std::log10(highest / 1000)), decadeLow + 1) : 1;
    // The value must be above 0 for the logarithm. On an axis from 0.1 to 100 ms, 10 ms sits (1 +
    // 1) / 3 of the way up.
    const auto latencyY = [&](std::int64_t us) {
        const double decades = std::log10(static_cast<double>(us) / 1000) - decadeLow;
        return plot.bottom - decades / (decadeHigh - decadeLow) * plot.height();
    };
    if (percentiles) {
        const bool fewDecades = decadeHigh - decadeLow <= 2;
        for (double decade = decadeLow; decade <= decadeHigh + 1e-9; ++decade) {
            for (const double factor : {1.0, 2.0, 5.0}) {
                const double ms = factor * std::pow(10.0, decade);
                // Twice or five times the top decade would lie above the plot.
                if (decade == decadeHigh && factor > 1) break;
                const double y = latencyY(std::llround(ms * 1000));
                canvas.line(plot.left, y, plot.right, y, gridStyle);
                // Over more than two decades the lines at 2 and 5 are still drawn but get no tick
                // or label.
                if (factor > 1 && !fewDecades) continue;
                canvas.line(plot.left - 4, y, plot.left, y, axisStyle);
                canvas.text(plot.left - 7, y + 4, svgNumber(ms, 3),
                            {.size = 11, .anchor = Anchor::end});
            }
        }
        canvas.text(14, plot.top + plot.height() / 2, "response time (ms, log scale)",
                    {.size = 12, .anchor = Anchor::middle, .rotate = -90});
    }
    frame(canvas, plot);

    // Seconds with late starts or errors, as bands below the time axis.
    if (result.openModel) {
        canvas.text(plot.left - 6, plot.bottom + 12, "late", {.size = 9, .anchor = Anchor::end});
    }
    canvas.text(plot.left - 6, plot.bottom + 22, "errors", {.size = 9, .anchor = Anchor::end});
    for (const Bin& bin : bins) {
        const double x = xOf(bin.start);
        // At least one unit wide, so a single affected bin in a long run stays visible.
        const double w = std::max(xOf(bin.end) - x, 1.0);
        if (bin.lateStarts > 0) canvas.rect(x, plot.bottom + 5, w, 8, lateStyle.stroke, 1, "late");
        if (bin.errors > 0) canvas.rect(x, plot.bottom + 15, w, 8, errorStyle.stroke, 1, "errors");
    }

    // Each curve is a list of segments, begun with one empty segment so that back() is valid; a
    // gap in the percentiles starts another.
    std::vector<std::vector<SvgPoint>> rate(1);
    std::vector<std::vector<SvgPoint>> target(1);
    std::vector<std::vector<SvgPoint>> p50(1);
    std::vector<std::vector<SvgPoint>> p99(1);
    for (const Bin& bin : bins) {
        const double x = xOf(bin.end);
        rate.back().push_back({x, rateY(bin.rate())});
        target.back().push_back({x, rateY(bin.targetRate)});
        if (bin.p99Us > 0) {
            p99.back().push_back({x, latencyY(bin.p99Us)});
            // A p50 of 0 is raised to 1 us because latencyY() takes its logarithm.
            p50.back().push_back({x, latencyY(std::max<std::int64_t>(bin.p50Us, 1))});
        } else if (!p99.back().empty()) {  // nothing completed: a gap in the curves
            // Only the first quiet bin after a point opens a segment: that one is empty, so the
            // test above fails for the quiet bins that follow. Both curves break together, which
            // keeps their segments paired.
            p99.emplace_back();
            p50.emplace_back();
        }
    }
    if (result.openModel) canvas.curve(target, targetStyle, "target");
    canvas.curve(rate, rateStyle, "completed");
    canvas.curve(p50, p50Style, "p50");
    canvas.curve(p99, p99Style, "p99");

    if (bins.empty()) {
        centredNote(canvas, plot, "no second of the run was recorded");
    } else if (!percentiles) {
        centredNote(canvas, plot,
                    result.runs > 1 ? "percentiles per second are not kept for merged runs"
                                    : "no iteration completed, so no response time to show");
    }
    return canvas.finish();
}

std::string percentilePlotSvg(const LoadResult& result, ChartSize size) {
    const double width = std::max(size.width, 320);
    const double height = std::max(size.height, 200);
    const LatencyHistogram& response = result.iterations.responseTime;
    const LatencyHistogram& service = result.iterations.serviceTime;
    SvgCanvas canvas(static_cast<int>(width), static_cast<int>(height),
                     "Latency by percentile of the load run " + result.suite);
    const Plot plot{64, width - 40, top, height - 46};
    const std::int64_t count = std::max(response.count(), service.count());
    canvas.text(plot.left, titleY,
                titled("Latency by percentile", result.suite) + " (" + std::to_string(count) +
                    " iterations)",
                {.size = 14, .bold = true});
    const double legendX =
        canvas.legendEntry(plot.left, legendY, "response time (from due)", responseStyle);
    canvas.legendEntry(legendX, legendY, "service time (from sent)", serviceStyle);

    // x: how many nines, log10(1 / (1 - percentile)), as far as the count reaches.
    const double nines =
        count > 0 ? std::clamp(std::ceil(std::log10(static_cast<double>(count))), 2.0, 5.0) : 3;
    // 1000 iterations give 3 nines and an axis to 99.9%, 5000 give ceil(3.7) = 4. With 3 nines,
    // 99% (x = 2) lies two thirds of the way along.
    const auto xOf = [&](double x) { return plot.left + x / nines * plot.width(); };
    // Indexed by the number of nines, whose clamp ends at 5, the last entry here; raising that
    // limit needs another label.
    static constexpr const char* tickNames[] = {"0%", "90%", "99%", "99.9%", "99.99%", "99.999%"};
    for (int tick = 0; tick <= static_cast<int>(nines); ++tick) {
        const double x = xOf(tick);
        canvas.line(x, plot.top, x, plot.bottom, gridStyle);
        canvas.line(x, plot.bottom, x, plot.bottom + 4, axisStyle);
        canvas.text(x, plot.bottom + 17, tickNames[tick], {.size = 11, .anchor = Anchor::middle});
    }
    canvas.text(plot.left + plot.width() / 2, height - 8, "percentile (log scale of 1/(1-p))",
                {.size = 12, .anchor = Anchor::middle});

    constexpr int samples = 300;
    // The inverse of the x scale, so the samples are evenly spaced along it: with 3 nines, i =
    // 100, 200 and 300 give 90%, 99% and 99.9%.
    const auto percentileAt = [&](int i) {
        return 100 * (1 - std::pow(10.0, -nines * i / samples));
    };
    // Values do not fall as the percentile rises, so the last sample is the curves' peak. Taking
    // it rather than max() keeps an outlier beyond the last percentile drawn from flattening them.
    const double highest =
        static_cast<double>(std::max(response.valueAtPercentile(percentileAt(samples)),
                                     service.valueAtPercentile(percentileAt(samples))));
    // A peak of 83 ms gives a top of 100 and a step of 20; two empty histograms give a top of 1.
    const double msTop = niceTop(highest / 1000, 6);
    const double msStep = niceStep(msTop, 6);
    const auto yOf = [&](std::int64_t us) {
        return plot.bottom - static_cast<double>(us) / 1000 / msTop * plot.height();
    };
    for (double tick = 0; tick <= msTop * (1 + 1e-9); tick += msStep) {
        const double y = yOf(std::llround(tick * 1000));
        canvas.line(plot.left, y, plot.right, y, gridStyle);
        canvas.line(plot.left - 4, y, plot.left, y, axisStyle);
        canvas.text(plot.left - 7, y + 4, svgNumber(tick, 3), {.size = 11, .anchor = Anchor::end});
    }
    canvas.text(14, plot.top + plot.height() / 2, "latency (ms)",
                {.size = 12, .anchor = Anchor::middle, .rotate = -90});
    frame(canvas, plot);

    const auto curveOf = [&](const LatencyHistogram& times) {
        std::vector<std::vector<SvgPoint>> runs(1);
        // An empty histogram answers 0 at each percentile, which would otherwise be drawn as a
        // line along the bottom.
        if (times.count() == 0) return runs;
        for (int i = 0; i <= samples; ++i) {
            runs.back().push_back(
                {xOf(nines * i / samples), yOf(times.valueAtPercentile(percentileAt(i)))});
        }
        return runs;
    };
    canvas.curve(curveOf(service), serviceStyle, "service");
    canvas.curve(curveOf(response), responseStyle, "response");
    if (count == 0) centredNote(canvas, plot, "no iteration completed");
    return canvas.finish();
}

}  // namespace shell::load
