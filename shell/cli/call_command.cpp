#include "shell/cli/call_command.h"

#include <optional>

#include "dataquery/proxy_factory.h"
#include "shell/cli/call_arguments.h"
#include "shell/app/command_line.h"
#include "shell/app/error_text.h"
#include "shell/cli/params_json.h"
#include "shell/cli/result_json.h"
#include "shell/cli/result_table.h"
#include "shell/cli/trace_printer.h"
#include "soap/service_proxy.h"
#include "wsse/security.h"

namespace shell {

namespace {

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int badArguments(std::FILE* err, const std::string& message) {
    write(err, "dataquery-client call: " + message +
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
            write(out, callUsageText().toStdString());
            return 0;
        }
        if (call.paramsFile) params = readParamsFile(*call.paramsFile);
    } catch (const std::runtime_error& error) {  // CommandLineError, ParamsJsonError
        return badArguments(err, error.what());
    }
    // The options override what the file says.
    applyParamsOptions(call, params);

    const ServiceTestSettings settings = resolveSettings(
        call.settings, environmentSettings(), readSettingsFile(defaultSettingsFilePath()));

    // Declared before the proxy, so it outlives the transport that feeds it.
    std::optional<TracePrinter> tracer;
    if (call.trace) tracer.emplace(err, settings.password);
    try {
        std::shared_ptr<soap::Remotable> result;
        {
            auto proxy = std::make_shared<soap::HttpServiceProxy>();
            if (tracer) {
                proxy->transport().trace = [&tracer](soap::TraceEvent event,
                                                     std::string_view data) {
                    tracer->onEvent(event, data);
                };
            }
            const std::shared_ptr<dataquery::DataQueryService> service =
                dataquery::createDataQueryServiceProxy(false, settings.endpointUrl, proxy);
            proxy.reset();
            // The header is built as the test action builds it and queued for this call.
            const std::shared_ptr<wsse::Security> security =
                wsse::makeUsernameTokenHeader(settings.userName, settings.password);
            dataquery::soapHeadersOf(service)->send(security);
            result = dataquery::callOperation(
                *service, call.operation, callArgumentValues(call, settings.browserName, params));
        }
        if (tracer) tracer->finish();
        if (call.json) {
            write(out,
                  recordToJson(result.get())
                          .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                      "\n");
        } else {
            write(out, readableResult(result.get()));
        }
    } catch (...) {
        if (tracer) tracer->finish();
        const std::exception_ptr error = std::current_exception();
        if (!isSilentAbort(error)) {
            write(err, scrubPassword(errorBoxText(error).toStdString(), settings.password) + "\n");
        }
        return 1;
    }
    return 0;
}

}  // namespace shell
