/*
 * Turns a LoadResult into its written forms (text summary, progress line, JSON, JUnit), reads the
 * JSON back and merges several runs into one. judgeThresholds() comes first, since the writers of
 * finished reports take its verdicts beside the result. resultFromJson() takes back only what
 * can't be computed: the counts, the first errors, the histograms and the timeline. Rates,
 * percentiles and verdicts in the JSON are there for other readers and are passed over, so after a
 * merge they have to be worked out afresh from the sums.
 */
#include "shell/load/load_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "shell/app/junit_writer.h"
#include "shell/app/report_text.h"
#include "shell/load/histogram_json.h"

namespace shell::load {

namespace {

// Compared for equality on reading, so raising it makes resultFromJson() refuse every report
// written before. The set of error kinds belongs to the format too: subjectFromJson() demands a
// count for each kind, so a kind added or renamed also shuts out older reports.
constexpr int formatVersion = 1;
constexpr const char* formatName = "dataquery-client load";

// The buffer bounds the result: snprintf cuts text beyond 63 characters instead of overrunning it,
// which only numbers of some sixty digits reach.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Pads but never cuts: text as wide as the column or wider comes back whole and pushes the rest of
// its line to the right. `right` sets the text at the right edge, so padded("7", 3) gives two
// spaces and then the 7.
std::string padded(const std::string& text, std::size_t width, bool right = true) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

// One row of the table: a subject's response or service times.
std::string tableRow(const std::string& label, const std::string& which, const SubjectStats& stats,
                     const LatencyHistogram& times, const LoadResult& result, bool first) {
    // The label takes 24 columns and the kind of time 9, together the 33 blanks with which
    // textReport() starts its header line. The widths after them (9, 8, 9, then 11 for each time)
    // are repeated there as well, so a change to one has to be made to both. Only the first row of
    // a subject carries the label, count, errors and rate; the second leaves them blank.
    std::string line = padded(first ? label : "", 24, false) + padded(which, 9, false);
    line += padded(first ? std::to_string(stats.completed) : "", 9);
    line += padded(first ? std::to_string(stats.errorCount()) : "", 8);
    line += padded(first ? fixed(result.rateOf(stats), 1) : "", 9);
    for (const double percentile : reportedPercentiles) {
        line +=
            padded(times.count() > 0 ? latencyText(times.valueAtPercentile(percentile)) : "-", 11);
    }
    line += padded(times.count() > 0 ? latencyText(times.max()) : "-", 11);
    return line + "\n";
}

// The percentiles, maximum and mean are for whoever reads the JSON directly. Only the histogram is
// read back, because percentiles of two runs can't be combined while their histograms can. Names
// and values are paired by index, so percentileNames and reportedPercentiles have to stay in step.
nlohmann::ordered_json timesToJson(const LatencyHistogram& times) {
    nlohmann::ordered_json json;
    for (std::size_t i = 0; i < std::size(reportedPercentiles); ++i) {
        json[percentileNames[i]] = times.valueAtPercentile(reportedPercentiles[i]);
    }
    json["max"] = times.max();
    json["mean"] = times.mean();
    json["histogram"] = histogramToJson(times);
    return json;
}

nlohmann::ordered_json subjectToJson(const SubjectStats& stats, const LoadResult& result) {
    nlohmann::ordered_json json;
    json["name"] = stats.name;
    json["completed"] = stats.completed;
    nlohmann::ordered_json errors = nlohmann::ordered_json::object();
    nlohmann::ordered_json firstErrors = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < errorKindCount; ++i) {
        const char* kind = errorKindName(static_cast<ErrorKind>(i));
        // Every kind is written, also with a count of 0, because subjectFromJson() refuses a
        // report that lacks one. The first messages are written only where there is one, and the
        // reader accepts their absence.
        errors[kind] = stats.errors[i];
        if (!stats.firstErrors[i].empty()) firstErrors[kind] = stats.firstErrors[i];
    }
    json["errors"] = std::move(errors);
    json["firstErrors"] = std::move(firstErrors);
    json["rate"] = result.rateOf(stats);
    json["lateStarts"] = stats.lateStarts;
    json["worstLatenessUs"] = stats.worstLatenessUs;
    json["responseTimeUs"] = timesToJson(stats.responseTime);
    json["serviceTimeUs"] = timesToJson(stats.serviceTime);
    return json;
}

// Reads a member, refusing one missing or of another type, naming where it is.
template <typename T>
T member(const nlohmann::ordered_json& object, const char* name, const std::string& where) {
    // A missing member and one of the wrong type are told apart, so that the message points at the
    // cause, as in "its case 2 has no 'name'". The type check is that of nlohmann::json, which
    // converts between kinds of number: 3.0 is accepted where an integer is asked for, the text
    // "3" is not.
    if (!object.is_object() || !object.contains(name)) {
        throw LoadReportError(where + " has no '" + name + "'");
    }
    try {
        return object.at(name).get<T>();
    } catch (const nlohmann::ordered_json::exception&) {
        throw LoadReportError(where + ": '" + name + "' is not of its type");
    }
}

// The reverse of subjectToJson(). `where` names the subject in each LoadReportError raised here,
// such as "its iterations" or "its case 2".
SubjectStats subjectFromJson(const nlohmann::ordered_json& json, const std::string& where) {
    SubjectStats stats;
    stats.name = member<std::string>(json, "name", where);
    stats.completed = member<std::int64_t>(json, "completed", where);
    const nlohmann::ordered_json& errors = json.at("errors");
    const nlohmann::ordered_json firstErrors =
        json.value("firstErrors", nlohmann::ordered_json::object());
    for (std::size_t i = 0; i < errorKindCount; ++i) {
        const char* kind = errorKindName(static_cast<ErrorKind>(i));
        stats.errors[i] = member<std::int64_t>(errors, kind, where + " errors");
        // Read leniently, unlike the counts: a first message only explains an error, so one that
        // is missing or is no string leaves the field empty instead of refusing the report.
        if (firstErrors.is_object() && firstErrors.contains(kind) &&
            firstErrors.at(kind).is_string()) {
            stats.firstErrors[i] = firstErrors.at(kind).get<std::string>();
        }
    }
    stats.lateStarts = member<std::int64_t>(json, "lateStarts", where);
    stats.worstLatenessUs = member<std::int64_t>(json, "worstLatenessUs", where);
    // mergeResults() adds these counts up, so a negative one would quietly lower the sums of the
    // other runs.
    if (stats.completed < 0 || stats.lateStarts < 0 ||
        std::any_of(stats.errors.begin(), stats.errors.end(), [](auto n) { return n < 0; })) {
        throw LoadReportError(where + " holds a negative count");
    }
    try {
        stats.responseTime = histogramFromJson(json.at("responseTimeUs").at("histogram"));
        stats.serviceTime = histogramFromJson(json.at("serviceTimeUs").at("histogram"));
    } catch (const nlohmann::ordered_json::exception&) {
        // The library's exceptions don't derive from std::runtime_error, so the two handlers don't
        // overlap: this one answers for absent or mistyped members, the next for a runtime error
        // raised while a histogram is decoded, whose text it keeps behind the subject's name.
        throw LoadReportError(where + " has no histograms");
    } catch (const std::runtime_error& error) {
        throw LoadReportError(where + ": " + error.what());
    }
    return stats;
}

}  // namespace

