#include "shell/program_modes.h"

#include "shell/app/application.h"
#include "shell/app/command_line.h"
#include "shell/app/console_presenter.h"
#include "shell/app/error_text.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_test_action.h"
#include "shell/cli/call_command.h"
#include "shell/window/main_window.h"

namespace shell {

namespace {
void writeText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int badOptions(std::FILE* err, const CommandLineError& error) {
    writeText(err, QStringLiteral("dataquery-client: %1\n\n").arg(QString::fromUtf8(error.what())) +
                       usageText());
    return 2;
}

}  // namespace

int runConsole(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    if (isCallCommand(arguments)) return runCallCommand(arguments.mid(1), out, err);
    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(arguments);
    } catch (const CommandLineError& error) {
        return badOptions(err, error);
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
    Application app(argc, argv);
    CommandLine commandLine;
    try {
        // The application has taken its own options (-platform and the like) out by now.
        commandLine = parseCommandLine(app.arguments().mid(1));
    } catch (const CommandLineError& error) {
        return badOptions(stderr, error);
    }
    ProgramSettings settings;
    try {
        settings = resolveProgramSettings(commandLine.settings);
    } catch (const SettingsError& error) {
        // The window cannot start with a setting it cannot use; the box says which.
        app.presenter().showError(withFullStop(QString::fromUtf8(error.what())));
        return 1;
    }
    MainWindow window(std::move(settings.service), app.presenter(), defaultSettingsFilePath());
    window.setConnectionSettings(std::move(settings.connection));
    window.show();
    return app.exec();
}

}  // namespace shell
