/*
 * Runs suite files of checks and turns the outcome into console lines, report files or one Nagios
 * line, plus an exit code. runRow describes the command; its run and refuse hooks both build a
 * RunCommand, so a bad option and a bad suite end in the same kind of message. RunCommand::run
 * first loads and checks its input and sets up the report files, then calls runSuites, and writes
 * the reports last. RunReports listens during the run and holds what the later steps need: the
 * console, the collected reports and the first problem.
 */
#include "shell/cli/run_command.h"

#include <unistd.h>
#include <chrono>
#include <limits>
#include <optional>

#include "shell/app/service_side.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/suite/console_report.h"
#include "shell/suite/json_report.h"
#include "shell/suite/junit_report.h"
#include "shell/suite/nagios_line.h"
#include "shell/suite/suite_file.h"
#include "shell/suite/suite_runner.h"

namespace shell {

namespace {

using namespace shell::suite;

constexpr int maxJobs = 64;
constexpr std::int64_t maxDeadlineSeconds = std::int64_t{7} * 24 * 3600;

struct RunRequest {
    std::vector<std::string> suites;
    std::optional<std::string> junit;
    std::optional<std::string> json;
    bool nagios = false;
    RunOptions options;
    SettingsValues settings;
    std::optional<std::pair<std::string, std::string>> compare;  // LEFT, RIGHT
};

// Turns parsed options into a request, with one job and no filter as defaults. Throws
// CommandLineError when there is no suite, which run reports through wrong.
RunRequest runRequestOf(const ParsedArguments& parsed) {
    RunRequest request;
    request.suites = parsed.operands;
    request.junit = parsed.text("--junit");
    request.json = parsed.text("--json");
    request.nagios = parsed.text("--format") == "nagios";
    request.options.jobs = static_cast<int>(parsed.count("--jobs").value_or(1));
    request.options.failFast = parsed.has("--fail-fast");
    request.options.filter = parsed.text("--filter").value_or("");
    if (const auto seconds = parsed.count("--deadline")) {
        request.options.deadline = std::chrono::seconds(*seconds);
    }
    request.compare = parsed.pair("--compare");
    request.settings = parsed.settings;
    if (request.suites.empty()) throw CommandLineError("run needs a suite file");
    return request;
}

// Whether the arguments ask for the Nagios format: known before parsing, so that even bad
// options are told as the plugin's line.
bool asksForNagios(const QStringList& arguments) {
    // Both spellings count, --format=nagios and --format followed by nagios; the bound on i + 1
    // keeps a trailing --format from reading past the end.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--format=nagios") ||
            (arguments[i] == QStringLiteral("--format") && i + 1 < arguments.size() &&
             arguments[i + 1] == QStringLiteral("nagios"))) {
            return true;
        }
    }
    return false;
}

// Feeds every report the run asked for, and remembers the first case with a problem for
// the Nagios line.
class RunReports : public RunListener {
public:
    // A report is collected only if its flag is set, so junit() and json() stay empty otherwise.
    // The console is stored as a copy, and from then on only that copy follows the run.
    RunReports(const std::vector<Suite>& suites, std::optional<ConsoleReport> console, bool junit,
               bool json)
        : console_(console) {
        if (junit) junit_.emplace(suites);
        if (json) json_.emplace(suites);
    }

    void caseStarted(const std::string&, const std::string& name) override {
        if (console_) console_->caseStarted(name);
    }
    void caseFinished(const CaseReport& report) override {
        if (console_) console_->caseFinished(report);
    }
    // The console hears of a case at its start, finish and end, the collected reports only here.
    // The fields are changed without a lock, so calls to the listener must not overlap.
    void caseEnded(const CaseReport& report) override {
        if (console_) console_->caseEnded(report);
        if (junit_) junit_->add(report);
        if (json_) json_->add(report);
        if (report.verdict != Verdict::passed && firstProblem_.empty()) {
            firstProblem_ = report.name + ": " + reportMessage(report);
        }
        // Slow cases are kept apart from problems, so a failure that ends later still outranks an
        // earlier slow pass in firstProblem.
        if (report.slow && firstSlow_.empty()) firstSlow_ = report.name + " was slow";
    }