// Gives one verdict for each threshold, in the order given. A threshold without a case name is
// judged on the iterations, which is why the empty name is ruled out before names are compared.
std::vector<ThresholdVerdict> judgeThresholds(const std::vector<Threshold>& thresholds,
                                              const LoadResult& result) {
    std::vector<ThresholdVerdict> verdicts;
    for (const Threshold& threshold : thresholds) {
        const SubjectStats* stats = &result.iterations;
        for (const SubjectStats& item : result.cases) {
            if (!threshold.caseName.empty() && item.name == threshold.caseName) stats = &item;
        }
        verdicts.push_back({threshold, evaluate(threshold, *stats, result)});
    }
    return verdicts;
}

std::string textReport(const LoadResult& result, const std::vector<ThresholdVerdict>& verdicts) {
    std::string text = "load " + oneLine(result.suite) + ": " +
                       (result.openModel ? "open model" : "closed model") + ", " +
                       fixed(result.seconds, 1) + " s";
    if (result.openModel) text += ", target " + fixed(result.targetRate, 1) + "/s";
    text += ", " + std::to_string(result.connections) + " connections";
    if (result.runs > 1) text += ", " + std::to_string(result.runs) + " runs merged";
    if (!result.stopReason.empty()) text += " (ended early: " + result.stopReason + ")";
    text += "\n";
    const SubjectStats& iterations = result.iterations;
    text += "iterations: " + std::to_string(iterations.completed) + " completed, " +
            std::to_string(iterations.errorCount()) + " errors, " +
            fixed(result.achievedRate(), 1) + "/s achieved";
    // Guards the division. With 95 achieved of 100 wanted the line gains "(95.0% of target)".
    if (result.openModel && result.targetRate > 0) {
        text += " (" + fixed(result.achievedRate() / result.targetRate * 100, 1) + "% of target)";
    }
    text += ", " + std::to_string(iterations.lateStarts) + " late starts";
    if (iterations.lateStarts > 0)
        text += " (worst " + latencyText(iterations.worstLatenessUs) + ")";
    text += "\n\n";
    // The header repeats the column widths of tableRow(): 33 blanks stand over the label and the
    // kind of time.
    text += padded("", 33, false) + padded("count", 9) + padded("errors", 8) + padded("rate/s", 9);
    for (const char* name : percentileNames) text += padded(name, 11);
    text += padded("max", 11) + "\n";
    // Prints a subject's two rows; only the response row, passed as the first, shows its label and
    // counts.
    const auto subject = [&](const std::string& label, const SubjectStats& stats) {
        text += tableRow(label, "response", stats, stats.responseTime, result, true);
        text += tableRow(label, "service", stats, stats.serviceTime, result, false);
    };
    subject("iteration", iterations);
    for (const SubjectStats& item : result.cases) subject(oneLine(item.name), item);
    text +=
        "Response time counts from when the call was due, service time from when it was sent.\n";
    // Lets the heading appear with the first error found, so a run without errors has no empty
    // section. Only the cases are listed, since the iterations' errors are those same failures
    // counted again.
    bool anyError = false;
    for (const SubjectStats& item : result.cases) {
        for (std::size_t i = 0; i < errorKindCount; ++i) {
            if (item.errors[i] == 0) continue;
            if (!anyError) text += "\nerrors:\n";
            anyError = true;
            text += "  " + oneLine(item.name) + ": " + std::to_string(item.errors[i]) + " " +
                    errorKindName(static_cast<ErrorKind>(i)) +
                    " (the first: " + oneLine(item.firstErrors[i]) + ")\n";
        }
    }
    if (!verdicts.empty()) {
        text += "\nthresholds:\n";
        for (const ThresholdVerdict& verdict : verdicts) {
            text += std::string(verdict.outcome.held ? "  held    " : "  FAILED  ") +
                    oneLine(verdict.threshold.text) + "  (" + verdict.outcome.measured + ")\n";
        }
    }
    return text;
}

