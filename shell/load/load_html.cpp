/*
 * Renders a finished load run and its threshold verdicts as one HTML string. loadHtmlReport()
 * appends the page from top to bottom, and the helpers above it each turn a part of the LoadResult
 * into a fragment of markup, keeping no state between calls. Two kinds of string meet here: plain
 * text, which has to pass through esc() exactly once, and finished markup (the helpers' fragments,
 * the CSS, the SVG charts), which is appended as it is. The helpers escape the text they are
 * given, so callers hand it over raw.
 */
#include "shell/load/load_html.h"

#include <algorithm>

#include "shell/app/report_text.h"
#include "shell/load/load_charts.h"
#include "shell/load/svg_canvas.h"

namespace shell::load {

namespace {

// A first error kept in the page is cut here: the count says how many there were.
constexpr std::size_t longestErrorText = 2000;

// The class names are a contract with the helpers below, which write n, first, run, verdict, held,
// failed and note into the markup by hand: a rename has to be made in both places. held and failed
// serve the verdict line as well as the threshold cells, and the td rule gives those cells the
// grey border back.
constexpr const char* style = R"(
body{font-family:sans-serif;color:#222;margin:24px auto;max-width:1100px;padding:0 16px;line-height:1.4}
h1{font-size:1.5em;margin:0 0 8px}
h2{font-size:1.15em;margin:28px 0 8px;border-bottom:1px solid #ccc;padding-bottom:2px}
table{border-collapse:collapse;font-size:.9em}
th,td{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}
th{background:#f0f0f0}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
tr.first td{border-top:2px solid #999}
table.run{margin-top:12px}
table.run th{background:none;color:#555;font-weight:normal;border:none;padding:1px 16px 1px 0}
table.run td{border:none;padding:1px 0}
.verdict{font-weight:bold;padding:6px 10px;display:inline-block;border:2px solid}
.held{color:#1b5e20;border-color:#1b5e20}
.failed{color:#b2182b;border-color:#b2182b}
td.held,td.failed{font-weight:bold;border-color:#ccc}
pre{white-space:pre-wrap;word-break:break-all;margin:0;font-size:.95em}
figure{margin:8px 0}
svg{max-width:100%;height:auto;display:block}
p.note{color:#555;font-size:.9em}
@media print{body{margin:0;max-width:none}h2{break-after:avoid}figure,table{break-inside:avoid}}
)";

std::string esc(std::string_view text) {
    return xmlEscaped(text);
}

// Takes raw text: text escaped beforehand would show its entities on the page. With `number` set
// the cell gets the class n, which aligns it right.
std::string cell(const std::string& text, bool number = false) {
    return std::string(number ? "<td class=\"n\">" : "<td>") + esc(text) + "</td>";
}

// "0", "7 fault", "9 (7 transport, 2 fault)".
std::string errorsText(const SubjectStats& stats) {
    std::string kinds;
    int kindCount = 0;
    for (std::size_t i = 0; i < errorKindCount; ++i) {
        if (stats.errors[i] == 0) continue;
        // The increment does two jobs: it puts a comma before each kind but the first, and it
        // leaves in kindCount how many kinds occurred, which picks the form below. With one kind
        // its own count is already the total, so no total is put in front.
        if (kindCount++ > 0) kinds += ", ";
        kinds += std::to_string(stats.errors[i]) + " " + errorKindName(static_cast<ErrorKind>(i));
    }
    if (kindCount <= 1) return kindCount == 0 ? "0" : kinds;
    return std::to_string(stats.errorCount()) + " (" + kinds + ")";
}

// One cell for each reported percentile, then the maximum, in the order in which loadHtmlReport()
// writes the headers. A subject without a recorded time, such as a case whose calls all failed,
// gets dashes.
std::string timesCells(const LatencyHistogram& times) {
    std::string cells;
    for (const double percentile : reportedPercentiles) {
        cells +=
            cell(times.count() > 0 ? latencyText(times.valueAtPercentile(percentile)) : "-", true);
    }
    return cells + cell(times.count() > 0 ? latencyText(times.max()) : "-", true);
}

std::string subjectRows(const std::string& label, const SubjectStats& stats,
                        const LoadResult& result) {
    // Left without its closing bracket so that a class can follow. The four spanning cells (label,
    // count, errors, rate) cover both rows, so the second row may hold only the word service and
    // its times: one more cell there would push the times out of their columns.
    const std::string span = "<td rowspan=\"2\"";
    std::string rows = "<tr class=\"first\">" + span + ">" + esc(label) + "</td>" + span +
                       " class=\"n\">" + std::to_string(stats.completed) + "</td>" + span + ">" +
                       esc(errorsText(stats)) + "</td>" + span + " class=\"n\">" +
                       svgNumber(result.rateOf(stats), 1) + "</td><td>response</td>" +
                       timesCells(stats.responseTime) + "</tr>\n";
    rows += "<tr><td>service</td>" + timesCells(stats.serviceTime) + "</tr>\n";
    return rows;
}

std::string summary(const LoadResult& result) {
    std::string html = "<table class=\"run\">\n";
    const auto item = [&html](const std::string& name, const std::string& value) {
        html += "<tr><th>" + esc(name) + "</th><td>" + esc(value) + "</td></tr>\n";
    };
    item("model", result.openModel ? "open (iterations started on a schedule)"
                                   : "closed (each connection starts the next when one answered)");
    if (!result.started.empty()) item("started", result.started);
    item("duration", svgNumber(result.seconds, 1) + " s");
    const SubjectStats& iterations = result.iterations;
    if (result.openModel) item("target rate", svgNumber(result.targetRate, 1) + " iterations/s");
    std::string achieved = svgNumber(result.achievedRate(), 1) + " iterations/s";
    // The percentage divides by the target, so a target of 0 has to be kept out. With 47.5
    // achieved of 50 wanted it is 95.
    if (result.openModel && result.targetRate > 0) {
        achieved += " (" + svgNumber(result.achievedRate() / result.targetRate * 100, 1) +
                    "% of the target)";
    }
    item("achieved rate", achieved);
    item("iterations completed", std::to_string(iterations.completed));
    item("errors", errorsText(iterations));
    item("connections", std::to_string(result.connections));
    if (result.runs > 1) item("runs merged", std::to_string(result.runs));
    std::string late = std::to_string(iterations.lateStarts);
    if (iterations.lateStarts > 0) {
        late += " (the worst " + latencyText(iterations.worstLatenessUs) + " late)";
    }
    item("late starts", late);
    if (!result.stopReason.empty()) item("ended early", result.stopReason);
    return html + "</table>\n";
}

std::string firstErrors(const LoadResult& result) {
    std::string rows;
    // Only the cases are walked: an iteration fails with the error of its case, so the iterations'
    // own errors would list the same failures twice.
    for (const SubjectStats& item : result.cases) {
        for (std::size_t i = 0; i < errorKindCount; ++i) {
            if (item.errors[i] == 0) continue;
            std::string message = item.firstErrors[i];
            // Cut before esc() runs, so that the cut can't fall inside an entity. A message of
            // 2500 bytes keeps its first 2000 and ends in " ...".
            if (message.size() > longestErrorText) {
                message.resize(longestErrorText);
                message += " ...";
            }
            rows += "<tr>" + cell(item.name) + cell(errorKindName(static_cast<ErrorKind>(i))) +
                    cell(std::to_string(item.errors[i]), true) + "<td><pre>" + esc(message) +
                    "</pre></td></tr>\n";
        }
    }
    if (rows.empty()) return "<p>No error.</p>\n";
    return "<table>\n<tr><th>case</th><th>kind</th><th>count</th><th>the first</th></tr>\n" + rows +
           "</table>\n";
}

std::string thresholds(const std::vector<ThresholdVerdict>& verdicts) {
    if (verdicts.empty()) return "<p>No threshold was given.</p>\n";
    std::string html = "<table>\n<tr><th></th><th>threshold</th><th>measured</th></tr>\n";
    for (const ThresholdVerdict& verdict : verdicts) {
        const bool held = verdict.outcome.held;
        html += std::string("<tr><td class=\"") + (held ? "held\">held" : "failed\">FAILED") +
                "</td>" + cell(verdict.threshold.text) + cell(verdict.outcome.measured) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string verdictLine(const LoadResult& result, const std::vector<ThresholdVerdict>& verdicts) {
    const auto failed = std::count_if(verdicts.begin(), verdicts.end(),
                                      [](const ThresholdVerdict& v) { return !v.outcome.held; });
    // Stays empty when no threshold was given and the run went to its end; the page then has no
    // verdict line. Otherwise it has one or both parts, as in "1 of 3 thresholds FAILED; ended
    // early: interrupted".
    std::string text;
    if (failed > 0) {
        text = std::to_string(failed) + " of " + std::to_string(verdicts.size()) +
               " thresholds FAILED";
    } else if (!verdicts.empty()) {
        text = "every threshold held (" + std::to_string(verdicts.size()) + ")";
    }
    if (!result.stopReason.empty()) {
        text += std::string(text.empty() ? "" : "; ") + "ended early: " + result.stopReason;
    }
    if (text.empty()) return "";
    // An early end alone is enough for the failed colour, even when every threshold held.
    const bool good = failed == 0 && result.stopReason.empty();
    return std::string("<p class=\"verdict ") + (good ? "held" : "failed") + "\">" + esc(text) +
           "</p>\n";
}

}  // namespace

std::string loadHtmlReport(const LoadResult& result,
                           const std::vector<ThresholdVerdict>& verdicts) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>load " + esc(result.suite) + "</title>\n<style>" + style + "</style>\n";
    html += "</head>\n<body>\n<h1>load " + esc(result.suite) + "</h1>\n";
    html += verdictLine(result, verdicts);
    html += summary(result);
    html += "<h2>Response time and throughput</h2>\n<figure>\n" + latencyTimelineSvg(result) +
            "</figure>\n";
    html +=
        "<h2>Latency by percentile</h2>\n<figure>\n" + percentilePlotSvg(result) + "</figure>\n";
    html +=
        "<h2>Latencies</h2>\n<table>\n<tr><th></th><th>count</th><th>errors</th>"
        "<th>rate/s</th><th>time</th>";
    // These names head the cells that timesCells() fills from reportedPercentiles, so both lists
    // have to keep the same order and length.
    for (const char* name : percentileNames) html += std::string("<th>") + name + "</th>";
    html += "<th>max</th></tr>\n";
    html += subjectRows("iteration", result.iterations, result);
    for (const SubjectStats& item : result.cases) html += subjectRows(item.name, item, result);
    // The 1 ms is fixed text. The limit in force is lateAfter, which the runner passes to
    // recordLateness(), so a change of it has to be repeated here.
    html +=
        "</table>\n<p class=\"note\">Response time counts from when the call was due, "
        "service time from when its request was sent. A start more than 1 ms after its due "
        "time is late.</p>\n";
    html += "<h2>Errors</h2>\n" + firstErrors(result);
    html += "<h2>Thresholds</h2>\n" + thresholds(verdicts);
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace shell::load
