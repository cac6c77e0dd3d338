/*
 * Copies browsers from a service into a database file. runClone checks the arguments, resolves the
 * settings, opens a session and hands cloneBrowsers its options together with a progress callback.
 * The session and the clone watch the same interrupt flag, so one interrupt reaches both. Progress
 * and errors go to the context's err and the results to its out. The progress line must be ended
 * before other text is written, or that text would run on behind it.
 */
#include "shell/cli/clone_command.h"

#include <unistd.h>

#include <csignal>
#include <limits>

#include "shell/app/browser_clone.h"
#include "shell/app/error_text.h"
#include "shell/app/result_table.h"
#include "shell/app/service_session.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/cli/interrupt_guard.h"
#include "shell/cli/usage_text.h"

namespace shell {

namespace {

// "KTRVItemBrowser: 1200 of 3000 rows", rewritten in place on a terminal.
class ProgressLine {
public:
    // Shows nothing unless the stream is a terminal, so a log or a pipe gets no carriage returns.
    explicit ProgressLine(std::FILE* stream) : stream_(stream), shown_(isatty(fileno(stream))) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Closes a line still open when the scope is left; after an explicit end() it writes nothing,
    // because pending_ is already cleared.
    ~ProgressLine() { end(); }

    void show(const std::string& browser, std::int64_t rows, std::optional<std::int32_t> total) {
        if (!shown_) return;
        // The carriage return moves back to the start of the line, so each text overwrites the one
        // before.
        std::string line = "\r" + escapeControls(browser) + ": " + std::to_string(rows) +
                           (total ? " of " + std::to_string(*total) : std::string()) + " rows";
        const std::size_t width = line.size();
        // A shorter text is padded with blanks to the previous width, or the tail of the old one
        // would stay visible: after 40 characters a text of 35 gets 5 blanks. The width kept for
        // the next round is the one before padding.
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

struct CloneArguments {
    std::vector<std::string> browsers;
    std::string file;
    std::optional<std::int64_t> maxRows;
};

// Two separate try blocks keep the early failures apart: a bad argument gets the usage text and
// exit code 2, settings that cannot be read get only their message and 1. Both return before a
// session is made.
int runClone(const ParsedArguments& parsed, const CommandContext& context) {
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    CloneArguments clone;
    try {
        if (parsed.operands.empty()) throw CommandLineError("clone needs at least one BROWSER");
        for (const std::string& browser : parsed.operands) {
            clone.browsers.push_back(checkedArgument("BROWSER", browser));
        }
        // A missing --to becomes an empty name here, so one test refuses both a missing and an
        // empty file name.
        clone.file = parsed.text("--to").value_or("");
        if (clone.file.empty()) throw CommandLineError("clone needs --to FILE.db");
        clone.maxRows = parsed.count("--max-rows");
    } catch (const CommandLineError& error) {
        writeText(err, badUsageText(*findCommand("clone"), error.what()));
        return 2;
    }
    ProgramSettings settings;
    try {
        settings = programSettings(parsed.settings);
    } catch (const SettingsError& error) {
        writeText(err, withFullStop(QString::fromUtf8(error.what())).toStdString() + "\n");
        return 1;
    }

    // Must be declared before the session and the options, which hold pointers to its flag: locals
    // are destroyed in reverse order, so the flag outlives its users.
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
            // The names may hold control characters that must not reach a terminal. The line break
            // is added outside the call, so it is not subject to the escaping.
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
        // The flag is checked as well as the exception, because an interrupt may surface as some
        // other error. In both cases the user reads that the clone was interrupted and sees no
        // error text.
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

}  // namespace

CommandRow cloneRow() {
    CommandRow row;
    row.name = "clone";
    row.usage = {"clone BROWSER... --to FILE.db [--max-rows N] [options]"};
    row.summary = "write browsers into a database the mock serves";
    row.description =
        "Reads each browser's description, then pages through its query from the first\n"
        "row to the last, and writes them into FILE.db in the schema the mock reads:\n"
        "'dataquery-mock --data FILE.db' then serves those browsers. A browser already in\n"
        "the file is replaced, the others are kept. Everything is written at once at the\n"
        "end: a clone that fails or is interrupted leaves the file as it was. The settings\n"
        "(profile, credentials, proxy, TLS) apply as to any call; none goes into the file.\n";
    // The parser sets no practical limit on the number of browsers. A row can state only an upper
    // bound, so runClone itself refuses a line without any.
    row.mostOperands = std::numeric_limits<std::size_t>::max();
    row.options = {
        {"--to", "FILE.db", OptionValue::file, "the database to write (created when missing)"},
        {"--max-rows", "N", OptionValue::count, "at most N rows of each browser"},
    };
    row.notes =
        "Exit 0 when every browser was written, 1 when the clone failed or was\n"
        "interrupted (the file is unchanged), 2 for bad arguments.\n";
    row.run = runClone;
    return row;
}

// Relies on cloneRow() being listed in commandTable(), since findCommand returns null for a name
// it does not find. The settings file and the keyring keep their defaults.
int runCloneCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("clone"), arguments, {stdin, out, err});
}

}  // namespace shell
