#include "shell/cli/run_command.h"

#include <unistd.h>
#include <optional>

#include "shell/app/command_line.h"
#include "shell/app/service_side.h"
#include "shell/app/settings_sources.h"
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

struct RunRequest {
    std::vector<std::string> suites;
    std::optional<std::string> junit;
    std::optional<std::string> json;
    bool nagios = false;
    RunOptions options;
    bool help = false;
    SettingsValues settings;
    std::optional<std::pair<std::string, std::string>> compare;  // LEFT, RIGHT
};

RunRequest parseRunArguments(const QStringList& arguments) {
    RunRequest request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')) || arguments[i] == QStringLiteral("-")) {
            request.suites.push_back(arguments[i].toStdString());
            continue;
        }
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            request.help = option.flag();
        } else if (name == QStringLiteral("--junit")) {
            request.junit = option.value();
        } else if (name == QStringLiteral("--json")) {
            request.json = option.value();
        } else if (name == QStringLiteral("--format")) {
            const std::string format = option.value();
            if (format != "text" && format != "nagios") {
                throw CommandLineError("--format is text or nagios, not '" + format + "'");
            }
            request.nagios = format == "nagios";
        } else if (name == QStringLiteral("--jobs")) {
            const std::string jobs = option.value();
            bool ok = false;
            const int count = QString::fromStdString(jobs).toInt(&ok);
            if (!ok || count < 1 || count > maxJobs) {
                throw CommandLineError("--jobs takes 1 to " + std::to_string(maxJobs) + ", not '" +
                                       jobs + "'");
            }
            request.options.jobs = count;
        } else if (name == QStringLiteral("--fail-fast")) {
            request.options.failFast = option.flag();
        } else if (name == QStringLiteral("--filter")) {
            request.options.filter = option.value();
        } else if (name == QStringLiteral("--compare")) {
            const std::string left = option.value();
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-'))) {
                throw CommandLineError("--compare needs LEFT and RIGHT (profiles or URLs)");
            }
            request.compare.emplace(left, arguments[++i].toStdString());
        } else if (!takeSettingsOption(option, request.settings)) {
            throw CommandLineError("unknown argument " + name.toStdString());
        }
    }
    if (!request.help && request.suites.empty()) throw CommandLineError("run needs a suite file");
    return request;
}

// Feeds every report the run asked for, and remembers the first case with a problem for
// the Nagios line.
class RunReports : public RunListener {
public:
    RunReports(const std::vector<Suite>& suites, std::optional<ConsoleReport> console, bool junit,
               bool json)
        : console_(console) {
        if (junit) junit_.emplace(suites);
        if (json) json_.emplace(suites);
    }

    void caseStarted(const std::string&, const std::string& name) override {
        if (console_) console_->caseStarted(name);
    }
    void caseEnded(const CaseReport& report) override {
        if (console_) console_->caseEnded(report);
        if (junit_) junit_->add(report);
        if (json_) json_->add(report);
        if (report.verdict != Verdict::passed && firstProblem_.empty()) {
            firstProblem_ = report.name + ": " + reportMessage(report);
        }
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
    RunCommand(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    int run(const QStringList& arguments) {
        // Known before parsing, so that even bad options are told as the plugin's line.
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == QStringLiteral("--format=nagios") ||
                (arguments[i] == QStringLiteral("--format") && i + 1 < arguments.size() &&
                 arguments[i + 1] == QStringLiteral("nagios"))) {
                nagios_ = true;
            }
        }
        RunRequest request;
        try {
            request = parseRunArguments(arguments);
        } catch (const CommandLineError& error) {
            return wrong(std::string(error.what()) +
                         "\nRun 'dataquery-client run --help' for the options.");
        }
        nagios_ = request.nagios;
        if (request.help) {
            writeText(out_, runUsageText());
            return 0;
        }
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
                settings = resolveSideSettings(left, request.settings);
                request.options.compareWith = RunOptions::CompareWith{
                    sideLabel(right), resolveSideSettings(right, request.settings)};
            } else {
                settings = programSettings(request.settings);
            }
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
            console.emplace(out_, isatty(fileno(err_)) != 0 ? err_ : nullptr);
        }
        RunReports reports(suites, console, junitFile.has_value(), jsonFile.has_value());
        const RunTotals totals = runSuites(suites, settings, request.options, reports);
        if (reports.console()) reports.console()->summary(totals);

        bool written = true;
        try {
            if (junitFile) {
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
            if (!written) {
                writeText(out_, nagiosUnknownLine("the report could not be written"));
                return static_cast<int>(NagiosState::unknown);
            }
            writeText(out_, nagiosLine(totals, reports.firstProblem()));
            return static_cast<int>(nagiosState(totals));
        }
        return totals.allPassed() && totals.skipped == 0 && written ? 0 : 1;
    }

private:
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

    int wrong(const std::string& message) {
        if (nagios_) {
            writeText(out_, nagiosUnknownLine(message));
            return static_cast<int>(NagiosState::unknown);
        }
        writeText(err_, "dataquery-client run: " + message + "\n");
        return 2;
    }

    std::FILE* out_;
    std::FILE* err_;
    bool nagios_ = false;
};

}  // namespace

bool isRunCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("run");
}

int runRunCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return RunCommand(out, err).run(arguments);
}

std::vector<OptionDescription> runOptionDescriptions() {
    std::vector<OptionDescription> options{
        {"--junit", "FILE"}, {"--json", "FILE"},   {"--format", "F"},     {"--jobs", "N"},
        {"--fail-fast", ""}, {"--filter", "TEXT"}, {"--compare", "SIDE"}, {"--help", ""}};
    for (OptionDescription& option : settingsOptionDescriptions()) options.push_back(option);
    return options;
}

QString runUsageText() {
    QString text = QStringLiteral(
        "Usage: dataquery-client run SUITE... [options]\n"
        "\n"
        "Runs the cases of suite files (YAML) against the service and says which passed.\n"
        "Credentials come from the settings, the profile, the keyring or the environment,\n"
        "never from a suite file.\n"
        "\n");
    text += optionHelpLine("--junit", "FILE",
                           "also write a JUnit XML report to FILE; -: standard\n"
                           "output, instead of a line per case");
    text += optionHelpLine("--json", "FILE",
                           "also write the run as one JSON document to FILE;\n"
                           "-: standard output, instead of a line per case");
    text += optionHelpLine("--format", "F",
                           "text (default): a line per case and a summary;\n"
                           "nagios: one plugin line and the plugin's exit code");
    text += optionHelpLine("--jobs", "N", "run up to N independent cases at a time (default 1)");
    text += optionHelpLine("--fail-fast", {},
                           "skip the remaining cases after the first that\n"
                           "does not pass");
    text += optionHelpLine("--filter", "TEXT", "only the cases whose name holds TEXT");
    text += optionHelpLine("--compare", "L R",
                           "run each case on the services L and R (profiles or URLs):\n"
                           "its expectations are judged on L, and it fails where R\n"
                           "answers otherwise (compared as records, as diff does)");
    text += settingsOptionsHelp();
    text += optionHelpLine("--help", {}, "show this text");
    text += QStringLiteral(
        "\nExit 0 when every case passed, 1 when a case failed, could not complete or was\n"
        "not run, 2 when a suite, an option or a setting is wrong (nothing was called).\n"
        "With --format nagios: 0 OK, 1 WARNING (a case slower than its warn-ms),\n"
        "2 CRITICAL (a case did not pass), 3 UNKNOWN (a suite, option or setting is wrong).\n");
    return text;
}

}  // namespace shell