    std::optional<ConsoleReport>& console() { return console_; }
    std::optional<JunitReport>& junit() { return junit_; }
    std::optional<JsonReport>& json() { return json_; }
    const std::string& firstProblem() const {
        return firstProblem_.empty() ? firstSlow_ : firstProblem_;
    }

private:
    std::optional<ConsoleReport> console_;
    std::optional<JunitReport> junit_;
    std::optional<JsonReport> json_;
    std::string firstProblem_;
    std::string firstSlow_;
};

class RunCommand {
public:
    RunCommand(std::FILE* out, std::FILE* err, bool nagios)
        : out_(out), err_(err), nagios_(nagios) {}

    // Errors in the request, suites, filter, settings or report files are caught before runSuites
    // and end in wrong, with no case run. After the run only a failed report write is caught, and
    // it changes the exit code without undoing what the console has shown.
    int run(const ParsedArguments& parsed) {
        RunRequest request;
        try {
            request = runRequestOf(parsed);
        } catch (const CommandLineError& error) {
            return wrong(std::string(error.what()) +
                         "\nRun 'dataquery-client run --help' for the options.");
        }
        nagios_ = request.nagios;
        std::vector<Suite> suites;
        ProgramSettings settings;
        std::optional<ReportFile> junitFile;
        std::optional<ReportFile> jsonFile;
        try {
            for (const std::string& path : request.suites) suites.push_back(loadSuite(path));
            checkFilter(suites, request.options.filter);
            if (request.compare) {
                // The cases' expectations are judged on the left; the right answers the same.
                const auto& [left, right] = *request.compare;
                // The left side takes the place of the usual settings, so runSuites is called the
                // same way with or without --compare; the right side travels in the options.
                settings = resolveSideSettings(left, request.settings);
                request.options.compareWith = RunOptions::CompareWith{
                    sideLabel(right), resolveSideSettings(right, request.settings)};
            } else {
                settings = programSettings(request.settings);
            }
            // Created before the run so that an error from a report file ends the command at once,
            // not after the cases have run.
            if (request.junit) junitFile.emplace(*request.junit, out_);
            if (request.json) jsonFile.emplace(*request.json, out_);
        } catch (const std::runtime_error& error) {  // SuiteError, SettingsError, a report file
            return wrong(error.what());
        }

        // A report on standard output stands there alone.
        const bool reportOnOutput = (junitFile && junitFile->toStandardOutput()) ||
                                    (jsonFile && jsonFile->toStandardOutput());
        std::optional<ConsoleReport> console;
        if (!nagios_ && !reportOnOutput) {
            // The error stream is passed only when it is a terminal; if it is redirected to a log,
            // the console report gets null instead.
            console.emplace(out_, isatty(fileno(err_)) != 0 ? err_ : nullptr);
        }
        RunReports reports(suites, console, junitFile.has_value(), jsonFile.has_value());
        const RunTotals totals = runSuites(suites, settings, request.options, reports);
        // The summary must come from the copy inside reports, since the local console saw none of
        // the cases.
        if (reports.console()) reports.console()->summary(totals);

        bool written = true;
        try {
            if (junitFile) {
                // The collector exists whenever the file does, as RunReports was given has_value()
                // of both. commit follows only after the whole document is written, so an error
                // while writing skips it.
                reports.junit()->write(totals,
                                       [&](std::string_view text) { junitFile->write(text); });
                junitFile->commit();
            }
            if (jsonFile) {
                reports.json()->write(totals,
                                      [&](std::string_view text) { jsonFile->write(text); });
                jsonFile->commit();
            }
        } catch (const std::runtime_error& error) {
            written = false;
            if (!nagios_) writeText(err_, std::string(error.what()) + "\n");
        }
        if (nagios_) {
            // A lost report outranks the totals: even if the cases passed, the plugin answers
            // UNKNOWN, since the output asked for is incomplete.
            if (!written) {
                writeText(out_, nagiosUnknownLine("the report could not be written"));
                return static_cast<int>(NagiosState::unknown);
            }
            writeText(out_, nagiosLine(totals, reports.firstProblem()));
            return static_cast<int>(nagiosState(totals));
        }
        // Skipped cases are tested apart from allPassed: with 9 passed and 1 skipped the exit code
        // is 1, as it is when a report could not be written.
        return totals.allPassed() && totals.skipped == 0 && written ? 0 : 1;
    }

private:
    // Refuses a filter that matches no case name, so that a mistyped one is an error and not a run
    // of nothing. Case is ignored: "log" matches "Check Login". An empty filter is accepted, also
    // with suites that hold no cases.
    static void checkFilter(const std::vector<Suite>& suites, const std::string& filter) {
        if (filter.empty()) return;
        for (const Suite& suite : suites) {
            for (const SuiteCase& item : suite.cases) {
                if (QString::fromStdString(item.name).contains(QString::fromStdString(filter),
                                                               Qt::CaseInsensitive)) {
                    return;
                }
            }
        }
        throw std::runtime_error("no case's name holds '" + filter + "'");
    }

public:
    // Tells an error and returns its exit code: in Nagios format a line on the output stream and
    // UNKNOWN, otherwise a message on the error stream and 2. Public because the refuse hook calls
    // it without a run.
    int wrong(const std::string& message) {
        if (nagios_) {
            writeText(out_, nagiosUnknownLine(message));
            return static_cast<int>(NagiosState::unknown);
        }
        writeText(err_, "dataquery-client run: " + message + "\n");
        return 2;
    }

private:
    std::FILE* out_;
    std::FILE* err_;
    bool nagios_ = false;
};

}  // namespace

