/*
 * Carries out the call command from parsed arguments to exit code, and describes it as a row of
 * the command table. callRow gives the options, operand words and help and names runCall as the
 * handler; the two entry points look the command up and pass its row to the shared parser or
 * runner. runCall builds the request and the record, loads the settings, makes the call through a
 * session and then writes the table, the JSON report or both. Where a failure happens decides the
 * exit code: building the request counts as bad arguments, later stages as errors.
 */
#include "shell/cli/call_command.h"

#include "dataquery/result_status.h"
#include "shell/app/call_outcome.h"
#include "shell/app/error_text.h"
#include "shell/app/json_output.h"
#include "shell/app/params_json.h"
#include "shell/app/report_file.h"
#include "shell/app/report_text.h"
#include "shell/app/result_json.h"
#include "shell/app/result_table.h"
#include "shell/app/service_connection.h"
#include "shell/app/service_session.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/call_options.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/cli/usage_text.h"
#include "soap/errors.h"

namespace shell {

namespace {

// callRow's notes spell out these three numbers for the user, so the two must change together.
constexpr int exitReturned = 0;
constexpr int exitFailed = 1;
constexpr int exitBadArguments = 2;

CallArguments callArgumentsOf(const ParsedArguments& parsed) {
    // A missing operand goes on as nullopt, so that case is left to operationNamed.
    const dataquery::Operation operation = operationNamed(
        parsed.operands.empty() ? std::nullopt : std::optional(parsed.operands.front()));
    CallArguments call;
    // Assigns just the CallRequest part; the fields that CallArguments adds are filled in below.
    static_cast<CallRequest&>(call) = callFromOptions(operation, parsed);
    call.json = parsed.text("--json");
    call.trace = parsed.has("--trace");
    call.failUnsuccessful = parsed.has("--fail-unsuccessful");
    call.settings = parsed.settings;
    return call;
}

// For problems found after the parse, while the request or its record is built.
int refuse(const std::string& message, const CommandContext& context) {
    writeText(context.err, badUsageText(*findCommand("call"), message));
    return exitBadArguments;
}

int runCall(const ParsedArguments& parsed, const CommandContext& context) {
    CallArguments call;
    dataquery::DataQueryParams params;
    try {
        call = callArgumentsOf(parsed);
        // Built before the settings are loaded and the session exists, so a bad record ends with
        // exit 2 and nothing sent.
        params = call.paramsRecord();
    } catch (const std::runtime_error& error) {  // CommandLineError, ParamsJsonError
        return refuse(error.what(), context);
    }

    // Settings from the environment or the settings file: an error, not a usage problem.
    ProgramSettings program;
    // Stays empty without --json. It is set up before the call, so a report that raises here stops
    // the command before the service is asked.
    std::optional<ReportFile> json;
    try {
        program = programSettings(call.settings);
        if (call.json) json.emplace(*call.json, context.out);
    } catch (const std::runtime_error& error) {  // SettingsError, a report file
        writeText(context.err, withFullStop(QString::fromUtf8(error.what())).toStdString() + "\n");
        return exitFailed;
    }
    // Needs the loaded settings, and must come before the session sends the call.
    call.complete(program.service.browserName);

    ServiceSession session(program);
    if (call.trace) session.traceTo(context.err);
    std::shared_ptr<soap::Remotable> result;
    try {
        result = session.call(call.call, params);
        // Each way out of the call, by return, fault or other error, does this before it writes
        // any result or message.
        session.finishCapture();
    } catch (const soap::SoapFault& fault) {
        session.finishCapture();
        // The fault's code says what kind of failure it is (an authentication, the server's
        // own); the report names it beside the text.
        const FaultOutcome shown{session.redacted(fault.faultCode), session.redacted(fault.what()),
                                 session.redacted(fault.faultDetail)};
        // The peer's text on one line: a line break or an escape sequence in it must not
        // reach the terminal as such.
        writeText(
            context.err,
            withFullStop(QString::fromStdString(oneLine(faultLine(shown)))).toStdString() + "\n");
        if (!shown.detail.empty())
            writeText(context.err, "Detail: " + oneLine(shown.detail) + "\n");
        if (const auto hint = missingPasswordHint(std::current_exception(), session.settings())) {
            writeText(context.err, *hint + "\n");
        }
        // A fault still yields a JSON document, so whoever reads the report learns of it. If
        // writing it fails, a message is added and the exit code stays 1.
        if (json) {
            try {
                json->write(jsonDocument(faultToJson(shown)));
                json->commit();
            } catch (const std::runtime_error& error) {
                writeText(context.err, std::string(error.what()) + "\n");
            }
        }
        return exitFailed;
    } catch (...) {
        session.finishCapture();
        const std::exception_ptr error = std::current_exception();
        // A silent abort prints nothing but still exits 1. No report is written or committed on
        // this path.
        if (!isSilentAbort(error)) {
            writeText(context.err, session.errorText(error) + "\n");
            if (const auto hint = connectionHint(error)) writeText(context.err, *hint + "\n");
        }
        return exitFailed;
    }
    const TextSink toOut = [out = context.out](std::string_view piece) {
        std::fwrite(piece.data(), 1, piece.size(), out);
    };
    // A report on standard output stands there alone.
    if (!json || !json->toStandardOutput()) writeReadableResult(result.get(), toOut);
    // Pushes the table out before the report is written, so that a message about the report does
    // not overtake it.
    std::fflush(context.out);
    if (json) {
        try {
            writeJson(result.get(), [&json](std::string_view piece) { json->write(piece); });
            // Reached after the whole document is written; an error in the middle skips it.
            json->commit();
        } catch (const std::runtime_error& error) {
            writeText(context.err, std::string(error.what()) + "\n");
            return exitFailed;
        }
    }
    // The output is complete by now, so --fail-unsuccessful changes the exit code alone. A result
    // without a status counts as returned.
    const auto status = dataquery::statusOf(result.get());
    if (call.failUnsuccessful && status && !status->successful) return exitFailed;
    return exitReturned;
}

}  // namespace

CommandRow callRow() {
    CommandRow row;
    row.name = "call";
    row.usage = {"call OPERATION [options]"};
    row.summary = "call one operation and print its result";
    row.description =
        "Calls one operation of the DataQueryService and prints its result.\n"
        "The operations and the options they take:\n" +
        operationsHelp();
    for (const dataquery::Operation op : dataquery::allOperations()) {
        row.operandWords.push_back(operationName(op));
    }
    // An upper limit; callArgumentsOf covers the case of no operation.
    row.mostOperands = 1;
    row.options = callArgumentRows();
    // callArgumentsOf asks for these options by their spelling, so a name changed here must change
    // there too.
    row.options.push_back(jsonReportOption("the result (null for none)", "the table"));
    row.options.push_back({"--trace", "", OptionValue::none,
                           "write the request and the response as they travelled to\n"
                           "stderr; the password shows as ********"});
    row.options.push_back({"--fail-unsuccessful", "", OptionValue::none,
                           "exit 1 when the result says successful: false"});
    row.notes =
        "Exit 0 when the call returned (also a result that says successful: false, unless\n"
        "--fail-unsuccessful), 1 on an error, 2 for bad arguments.\n";
    row.run = runCall;
    return row;
}

// Reads the password files named, by parseArguments' default, but does not load the program's
// settings.
CallArguments parseCallArguments(const QStringList& arguments) {
    return callArgumentsOf(parseArguments(*findCommand("call"), arguments));
}

// The caller chooses the two output streams; the input is the process's own.
int runCallCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("call"), arguments, {stdin, out, err});
}

}  // namespace shell
