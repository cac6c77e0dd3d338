#include "shell/cli/clone_command.h"

#include <unistd.h>

#include <csignal>

#include "shell/app/browser_clone.h"
#include "shell/app/command_line.h"
#include "shell/app/error_text.h"
#include "shell/app/result_table.h"
#include "shell/app/service_session.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/console_output.h"
#include "shell/cli/interrupt_guard.h"

namespace shell {

namespace {

struct CloneArguments {
    bool help = false;
    std::vector<std::string> browsers;
    std::string file;
    std::optional<std::int64_t> maxRows;
    SettingsValues settings;
};

CloneArguments parseCloneArguments(const QStringList& arguments) {
    CloneArguments result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            result.browsers.push_back(checkedArgument("BROWSER", arguments[i].toStdString()));
            continue;
        }
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            result.help = option.flag();
        } else if (name == QStringLiteral("--to")) {
            result.file = option.value();
            if (result.file.empty()) throw CommandLineError("--to needs a file name");
        } else if (name == QStringLiteral("--max-rows")) {
            result.maxRows = countArgument("--max-rows", option.value());
        } else if (!takeSettingsOption(option, result.settings)) {
            throw CommandLineError("unknown argument " + name.toStdString());
        }
    }
    if (result.help) return result;
    if (result.browsers.empty()) throw CommandLineError("clone needs at least one BROWSER");
    if (result.file.empty()) throw CommandLineError("clone needs --to FILE.db");
    return result;
}

// "KTRVItemBrowser: 1200 of 3000 rows", rewritten in place on a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* stream) : stream_(stream), shown_(isatty(fileno(stream))) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { end(); }

    void show(const std::string& browser, std::int64_t rows, std::optional<std::int32_t> total) {
        if (!shown_) return;
        std::string line = "\r" + escapeControls(browser) + ": " + std::to_string(rows) +
                           (total ? " of " + std::to_string(*total) : std::string()) + " rows";
        const std::size_t width = line.size();
        if (width < width_) line.append(width_ - width, ' ');
        width_ = width;
        writeText(stream_, line);
        pending_ = true;
    }
    void end() {
        if (pending_) writeText(stream_, std::string("\n"));
        pending_ = false;
    }

private:
    std::FILE* stream_;
    bool shown_;
    bool pending_ = false;
    std::size_t width_ = 0;
};

int badArguments(std::FILE* err, const std::string& message) {
    writeText(err, "dataquery-client clone: " + message +
                       "\nRun 'dataquery-client clone --help' for the options.\n");
    return 2;
}

}  // namespace

bool isCloneCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("clone");
}

int runCloneCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    CloneArguments clone;
    try {
        clone = parseCloneArguments(arguments);
    } catch (const CommandLineError& error) {
        return badArguments(err, error.what());
    }
    if (clone.help) {
        writeText(out, cloneUsageText());
        return 0;
    }
    ProgramSettings settings;
    try {
        settings = programSettings(clone.settings);
    } catch (const SettingsError& error) {
        writeText(err, withFullStop(QString::fromUtf8(error.what())).toStdString() + "\n");
        return 1;
    }

    const InterruptGuard interrupt;
    ServiceSession side(std::move(settings), {"the service", &interrupt.flag(), {}});
    ProgressLine progress(err);
    CloneOptions options;
    options.browsers = clone.browsers;
    options.file = clone.file;
    options.maxRows = clone.maxRows;
    options.cancelled = &interrupt.flag();
    options.progress = [&](const std::string& browser, std::int64_t rows,
                           std::optional<std::int32_t> total) {
        progress.show(browser, rows, total);
    };
    try {
        const std::vector<ClonedBrowser> cloned = cloneBrowsers(side, options);
        progress.end();
        for (const ClonedBrowser& browser : cloned) {
            writeText(out, escapeControls("Cloned " + browser.browserName + " (query " +
                                          browser.queryName + "): " + std::to_string(browser.rows) +
                                          " rows") +
                               "\n");
        }
        writeText(out, "Serve them with: dataquery-mock --data " + clone.file + "\n");
    } catch (...) {
        progress.end();
        const std::exception_ptr error = std::current_exception();
        const std::string unchanged = clone.file + " is as it was.\n";
        if (interrupt.flag().load() || isSilentAbort(error)) {
            writeText(err, "dataquery-client clone: interrupted; " + unchanged);
        } else {
            writeText(err, "dataquery-client clone: " + escapeControls(side.errorText(error)) +
                               "\nNothing was written: " + unchanged);
        }
        return 1;
    }
    return 0;
}

QString cloneUsageText() {
    QString text = QStringLiteral(
        "Usage: dataquery-client clone BROWSER... --to FILE.db [--max-rows N] [options]\n"
        "\n"
        "Reads each browser's description, then pages through its query from the first\n"
        "row to the last, and writes them into FILE.db in the schema the mock reads:\n"
        "'dataquery-mock --data FILE.db' then serves those browsers. A browser already in\n"
        "the file is replaced, the others are kept. Everything is written at once at the\n"
        "end: a clone that fails or is interrupted leaves the file as it was. The settings\n"
        "(profile, credentials, proxy, TLS) apply as to any call; none goes into the file.\n"
        "\n");
    text += optionHelpLine("--to", "FILE.db", "the database to write (created when missing)");
    text += optionHelpLine("--max-rows", "N", "at most N rows of each browser");
    text += settingsOptionsHelp();
    text += optionHelpLine("--help", {}, "show this text");
    text += QStringLiteral(
        "\nExit 0 when every browser was written, 1 when the clone failed or was\n"
        "interrupted (the file is unchanged), 2 for bad arguments.\n");
    return text;
}

std::vector<OptionDescription> cloneOptionDescriptions() {
    std::vector<OptionDescription> options{{"--to", "FILE"}, {"--max-rows", "N"}, {"--help", ""}};
    for (OptionDescription& option : settingsOptionDescriptions()) options.push_back(option);
    return options;
}

}  // namespace shell
