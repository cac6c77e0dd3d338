#include "shell/explorer/explorer_call.h"

#include "shell/explorer/operation_call.h"

#include "shell/app/error_text.h"
#include "shell/app/params_json.h"
#include "shell/app/result_size.h"
#include "shell/app/service_connection.h"
#include "shell/app/signed_call.h"
#include "shell/app/trace_printer.h"
#include "soap/errors.h"
#include "soap/service_proxy.h"
#include "soap/url_password.h"

namespace shell {

CallRecord runExplorerCall(CallWorker::Session& session, const ProgramSettings& settings,
                           const dataquery::Call& call, SendFailureResolver resolver,
                           bool reloadDescription) {
    CallRecord record;
    record.call = call;
    const std::string& password = settings.service.password;
    record.arguments = QString::fromStdString(scrubPassword(argumentSummary(call), password));
    record.started = QDateTime::currentDateTime();
    const auto start = std::chrono::steady_clock::now();
    RawCapture capture(password);
    soap::HttpTransport& transport = session.proxy()->transport();
    transport.trace = [&capture](soap::TraceEvent event, std::string_view data) {
        capture.onEvent(event, data);
    };
    struct Unhook {
        soap::HttpTransport& transport;
        ~Unhook() { transport.trace = nullptr; }
    } unhook{transport};

    try {
        if (const auto problem = serviceTestSettingsProblem(settings.service)) {
            throw SettingsError(*problem);
        }
        const dataquery::DataQueryParams params = paramsOf(call);
        const std::shared_ptr<dataquery::DataQueryService> service = connectService(
            settings.service, settings.connection, session.proxy(), std::move(resolver));
        if (reloadDescription) session.proxy()->reloadWsdl();
        std::shared_ptr<soap::Remotable> result =
            callSigned(service, settings.service, call, params);
        // Before anything is shown: a small response may stand for billions of cells.
        checkCellLimit(result.get(), settings.connection.maxCells);
        record.outcome = outcomeOf(result.get(), &record.message);
        record.result = std::move(result);
    } catch (const soap::SilentAbort&) {
        // The transport aborts only when the progress hook says so: on cancel.
        record.outcome = CallRecord::Outcome::cancelled;
    } catch (const soap::SoapFault&) {
        record.outcome = CallRecord::Outcome::fault;
        record.message = errorBoxText(std::current_exception());
    } catch (...) {
        record.outcome = CallRecord::Outcome::error;
        record.message = errorBoxText(std::current_exception());
    }
    if (session.cancelled()) {
        // Whatever came of it, the user asked not to see it.
        record.outcome = CallRecord::Outcome::cancelled;
        record.result.reset();
        record.message.clear();
    }
    record.message = QString::fromStdString(scrubPassword(record.message.toStdString(), password));
    record.endpoint = QString::fromStdString(soap::displayedUrl(transport.url()));
    record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    auto raw = std::make_shared<RawExchange>(capture.finish());
    record.sentBytes = raw->request.bodyBytes();
    record.receivedBytes = raw->response.bodyBytes();
    record.raw = std::move(raw);
    record.summary = summaryOf(record);
    return record;
}

}  // namespace shell
