#include "shell/program_modes.h"

#include <cstdio>

#include "shell/app/display_check.h"
#include "shell/app/error_text.h"
#include "shell/app/settings_owner.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/command_table.h"
#include "shell/cli/usage_text.h"
#include "shell/desktop/application.h"
#include "shell/explorer/explorer_window.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_dialog.h"

namespace shell {

namespace {

// The Query Explorer as the program's only window; File > Settings... edits the settings
// as the main window does.
int runExplorer(Application& app, ProgramSettings settings, SettingsSources sources) {
    const QString settingsFile = SettingsFile::defaultPath();
    SettingsOwner owner(std::move(settings));
    owner.setSources(std::move(sources));
    ExplorerWindow explorer(owner, settingsFile);
    QObject::connect(&explorer, &ExplorerWindow::settingsRequested, &explorer,
                     [&] { editSettings(owner, app.presenter(), settingsFile, &explorer); });
    explorer.show();
    return app.exec();
}

}  // namespace

int runDesktop(int& argc, char** argv) {
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    // Qt would abort in its platform plugin, with a message of its own.
    if (const auto problem = missingDisplayProblem(given)) {
        std::fputs(QStringLiteral("dataquery-client: %1\n").arg(*problem).toUtf8().constData(),
                   stderr);
        return 2;
    }
    Application app(argc, argv);
    // The application has taken its own options (-platform and the like) out by now.
    const QStringList arguments = app.arguments().mid(1);
    const CommandRow* command = commandNamedBy(arguments);
    // wantsConsole() has sent every other command to the console.
    const bool explore = command != nullptr && command->name == "explore";
    if (command == nullptr) command = &programCommand();
    ParsedArguments parsed;
    try {
        parsed = parseArguments(*command, explore ? arguments.mid(1) : arguments);
    } catch (const CommandLineError& error) {
        std::fputs(badUsageText(*command, error.what()).toUtf8().constData(), stderr);
        return 2;
    }
    const SettingsValues& fromCommandLine = parsed.settings;
    ProgramSettings settings;
    SettingsSources sources = programSources(fromCommandLine);
    try {
        settings = programSettings(fromCommandLine);
    } catch (const SettingsError& error) {
        // The window cannot start with a setting it cannot use; the box says which.
        app.presenter().showError(withFullStop(QString::fromUtf8(error.what())));
        return 1;
    }
    if (explore) return runExplorer(app, std::move(settings), std::move(sources));
    MainWindow window(settings.service, app.presenter(), SettingsFile::defaultPath());
    window.settingsOwner().setSources(std::move(sources));
    window.settingsOwner().change(std::move(settings));
    window.show();
    return app.exec();
}

}  // namespace shell
