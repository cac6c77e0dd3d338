/*
 * Carries out one call on a session and always tells its end as a record: exceptions from the call
 * itself become an outcome and a message. The capture is opened before the call and closed after
 * it on each of these paths, so failed calls have their exchange and byte counts too. Masking and
 * the summary come last, when outcome and message are final.
 */
#include "shell/explorer/explorer_call.h"

#include "shell/explorer/operation_call.h"

#include "shell/app/error_text.h"
#include "shell/app/params_json.h"
#include "shell/explorer/raw_capture.h"
#include "soap/errors.h"

namespace shell {

CallRecord runExplorerCall(ServiceSession& session, const dataquery::Call& call,
                           bool reloadDescription) {
    CallRecord record;
    record.call = call;
    const Redactor& redactor = session.redactor();
    record.arguments = QString::fromStdString(redactor(argumentSummary(call)));
    record.started = QDateTime::currentDateTime();
    // The wall clock above is for display; the steady clock measures, so setting the system time
    // does not distort the duration.
    const auto start = std::chrono::steady_clock::now();
    session.capture(RawExchange::keeping());

    try {
        if (const auto problem = serviceTestSettingsProblem(session.settings().service)) {
            // Thrown so that it takes the same path as other failures: the last handler makes it
            // an error.
            throw SettingsError(*problem);
        }
        // Built before connecting, so arguments that cannot be converted fail without a connection
        // being tried.
        const dataquery::DataQueryParams params = paramsOf(call);
        session.connect();
        if (reloadDescription) session.reloadDescription();
        std::shared_ptr<soap::Remotable> result = session.call(call, params);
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
    // The cancel may come too late to abort the transport, so a call that ended normally or failed
    // is turned into a cancelled one here.
    if (session.cancelled()) {
        // Whatever came of it, the user asked not to see it.
        record.outcome = CallRecord::Outcome::cancelled;
        record.result.reset();
        record.message.clear();
    }
    // The session's masks may have grown during the call (credentials typed into a dialog).
    record.message = QString::fromStdString(session.redacted(record.message.toStdString()));
    record.endpoint = QString::fromStdString(session.shownEndpoint());
    record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    auto raw =
        std::make_shared<RawExchange>(RawExchange::of(session.finishCapture(), session.redactor()));
    record.sentBytes = raw->request.bodyBytes();
    record.receivedBytes = raw->response.bodyBytes();
    record.raw = std::move(raw);
    // Needs the outcome, result and message set above, and takes the message after masking.
    record.summary = summaryOf(record);
    return record;
}

}  // namespace shell
