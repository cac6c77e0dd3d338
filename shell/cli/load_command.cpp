// `dataquery-client load SUITE.yaml`: the suite's cases as load, on a schedule, with
// latencies that count from when each call was due; and `load merge RUN.json...`, which adds
// runs made on several machines into one.
#include <unistd.h>

#include <fstream>
#include <limits>
#include <optional>

#include "shell/app/json_output.h"
#include "shell/app/report_file.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/command_table.h"
#include "shell/cli/console_output.h"
#include "shell/cli/interrupt_guard.h"
#include "shell/load/histogram_text.h"
#include "shell/load/load_html.h"
#include "shell/load/load_report.h"
#include "shell/load/load_runner.h"
#include "shell/suite/suite_file.h"

namespace shell {

namespace {

using namespace shell::load;

// Upper bound of both --connections and --max-in-flight, given as the range of their options in
// loadRow; it keeps their casts to int within range.
constexpr int mostConnections = 1024;
// A load report is read whole to be merged; larger files are refused unread.
constexpr std::uintmax_t largestReport = std::uintmax_t{256} << 20;

// The checked command line. A non-empty merged marks the merge form, and suite and schedule are
// then left unset. Otherwise schedule holds a value, which runSuite relies on when it dereferences
// it. The thresholds and the four report paths serve both forms.
struct LoadRequest {
    std::string suite;
    std::vector<std::string> merged;  // for `load merge`
    std::optional<Schedule> schedule;
    int connections = 32;
    std::string filter;
    std::vector<Threshold> thresholds;
    bool abortOnFail = false;
    bool progress = false;
    // No value means the report was not asked for, and run then opens no file for it; the same
    // goes for the three fields below.
    std::optional<std::string> json;
    std::optional<std::string> junit;
    std::optional<std::string> hgrm;
    std::optional<std::string> html;
};

// Options that only a run takes, refused by `load merge`.
constexpr const char* runOnlyOptions[] = {"--rate",          "--stages",        "--duration",
                                          "--connections",   "--max-in-flight", "--filter",
                                          "--abort-on-fail", "--progress"};

// Turns a ScheduleError into a CommandLineError, the one type run catches around loadRequestOf, so
// a bad schedule ends like any other bad option, with exit code 2.
Schedule scheduleOf(const ParsedArguments& parsed) {
    try {
        return scheduleFrom(parsed.text("--rate"), parsed.text("--duration"),
                            parsed.text("--stages"));
    } catch (const ScheduleError& error) {
        throw CommandLineError(error.what());
    }
}

// Builds the request or throws CommandLineError. The options common to both forms are read first;
// a first operand of exactly "merge" then selects the merge form and returns before the run's own
// options are read. A suite file of that very name has to be given as ./merge.
LoadRequest loadRequestOf(const ParsedArguments& parsed) {
    LoadRequest request;
    if (parsed.operands.empty()) throw CommandLineError("load needs a suite file");
    // One expression that does not parse refuses the whole command line, before a report is opened
    // or a request sent.
    for (const std::string& text : parsed.texts("--threshold")) {
        try {
            request.thresholds.push_back(parseThreshold(text));
        } catch (const ThresholdError& error) {
            throw CommandLineError(error.what());
        }
    }
    request.json = parsed.text("--json");
    request.junit = parsed.text("--junit");
    request.hgrm = parsed.text("--hgrm");
    request.html = parsed.text("--html");
    if (parsed.operands.front() == "merge") {
        // Everything after the word merge is a report path. At least one is required, because run
        // tells the two forms apart by merged being non-empty.
        request.merged.assign(parsed.operands.begin() + 1, parsed.operands.end());
        if (request.merged.empty())
            throw CommandLineError("load merge needs the runs' JSON reports");
        // These options would have no effect on a merge, so giving one is an error rather than
        // silently ignored.
        for (const char* option : runOnlyOptions) {
            if (parsed.has(option)) {
                throw CommandLineError(std::string(option) + " does not apply to load merge");
            }
        }
        return request;
    }
    // The command's row accepts any number of operands for the sake of merge, so the limit of one
    // suite file has to be kept here.
    if (parsed.operands.size() > 1) {
        throw CommandLineError("load runs one suite file; '" + parsed.operands[1] +
                               "' is one more");
    }
    request.suite = parsed.operands.front();
    request.schedule = scheduleOf(parsed);
    request.connections = static_cast<int>(parsed.count("--connections").value_or(32));
    // This option can only lower the number of connections. With --connections 64 and
    // --max-in-flight 10 the run gets 10; with --max-in-flight 100 alone it stays at the default
    // 32.
    if (const auto most = parsed.count("--max-in-flight")) {
        request.connections = std::min(request.connections, static_cast<int>(*most));
    }
    request.filter = parsed.text("--filter").value_or("");
    request.abortOnFail = parsed.has("--abort-on-fail");
    request.progress = parsed.has("--progress");
    // A percentage of the target rate needs a schedule that has one. With --rate max, "rate>95%"
    // is refused here, while "rate>900" passes because it compares with a plain number. A merge
    // has returned by now, so it is not checked here.
    for (const Threshold& threshold : request.thresholds) {
        if (!request.schedule->open() && threshold.metric == Threshold::Metric::rate &&
            threshold.percent) {
            throw CommandLineError("the threshold '" + threshold.text +
                                   "' compares with the target rate, which --rate max has not");
        }
    }
    return request;
}

// Reads one JSON report for a merge. Each failure becomes a runtime_error that names the path,
// since a merge may take many files and the reader must know which one is meant.
nlohmann::ordered_json readReport(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a missing file through error instead of throwing, so
    // the message below is used.
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw std::runtime_error("cannot read the report '" + path + "'");
    // The limit is inclusive: a file of exactly 268435456 bytes is still read, one byte more is
    // refused.
    if (size > largestReport) throw std::runtime_error("the report '" + path + "' is over 256 MiB");
    std::ifstream file(path, std::ios::binary);
    try {
        return nlohmann::ordered_json::parse(file);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("the report '" + path + "' is no JSON: " + e.what());
    }
}

// Carries out one load command on the two streams it is given. run does the work, and wrong is
// public because the row's refuse handler needs it for command lines rejected before run is
// reached.
class LoadCommand {
public:
    LoadCommand(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    // Works in stages: check the command line, load the inputs and open the reports, run the suite
    // unless merging, judge the thresholds, then print and write. A runtime_error up to the end of
    // the suite's run ends in wrong and exit code 2; from then on a result exists, and a failure
    // to write it gives 1 instead.
    int run(const ParsedArguments& parsed) {
        LoadRequest request;
        try {
            request = loadRequestOf(parsed);
        } catch (const CommandLineError& error) {
            return wrong(error.what());
        }
        // Declared outside the try block because the reports are opened before the load starts and
        // filled only after it has ended. An output path that cannot be opened thus shows up
        // before a long run rather than after it.
        std::optional<ReportFile> jsonFile;
        std::optional<ReportFile> junitFile;
        std::optional<ReportFile> hgrmFile;
        std::optional<ReportFile> htmlFile;
        LoadResult result;
        std::optional<suite::Suite> suite;
        ProgramSettings settings;
        try {
            if (!request.merged.empty()) {
                std::vector<LoadResult> runs;
                for (const std::string& path : request.merged) {
                    // The inner catch adds the path: a report may be valid JSON and still not be a
                    // load report, and the error alone would not tell which file it came from.
                    try {
                        runs.push_back(resultFromJson(readReport(path)));
                    } catch (const LoadReportError& error) {
                        throw std::runtime_error("the report '" + path + "': " + error.what());
                    }
                }
                result = mergeResults(runs);
            } else {
                suite = suite::loadSuite(request.suite);
                // Comes before the reports are opened and the load starts, so a filter or
                // threshold that matches no case costs nothing.
                checkCases(*suite, request);
                settings = programSettings(parsed.settings);
            }
            if (request.json) jsonFile.emplace(*request.json, out_);
            if (request.junit) junitFile.emplace(*request.junit, out_);
            if (request.hgrm) hgrmFile.emplace(*request.hgrm, out_);
            if (request.html) htmlFile.emplace(*request.html, out_);
        } catch (const std::runtime_error& error) {  // SuiteError, SettingsError, a report file
            return wrong(error.what());
        }
        // Only the run form has loaded a suite; for a merge, result already holds the merged runs.
        if (suite) {
            try {
                result = runSuite(*suite, settings, request);
            } catch (const std::runtime_error& error) {
                return wrong(error.what());
            }
        }
        // Judged afresh on the final result for both forms, so a merge applies the thresholds of
        // its own command line to the combined runs.
        const std::vector<ThresholdVerdict> verdicts = judgeThresholds(request.thresholds, result);
        // When a report takes standard output, the text report moves to standard error; otherwise
        // a program reading, say, the JSON of --json - would find plain text mixed into it.
        const bool reportOnOutput = (jsonFile && jsonFile->toStandardOutput()) ||
                                    (junitFile && junitFile->toStandardOutput()) ||
                                    (hgrmFile && hgrmFile->toStandardOutput()) ||
                                    (htmlFile && htmlFile->toStandardOutput());
        writeText(reportOnOutput ? err_ : out_, textReport(result, verdicts));
        // The reports are written in a fixed order, each committed before the next begins. If one
        // fails, those before it stay committed, those after it are skipped, and the exit code
        // becomes 1; the text report has been printed by then.
        bool written = true;
        try {
            if (jsonFile) {
                jsonFile->write(jsonDocument(resultToJson(result, verdicts)));
                jsonFile->commit();
            }
            if (junitFile) {
                junitFile->write(thresholdsJunit(result, verdicts));
                junitFile->commit();
            }
            if (hgrmFile) {
                // Holds the response times of whole iterations only, counted from when each was
                // due; service times and single cases are not part of it.
                hgrmFile->write(percentileDistribution(result.iterations.responseTime));
                hgrmFile->commit();
            }
            if (htmlFile) {
                htmlFile->write(loadHtmlReport(result, verdicts));
                htmlFile->commit();
            }
        } catch (const std::runtime_error& error) {
            written = false;
            writeText(err_, std::string(error.what()) + "\n");
        }
        // True when there are no verdicts at all, which is why errors are looked at separately
        // below.
        const bool held = std::all_of(verdicts.begin(), verdicts.end(),
                                      [](const ThresholdVerdict& v) { return v.outcome.held; });
        // Without thresholds a run that met errors has not passed: it must not read as success.
        const bool clean = !verdicts.empty() || result.iterations.errorCount() == 0;
        // Example: 3 errors in 1000 iterations and no threshold end here, with exit code 1. With
        // --threshold 'errors<5' the same run has a verdict that holds, skips this message and can
        // exit with 0.
        if (!clean) {
            writeText(err_,
                      "dataquery-client load: " + std::to_string(result.iterations.errorCount()) +
                          " iterations ended in an error; give --threshold 'errors<...' to "
                          "allow some\n");
        }
        // The conditional binds last, so 0 needs all four conditions. A run that was stopped early
        // gives 1 even if every threshold held on the part that ran.
        return held && clean && written && result.stopReason.empty() ? 0 : 1;
    }

    int wrong(const std::string& message) {
        writeText(err_, "dataquery-client load: " + message +
                            "\nRun 'dataquery-client load --help' for the options.\n");
        return 2;
    }

private:
    // Throws when the run would have nothing to do or a threshold nothing to judge. It selects
    // cases with the same loadCases call and filter as runSuite, so a threshold on a case that the
    // filter leaves out is refused as well.
    static void checkCases(const suite::Suite& suite, const LoadRequest& request) {
        const auto cases = loadCases(suite, request.filter);
        if (cases.empty()) {
            throw std::runtime_error(request.filter.empty()
                                         ? "the suite has no case"
                                         : "no case's name holds '" + request.filter + "'");
        }
        for (const Threshold& threshold : request.thresholds) {
            // An empty case name means the threshold applies to the whole run.
            if (threshold.caseName.empty()) continue;
            // The name must match exactly here, unlike --filter, which takes a part of a name.
            const bool known = std::any_of(cases.begin(), cases.end(), [&](const auto* item) {
                return item->name == threshold.caseName;
            });
            if (!known) {
                throw std::runtime_error("the threshold '" + threshold.text +
                                         "' names no case of the run: '" + threshold.caseName +
                                         "'");
            }
        }
    }

    // Runs the load and returns its result, also when the run was cut short by a signal or a
    // failed threshold. Expects a request of the run form that checkCases has accepted.
    LoadResult runSuite(const suite::Suite& suite, const ProgramSettings& settings,
                        const LoadRequest& request) {
        for (const suite::SuiteCase* item : loadCases(suite, request.filter)) {
            if (item->walk) {
                writeText(err_, "dataquery-client load: warning: the case '" + item->name +
                                    "' walks its whole query in every iteration\n");
            }
        }
        // Must outlive runLoad, which reads the flag through a pointer. The previous signal
        // actions return when this function ends, so the reports are written without the guard.
        const InterruptGuard interrupt;
        // Decides the form of the progress: a line redrawn in place on a terminal, or separate
        // lines in a file or pipe, where --progress is needed to get them at all.
        const bool terminal = isatty(fileno(err_)) != 0;
        const bool showProgress = terminal || request.progress;
        LoadOptions options;
        options.schedule = *request.schedule;
        options.connections = request.connections;
        options.filter = request.filter;
        options.interrupted = &interrupt.flag();
        const double length = std::chrono::duration<double>(request.schedule->length()).count();
        // Returns true to let the run go on and false to stop it. It captures local variables by
        // reference, which is sound because they live until runLoad has returned.
        options.everySecond = [&](const LoadResult& sofar, const TimelinePoint& last) {
            if (showProgress) {
                const std::string line = progressText(sofar, last, length);
                // The carriage return goes back to the start of the line, and the escape sequence
                // erases what a longer earlier text left behind.
                writeText(err_, terminal ? "\r" + line + "\033[K" : line + "\n");
            }
            // Nothing attempted yet judges nothing: a slow start does not abort the run.
            if (!request.abortOnFail || sofar.iterations.attempts() == 0) return true;
            // Judges the whole run so far, not just the last second. With no thresholds the list
            // is empty and all_of is true, so --abort-on-fail by itself stops nothing.
            const auto verdicts = judgeThresholds(request.thresholds, sofar);
            return std::all_of(verdicts.begin(), verdicts.end(),
                               [](const ThresholdVerdict& v) { return v.outcome.held; });
        };
        LoadResult result = runLoad(suite, settings, options);
        // Wipes the last progress line so that the report does not start in the middle of it.
        if (showProgress && terminal) writeText(err_, std::string("\r\033[K"));
        return result;
    }

    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace

// Describes the command for the command table: its help texts, its options and the two handlers.
// The ranges and defaults told in the texts have to agree with loadRequestOf, which applies them.
CommandRow loadRow() {
    CommandRow row;
    row.name = "load";
    row.usage = {"load SUITE [--rate N|max --duration D | --stages STAGES] [options]",
                 "load merge RUN.json... [--json FILE] [--junit FILE] [--hgrm FILE] "
                 "[--html FILE] [--threshold EXPR]..."};
    row.summary = "run a suite as load on a schedule, with honest latencies";
    row.description =
        "Runs the suite's cases again and again as iterations (each iteration the cases in\n"
        "order, a case's saved keys feeding the next, each data row in turn), started on a\n"
        "schedule whatever the service does: latencies count from when each iteration was\n"
        "due, so a service that stalls shows in them. Every answer is judged as run judges\n"
        "it; a case that fails is an error of its kind (transport, fault, unsuccessful,\n"
        "expectation), never a latency, and ends its iteration. max-ms and warn-ms are not\n"
        "judged: give thresholds. 'load merge' adds the JSON reports of runs made side by\n"
        "side (on several machines, each at its share of the rate) into one, exactly.\n";
    row.operandsAreFiles = true;
    // For merge, which takes any number of reports; loadRequestOf limits a run to one suite.
    row.mostOperands = std::numeric_limits<std::size_t>::max();
    row.options = {
        {"--rate", "N|max", OptionValue::text,
         "start N iterations a second (an open model); max: each\n"
         "connection starts the next iteration when the last one\n"
         "answered (a closed model, for throughput)"},
        {"--duration", "D", OptionValue::text, "how long, e.g. 30s, 10m, 1h"},
        {"--stages", "STAGES", OptionValue::text,
         "rates ramped linearly, e.g. 30s:10,2m:100,30s:0 (from 0\n"
         "to 10 a second in 30 s, to 100 in 2 min, down to 0)"},
        {"--connections", "N", OptionValue::count,
         "N kept-alive connections, each running one iteration at\n"
         "a time (default 32); a start with none free is late",
         1, mostConnections},
        {"--max-in-flight", "N", OptionValue::count,
         "at most N iterations at once (default: --connections)", 1, mostConnections},
        {"--filter", "TEXT", OptionValue::text, "only the cases whose name holds TEXT"},
        {"--threshold", "EXPR", OptionValue::text,
         "a condition the run must hold, repeatable: p99<200ms,\n"
         "p99.9<1s, max<2s, mean<50ms, errors<0.1%, errors<5,\n"
         "rate>95% (of the target), rate>900; 'CASE:p99<50ms' for\n"
         "one case"},
        {"--abort-on-fail", "", OptionValue::none,
         "stop the run as soon as a threshold fails (checked each\n"
         "second on the run so far)"},
        {"--progress", "", OptionValue::none,
         "a progress line each second even when standard error is\n"
         "no terminal"},
        {"--json", "FILE", OptionValue::file,
         "write the run with its histograms (for load merge) to\n"
         "FILE; -: standard output"},
        {"--junit", "FILE", OptionValue::file, "write the thresholds as JUnit test cases to FILE"},
        {"--hgrm", "FILE", OptionValue::file,
         "write the iterations' response times as a percentile\n"
         "distribution HdrHistogram tools read (values in ms)"},
        {"--html", "FILE", OptionValue::file,
         "write the run as one HTML page with its charts (no\n"
         "script, nothing fetched) to FILE; -: standard output"},
    };
    row.notes =
        "Response time counts from when the iteration (for a later case, the case) was due;\n"
        "service time from when its request was sent. A start more than 1 ms after its due\n"
        "time is late and counted.\n"
        "A progress line each second goes to standard error when it is a terminal. Ctrl+C\n"
        "stops the run: the calls under way end, and the report of the run so far is\n"
        "printed and written.\n"
        "Exit 0 when every threshold held (without thresholds: no iteration ended in an\n"
        "error) and the run ended on time, 1 when a threshold failed, an iteration erred\n"
        "without thresholds, or the run was stopped (Ctrl+C, --abort-on-fail), 2 when the\n"
        "suite, an option or a setting is wrong (nothing was sent).\n";
    row.run = [](const ParsedArguments& parsed, const CommandContext& context) {
        return LoadCommand(context.out, context.err).run(parsed);
    };
    // Gives a command line refused before run the same message format and exit code 2 as one
    // refused by loadRequestOf.
    row.refuse = [](const std::string& message, const QStringList&, const CommandContext& context) {
        return LoadCommand(context.out, context.err).wrong(message);
    };
    return row;
}

}  // namespace shell
