#include "shell/cli/console_modes.h"

#include <optional>

#include "shell/app/command_line.h"
#include "shell/app/console_presenter.h"
#include "shell/app/error_text.h"
#include "shell/app/keyring.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_session.h"
#include "shell/app/service_test_action.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/call_command.h"
#include "shell/cli/clone_command.h"
#include "shell/cli/console_output.h"
#include "shell/cli/diff_command.h"
#include "shell/cli/profile_command.h"
#include "shell/cli/run_command.h"
#include "shell/cli/secret_command.h"

namespace shell {

int reportBadOptions(std::FILE* err, const CommandLineError& error, const QString& usage) {
    writeText(err, QStringLiteral("dataquery-client: %1\n\n").arg(QString::fromUtf8(error.what())) +
                       usage);
    return 2;
}

int runConsole(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    if (isCallCommand(arguments)) return runCallCommand(arguments.mid(1), out, err);
    if (isRunCommand(arguments)) return runRunCommand(arguments.mid(1), out, err);
    if (isCloneCommand(arguments)) return runCloneCommand(arguments.mid(1), out, err);
    if (isDiffCommand(arguments)) return runDiffCommand(arguments.mid(1), out, err);
    if (isProfileCommand(arguments)) {
        return runProfileCommand(arguments.mid(1), SettingsFile::defaultPath(), *systemKeyring(),
                                 out, err);
    }
    if (isSecretCommand(arguments)) {
        return runSecretCommand(arguments.mid(1), SettingsFile::defaultPath(), *systemKeyring(),
                                stdin, out, err);
    }
    if (isExploreCommand(arguments)) {
        // Only its help comes here; the explorer itself is a window.
        try {
            if (parseExploreCommandLine(arguments.mid(1)).help) {
                writeText(out, exploreUsageText());
                return 0;
            }
        } catch (const CommandLineError& error) {
            return reportBadOptions(err, error, exploreUsageText());
        }
    }
    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(arguments);
    } catch (const CommandLineError& error) {
        return reportBadOptions(err, error, usageText());
    }
    if (commandLine.help) {
        writeText(out, usageText());
        return 0;
    }
    if (commandLine.version) {
        writeText(out, QStringLiteral("dataquery-client " DQ_VERSION "\n"));
        return 0;
    }
    ConsolePresenter presenter(out, err);
    std::optional<ServiceSession> session;
    try {
        session.emplace(programSettings(commandLine.settings));
        runServiceTest(*session, presenter);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isSilentAbort(error)) {
            // A setting that cannot be read names the setting, never a secret.
            presenter.showError(session ? QString::fromStdString(session->errorText(error))
                                        : errorBoxText(error));
            if (const auto hint = connectionHint(error))
                writeText(err, QString::fromStdString(*hint + "\n"));
        }
        return 1;
    }
    return 0;
}

}  // namespace shell