CommandRow runRow() {
    CommandRow row;
    row.name = "run";
    row.usage = {"run SUITE... [options]"};
    row.summary = "run suite files of checks unattended, for CI and monitoring";
    row.description =
        "Runs the cases of suite files (YAML) against the service and says which passed.\n"
        "Credentials come from the settings, the profile, the keyring or the environment,\n"
        "never from a suite file.\n";
    row.operandsAreFiles = true;
    row.mostOperands = std::numeric_limits<std::size_t>::max();
    row.options = {
        {"--junit", "FILE", OptionValue::file,
         "also write a JUnit XML report to FILE; -: standard\n"
         "output, instead of a line per case"},
        {"--json", "FILE", OptionValue::file,
         "also write the run as one JSON document to FILE;\n"
         "-: standard output, instead of a line per case"},
        {"--format",
         "F",
         OptionValue::choice,
         "text (default): a line per case and a summary;\n"
         "nagios: one plugin line and the plugin's exit code",
         0,
         0,
         {"text", "nagios"}},
        {"--jobs", "N", OptionValue::count, "run up to N independent cases at a time (default 1)",
         1, maxJobs},
        {"--fail-fast", "", OptionValue::none,
         "skip the remaining cases after the first that\n"
         "does not pass"},
        {"--filter", "TEXT", OptionValue::text, "only the cases whose name holds TEXT"},
        {"--deadline", "S", OptionValue::count,
         "end the whole run after S seconds: the call under way\n"
         "ends (its case an error) and the cases left are reported\n"
         "as not run. --max-time still limits each call: a call\n"
         "ends at whichever limit comes first",
         1, maxDeadlineSeconds},
        {"--compare", "LEFT RIGHT", OptionValue::pair,
         "run each case on the services LEFT and RIGHT (profiles or\n"
         "URLs): its expectations are judged on LEFT, and it fails where\n"
         "RIGHT answers otherwise (compared as records, as diff does)"},
    };
    row.notes =
        "Every suite file and every data file is read and checked before anything is called.\n"
        "Exit 0 when every case passed, 1 when a case failed, could not complete or was\n"
        "not run (the deadline passed), 2 when a suite, a data file, an option or a setting\n"
        "is wrong (nothing was called).\n"
        "With --format nagios: 0 OK, 1 WARNING (a case slower than its warn-ms),\n"
        "2 CRITICAL (a case did not pass, or the deadline passed), 3 UNKNOWN (a suite,\n"
        "data file, option or setting is wrong).\n"
        "Reports list the cases in the suites' order whatever --jobs.\n";
    row.run = [](const ParsedArguments& parsed, const CommandContext& context) {
        return RunCommand(context.out, context.err, parsed.text("--format") == "nagios")
            .run(parsed);
    };
    // There is no ParsedArguments to ask here, so the format is read from the raw arguments; a
    // monitor then still gets its one line.
    row.refuse = [](const std::string& message, const QStringList& arguments,
                    const CommandContext& context) {
        return RunCommand(context.out, context.err, asksForNagios(arguments))
            .wrong(message + "\nRun 'dataquery-client run --help' for the options.");
    };
    return row;
}

int runRunCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("run"), arguments, {stdin, out, err});
}

}  // namespace shell
