#include "shell/program_modes.h"

#include "shell/app/application.h"
#include "shell/app/command_line.h"
#include "shell/app/console_presenter.h"
#include "shell/app/display_check.h"
#include "shell/app/error_text.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_test_action.h"
#include "shell/cli/call_command.h"
#include "shell/explorer/explorer_window.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_dialog.h"

namespace shell {

namespace {
void writeText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int badOptions(std::FILE* err, const CommandLineError& error, const QString& usage) {
    writeText(err, QStringLiteral("dataquery-client: %1\n\n").arg(QString::fromUtf8(error.what())) +
                       usage);
    return 2;
}

// The Query Explorer as the program's only window; File > Settings... edits the settings
// as the main window does.
int runExplorer(Application& app, const ProgramSettings& settings) {
    const QString settingsFile = defaultSettingsFilePath();
    ExplorerWindow explorer(settings, settingsFile);
    QObject::connect(&explorer, &ExplorerWindow::settingsRequested, &explorer, [&] {
        ProgramSettings edited = explorer.settings();
        if (editProgramSettings(edited, app.presenter(), settingsFile, &explorer)) {
            explorer.setSettings(std::move(edited));
        }
    });
    explorer.show();
    return app.exec();
}

}  // namespace

int runConsole(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    if (isCallCommand(arguments)) return runCallCommand(arguments.mid(1), out, err);
    if (isExploreCommand(arguments)) {
        // Only its help comes here; the explorer itself is a window.
        try {
            if (parseExploreCommandLine(arguments.mid(1)).help) {
                writeText(out, exploreUsageText());
                return 0;
            }
        } catch (const CommandLineError& error) {
            return badOptions(err, error, exploreUsageText());
        }
    }
    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(arguments);
    } catch (const CommandLineError& error) {
        return badOptions(err, error, usageText());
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
    try {
        const ProgramSettings settings = resolveProgramSettings(commandLine.settings);
        runServiceTest(settings.service, presenter, settings.connection);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isSilentAbort(error)) {
            presenter.showError(errorBoxText(error));
            if (const auto hint = connectionHint(error))
                writeText(err, QString::fromStdString(*hint + "\n"));
        }
        return 1;
    }
    return 0;
}

int runDesktop(int& argc, char** argv) {
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    // Qt would abort in its platform plugin, with a message of its own.
    if (const auto problem = missingDisplayProblem(given)) {
        writeText(stderr, QStringLiteral("dataquery-client: %1\n").arg(*problem));
        return 2;
    }
    Application app(argc, argv);
    // The application has taken its own options (-platform and the like) out by now.
    const QStringList arguments = app.arguments().mid(1);
    const bool explore = isExploreCommand(arguments);
    CommandLine commandLine;
    try {
        commandLine =
            explore ? parseExploreCommandLine(arguments.mid(1)) : parseCommandLine(arguments);
    } catch (const CommandLineError& error) {
        return badOptions(stderr, error, explore ? exploreUsageText() : usageText());
    }
    ProgramSettings settings;
    try {
        settings = resolveProgramSettings(commandLine.settings);
    } catch (const SettingsError& error) {
        // The window cannot start with a setting it cannot use; the box says which.
        app.presenter().showError(withFullStop(QString::fromUtf8(error.what())));
        return 1;
    }
    if (explore) return runExplorer(app, settings);
    MainWindow window(std::move(settings.service), app.presenter(), defaultSettingsFilePath());
    window.setConnectionSettings(settings.connection);
    window.show();
    return app.exec();
}

}  // namespace shell
