#include "shell/cli/call_command.h"

#include "shell/app/command_line.h"
#include "shell/app/error_text.h"
#include "shell/app/params_json.h"
#include "shell/app/result_json.h"
#include "shell/app/result_table.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_session.h"
#include "shell/app/settings_sources.h"
#include "shell/app/trace_printer.h"
#include "shell/cli/call_arguments.h"
#include "shell/cli/console_output.h"

namespace shell {

namespace {

int badArguments(std::FILE* err, const std::string& message) {
    writeText(err, "dataquery-client call: " + message +
                       "\nRun 'dataquery-client call --help' for the operations and options.\n");
    return 2;
}

}  // namespace

int runCallCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    CallArguments call;
    dataquery::DataQueryParams params;
    try {
        call = parseCallArguments(arguments);
        if (call.help) {
            writeText(out, callUsageText().toStdString());
            return 0;
        }
        params = callParams(call);
    } catch (const std::runtime_error& error) {  // CommandLineError, ParamsJsonError
        return badArguments(err, error.what());
    }

    // Settings from the environment or the settings file: an error, not a usage problem.
    ProgramSettings program;
    try {
        program = programSettings(call.settings);
    } catch (const SettingsError& error) {
        writeText(err, withFullStop(QString::fromUtf8(error.what())).toStdString() + "\n");
        return 1;
    }
    const ServiceTestSettings& settings = program.service;
    completeCall(call, settings.browserName);

    ServiceSession session(program);
    if (call.trace) session.capture({}, tracePrinter(err, session.redactor()));
    try {
        const std::shared_ptr<soap::Remotable> result = session.call(call.call, params);
        session.finishCapture();
        const TextSink toOut = [out](std::string_view piece) {
            std::fwrite(piece.data(), 1, piece.size(), out);
        };
        if (call.json) {
            writeJson(result.get(), toOut);
        } else {
            writeReadableResult(result.get(), toOut);
        }
        std::fflush(out);
    } catch (...) {
        session.finishCapture();
        const std::exception_ptr error = std::current_exception();
        if (!isSilentAbort(error)) {
            writeText(err, session.errorText(error) + "\n");
            if (const auto hint = connectionHint(error)) writeText(err, *hint + "\n");
        }
        return 1;
    }
    return 0;
}

}  // namespace shell
