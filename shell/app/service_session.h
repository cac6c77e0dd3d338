// A session with the service: what every call needs that comes from the settings, made
// once and kept from call to call. Settings in; out a proxy with the transport options
// (its connection kept alive between calls, a loaded service description too), each call
// signed with the security header the settings give, every result held to the cell limit,
// one redactor of every secret the settings hold for every text that shows an error or an
// exchange, an optional capture of the exchanges, and cancel. The call command, the test
// action, the explorer, suites, diff and clone all call through one; none makes a proxy of
// its own. Used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "dataquery/call.h"
#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "shell/app/exchange_capture.h"
#include "shell/app/redactor.h"
#include "shell/app/service_connection.h"
#include "shell/app/settings.h"
#include "shell/app/streaming_trace.h"
#include "soap/remotable.h"

namespace soap {
class HttpServiceProxy;
}

namespace shell {

// The masks of every secret the settings hold: the service, HTTP, proxy and client key
// passwords, and the passwords written inside the endpoint, description and proxy URLs.
Redactor redactorOf(const ProgramSettings& settings);

struct SessionOptions {
    // How messages name the service, without secrets (a side of a comparison).
    std::string label;
    // Besides cancel(): once this turns true, a call under way ends (soap::SilentAbort).
    const std::atomic<bool>* cancelled = nullptr;
    // Told during a call of the response bytes received so far and the length the
    // response declares (0: not declared), on the calling thread.
    std::function<void(std::int64_t received, std::int64_t total)> progress;
};

class ServiceSession {
public:
    explicit ServiceSession(ProgramSettings settings, SessionOptions options = {});
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;
    ~ServiceSession();

    const std::string& label() const { return options_.label; }
    const ProgramSettings& settings() const { return settings_; }
    const Redactor& redactor() const { return redactor_; }

    // Other settings for the calls that follow, and the resolver asked when the server or a
    // proxy wants credentials or a client certificate they lack (none: such a failure is
    // the call's error). A window's session lives from call to call while its settings
    // change; the proxy stays, and with it a loaded description the same options still fit.
    void reset(ProgramSettings settings, SendFailureResolver resolver = {});
    // The service description is read again at the next call.
    void reloadDescription();
    // Makes the proxy for the settings now rather than at the first call; raises the
    // factory's errors (an endpoint that is no http or https URL).
    void connect();

    // The result of the call (null: none), sending `params` as its record. Raises what the
    // call raises, and ResultTooLargeError past the cells the settings allow.
    std::shared_ptr<soap::Remotable> call(const dataquery::Call& call,
                                          const dataquery::DataQueryParams& params);

    // The text of an error that ended a call, as the error box shows it, without secrets.
    std::string errorText(const std::exception_ptr& error) const;
    // Any text without the secrets.
    std::string redacted(std::string text) const { return redactor_(std::move(text)); }

    // Captures the exchanges of the calls that follow (each call starts a new one); replaces
    // a capture set before. Its masks are this session's.
    void capture(CaptureKeeping keeping = {}, ExchangeCapture::MessageDone done = {});
    // Writes the exchanges of the calls that follow to `stream` as their bytes travel
    // (StreamingTrace), instead of capturing them.
    void traceTo(std::FILE* stream);
    // The last call's exchange, its messages completed (empty without a capture); a trace
    // ends its last message.
    CapturedExchange finishCapture();

    // Ends a call under way and every later one (soap::SilentAbort).
    void cancel() { cancelRequested_ = true; }
    bool cancelled() const;

    // Where the last call went (in WSDL mode the address the description gives), any
    // password masked.
    std::string shownEndpoint() const;

private:
    ProgramSettings settings_;
    SessionOptions options_;
    Redactor redactor_;
    SendFailureResolver resolver_;
    std::atomic<bool> cancelRequested_{false};
    std::shared_ptr<soap::HttpServiceProxy> proxy_;
    std::shared_ptr<dataquery::DataQueryService> service_;  // none until connected
    std::unique_ptr<ExchangeCapture> capture_;
    std::unique_ptr<StreamingTrace> trace_;
};

}  // namespace shell
