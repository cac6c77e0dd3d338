// The program's own command line (the service test: --check, --help, --version) and the
// explore command, which opens a window: their rows.
#include <optional>

#include "shell/app/console_presenter.h"
#include "shell/app/error_text.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_session.h"
#include "shell/app/service_test_action.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/command_table.h"
#include "shell/cli/console_output.h"

namespace shell {

namespace {

// Answers --version before programSettings is called, so the version can be shown even when the
// settings are unusable. Otherwise it runs the service test once and returns 0, or 1 when anything
// is thrown. Exit code 2 does not arise here: runCommand refuses bad options before calling this.
int runCheck(const ParsedArguments& arguments, const CommandContext& context) {
    if (arguments.has("--version")) {
        writeText(context.out, std::string("dataquery-client " DQ_VERSION "\n"));
        return 0;
    }
    ConsolePresenter presenter(context.out, context.err);
    // Declared outside the try and filled only once the settings are resolved. In the handler an
    // empty session means that the settings failed, so the general error text is used, as there is
    // no session to word it.
    std::optional<ServiceSession> session;
    try {
        session.emplace(programSettings(arguments.settings));
        runServiceTest(*session, presenter);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A silent abort prints nothing, but the exit code is still 1.
        if (!isSilentAbort(error)) {
            // A setting that cannot be read names the setting, never a secret.
            presenter.showError(session ? QString::fromStdString(session->errorText(error))
                                        : errorBoxText(error));
            if (const auto hint = connectionHint(error)) writeText(context.err, *hint + "\n");
            if (session) {
                if (const auto hint = missingPasswordHint(error, session->settings())) {
                    writeText(context.err, *hint + "\n");
                }
            }
        }
        return 1;
    }
    return 0;
}

}  // namespace

// The name stays empty on purpose: findCommand passes over a nameless row, and commandNamedBy
// returns this one when the arguments are empty or start with an option.
CommandRow programRow() {
    CommandRow row;
    row.usage = {"[--check] [options]", "COMMAND [options]"};
    row.description =
        "Tests the DataQueryService: calls its test operation, then its first operation.\n"
        "Without --check a window opens with a button that runs the test.\n";
    row.options = {
        {"--check", "", OptionValue::none,
         "run the test once without a window; outcome messages go to\n"
         "stdout, an error to stderr; exit 0 done, 1 error, 2 bad options"},
        {"--version", "", OptionValue::none, "show the version"},
    };
    row.notes =
        "Settings not given here are read from the environment, then from the chosen\n"
        "profile, then from $XDG_CONFIG_HOME/dataquery-client/settings.ini; the\n"
        "password is never stored there, only in the system keyring when asked to.\n";
    row.run = runCheck;
    return row;
}

// With no run function set, runCommand prints the usage text and returns 0. wantsConsole then has
// to parse the arguments to choose, and takes the console only for help or for a line the parser
// refuses.
CommandRow exploreRow() {
    CommandRow row;
    row.name = "explore";
    row.usage = {"explore [options]"};
    row.summary = "open the Query Explorer, a window to call any operation";
    row.description =
        "Opens the Query Explorer: call any operation from a form, page through the rows,\n"
        "see the request and the response as they travelled.\n";
    // No run: the explorer is a window (program_modes.h); only its help is told here.
    return row;
}

}  // namespace shell