// Mixes two spans on purpose: the target, the achieved rate and the percentiles are those of the
// last second, while late starts and errors count from the start of the run. The number completed
// can stand as a rate because the point covers one second. The strings made by latencyText() live
// until the whole snprintf call has ended, so their c_str() pointers hold; a line longer than the
// buffer is cut.
std::string progressText(const LoadResult& sofar, const TimelinePoint& last, double length) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%5.0f/%.0f s  target %.1f/s  achieved %lld/s  late %lld  errors %lld  p50 %s  "
                  "p99 %s",
                  last.second, length, last.targetRate, static_cast<long long>(last.completed),
                  static_cast<long long>(sofar.iterations.lateStarts),
                  static_cast<long long>(sofar.iterations.errorCount()),
                  last.completed > 0 ? latencyText(last.p50Us).c_str() : "-",
                  last.completed > 0 ? latencyText(last.p99Us).c_str() : "-");
    return text;
}

// Writes what resultFromJson() reads, so the keys and their types have to change together in both.
// ordered_json keeps the members in the order in which they are set here.
nlohmann::ordered_json resultToJson(const LoadResult& result,
                                    const std::vector<ThresholdVerdict>& verdicts) {
    nlohmann::ordered_json json;
    json["format"] = formatName;
    json["version"] = formatVersion;
    json["suite"] = result.suite;
    json["started"] = result.started;
    json["model"] = result.openModel ? "open" : "closed";
    json["seconds"] = result.seconds;
    json["targetRate"] = result.targetRate;
    json["achievedRate"] = result.achievedRate();
    json["connections"] = result.connections;
    json["runs"] = result.runs;
    json["interrupted"] = result.interrupted;
    json["stopReason"] = result.stopReason;
    json["iterations"] = subjectToJson(result.iterations, result);
    nlohmann::ordered_json cases = nlohmann::ordered_json::array();
    for (const SubjectStats& item : result.cases) cases.push_back(subjectToJson(item, result));
    json["cases"] = std::move(cases);
    nlohmann::ordered_json thresholds = nlohmann::ordered_json::array();
    for (const ThresholdVerdict& verdict : verdicts) {
        // A braced list whose items are all pairs beginning with a string becomes a JSON object,
        // so each verdict is an object with three members, not an array of arrays.
        thresholds.push_back({{"threshold", verdict.threshold.text},
                              {"held", verdict.outcome.held},
                              {"measured", verdict.outcome.measured}});
    }
    json["thresholds"] = std::move(thresholds);
    nlohmann::ordered_json timeline = nlohmann::ordered_json::array();
    for (const TimelinePoint& point : result.timeline) {
        timeline.push_back({{"second", point.second},
                            {"completed", point.completed},
                            {"errors", point.errors},
                            {"lateStarts", point.lateStarts},
                            {"targetRate", point.targetRate},
                            {"p50Us", point.p50Us},
                            {"p99Us", point.p99Us}});
    }
    json["timeline"] = std::move(timeline);
    return json;
}

LoadResult resultFromJson(const nlohmann::ordered_json& document) {
    const std::string where = "the report";
    // Checked before anything else, so that some other JSON document is turned away as no report
    // at all rather than for the first member it happens to lack.
    if (!document.is_object() || document.value("format", "") != formatName) {
        throw LoadReportError("it is no report of dataquery-client load (--json)");
    }
    // A report without a version counts as version 0 and is refused as well.
    if (document.value("version", 0) != formatVersion) {
        throw LoadReportError("its version is not " + std::to_string(formatVersion));
    }
    LoadResult result;
    result.suite = member<std::string>(document, "suite", where);
    result.started = member<std::string>(document, "started", where);
    result.openModel = member<std::string>(document, "model", where) == "open";
    result.seconds = member<double>(document, "seconds", where);
    result.targetRate = member<double>(document, "targetRate", where);
    result.connections = member<int>(document, "connections", where);
    result.runs = member<int>(document, "runs", where);
    result.interrupted = member<bool>(document, "interrupted", where);
    result.stopReason = member<std::string>(document, "stopReason", where);
    // Written as a negated >= so that NaN, for which every comparison is false, is refused along
    // with negative numbers. `runs` is at least 1 because even a single run counts itself, and a
    // merged report holds the sum.
    if (!(result.seconds >= 0) || !(result.targetRate >= 0) || result.runs < 1) {
        throw LoadReportError("its seconds, target rate or runs are out of range");
    }
    result.iterations = subjectFromJson(document.at("iterations"), "its iterations");
    // A missing list of cases becomes null here and is refused below, whereas a missing timeline
    // is taken as an empty one.
    const nlohmann::ordered_json cases = document.value("cases", nlohmann::ordered_json());
    if (!cases.is_array()) throw LoadReportError("it has no list of cases");
    for (const nlohmann::ordered_json& item : cases) {
        result.cases.push_back(
            subjectFromJson(item, "its case " + std::to_string(result.cases.size() + 1)));
    }
    const nlohmann::ordered_json timeline =
        document.value("timeline", nlohmann::ordered_json::array());
    if (!timeline.is_array()) throw LoadReportError("its timeline is no list");
    for (const nlohmann::ordered_json& point : timeline) {
        const std::string at = "its timeline";
        // Fills TimelinePoint by position, so the order of these reads has to follow the order of
        // its fields.
        result.timeline.push_back(
            {member<double>(point, "second", at), member<std::int64_t>(point, "completed", at),
             member<std::int64_t>(point, "errors", at),
             member<std::int64_t>(point, "lateStarts", at), member<double>(point, "targetRate", at),
             member<std::int64_t>(point, "p50Us", at), member<std::int64_t>(point, "p99Us", at)});
    }
    return result;
}

// Starts from a copy of the first run and adds the others to it; the first passes through the loop
// only for its timeline. A mismatch throws while the sums are still local, so the caller never
// sees half a merge.
LoadResult mergeResults(const std::vector<LoadResult>& runs) {
    if (runs.empty()) throw LoadReportError("no run to merge");
    LoadResult merged = runs.front();
    merged.timeline.clear();
    std::map<long long, TimelinePoint> seconds;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const LoadResult& run = runs[r];
        if (r > 0) {
            // The number of cases has to be compared before the loop below, which uses one index
            // for both lists. The cases must also come in the same order, since they are matched
            // by position.
            if (run.suite != merged.suite || run.cases.size() != merged.cases.size() ||
                run.openModel != merged.openModel) {
                throw LoadReportError("run " + std::to_string(r + 1) +
                                      " is of another suite, other cases or another model");
            }
            for (std::size_t k = 0; k < run.cases.size(); ++k) {
                if (run.cases[k].name != merged.cases[k].name) {
                    throw LoadReportError("run " + std::to_string(r + 1) + " has the case '" +
                                          run.cases[k].name + "' where run 1 has '" +
                                          merged.cases[k].name + "'");
                }
                merged.cases[k].add(run.cases[k]);
            }
            merged.iterations.add(run.iterations);
            // The runs went side by side: their rates add, over the longest of them.
            merged.targetRate += run.targetRate;
            merged.seconds = std::max(merged.seconds, run.seconds);
            merged.connections += run.connections;
            // Adds the run's own number rather than 1, so that reports already merged can be
            // merged again: one of 2 runs and a single one make 3.
            merged.runs += run.runs;
            // Compares text, which finds the earliest start because utcNow() writes UTC from the
            // year down to the second in fixed widths.
            merged.started = std::min(merged.started, run.started);
            merged.interrupted = merged.interrupted || run.interrupted;
            if (merged.stopReason.empty()) merged.stopReason = run.stopReason;
        }
        for (const TimelinePoint& point : run.timeline) {
            // Keyed by whole milliseconds, so that points of different runs meet without an exact
            // comparison of doubles: 10.4001 and 10.4004 both fall on 10400. The first use of a
            // key creates an empty point for the sums, and the map's order puts the merged
            // timeline in order of time.
            TimelinePoint& sum = seconds[std::llround(point.second * 1000)];
            sum.second = point.second;
            sum.completed += point.completed;
            sum.errors += point.errors;
            sum.lateStarts += point.lateStarts;
            sum.targetRate += point.targetRate;
        }
    }
    for (const auto& [key, point] : seconds) merged.timeline.push_back(point);
    return merged;
}

// Makes each verdict a test case. What was measured is attached whether it held or not, so a CI
// server can show the figure for a pass too; only a failure gets a type and details.
std::string thresholdsJunit(const LoadResult& result,
                            const std::vector<ThresholdVerdict>& verdicts) {
    JunitWriter writer;
    const std::size_t suite = writer.addSuite("load " + result.suite, {}, result.seconds);
    for (const ThresholdVerdict& verdict : verdicts) {
        JunitCase item;
        item.classname = "load." + result.suite;
        item.name = verdict.threshold.text;
        item.result = verdict.outcome.held ? JunitCase::Result::passed : JunitCase::Result::failure;
        item.message = verdict.outcome.measured;
        if (!verdict.outcome.held) {
            item.type = "threshold";
            item.details = verdict.threshold.text + " did not hold: " + verdict.outcome.measured;
        }
        item.systemOut = verdict.outcome.measured;
        writer.add(suite, item);
    }
    std::string text;
    // The writer hands over its output in pieces, which are joined here into the one string
    // returned.
    writer.write(result.seconds, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace shell::load
