// The SOAP 1.1 HTTP binding on libcurl: one POST per call with the SOAPAction and
// Content-Type headers, the response body read whole or handed on piece by piece as it
// arrives, failures turned into HttpTransportError. One connection is kept open between
// the calls of a proxy.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "soap/errors.h"
#include "soap/http_response_head.h"
#include "soap/transport_options.h"

namespace soap {

class CurlHandle;

// True when the text holds CR, LF or another control character, which would split a
// request or header line.
bool hasControlCharacter(std::string_view text);

// What a trace hook is handed: the bytes of each part of an exchange as they travel.
enum class TraceEvent { RequestHead, RequestBody, ResponseHead, ResponseBody };

// How a send failure is resolved: go on to the error, send again (with what the resolver
// put into the options), or end the call without a word.
enum class SendResolution { Proceed, Retry, Cancel };

// Where a response body goes, piece by piece as it arrives, instead of being kept.
struct ResponseBodySink {
    // Before each send of the request, a repeated one too: whatever an earlier send's
    // pieces built is void, so that a reader never sees two bodies.
    std::function<void()> start;
    // Each piece of the body, in the order received. What it throws ends the exchange; it
    // is raised unless a time limit, a cancel, a status error or maxResponseSize came first.
    std::function<void(std::string_view)> piece;
};

class HttpTransport {
public:
    static constexpr std::string_view defaultAgent = TransportOptions::defaultAgent;
    // Used when a timeout is 0: no wait is ever unbounded.
    static constexpr long defaultConnectTimeoutMs = 60000;
    static constexpr long defaultStallTimeoutMs = 30000;

    explicit HttpTransport(TransportOptions options = {});
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;
    ~HttpTransport();

    // Validates and splits the URL (http and https only), then drops the open
    // connection. An empty URL clears the endpoint.
    void setUrl(const std::string& url);
    const std::string& url() const { return url_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // The request target: the path with its query.
    const std::string& target() const { return target_; }

    // The settings; a change applies from the next exchange on.
    const TransportOptions& options() const { return options_; }
    TransportOptions& options() { return options_; }

    // The SOAP action of the current call.
    std::string soapAction;

    // Called with each piece of every exchange as it is sent or received; unset, the
    // transport traces nothing. Must not throw.
    std::function<void(TraceEvent, std::string_view)> trace;

    // Asked when a send fails for want of credentials or a client certificate; it may fill
    // them into the options and answer Retry. Unset, every such failure proceeds to its error.
    std::function<SendResolution(const SendFailure&, TransportOptions&)> resolveSendFailure;

    // Called during an exchange with the response body bytes received so far and the
    // length the response declares (0 while unknown): after every step of the transfer,
    // at least every progressIntervalMs (also while a name resolves, a connection opens or
    // the peer is silent), and once more at its end. Returning false ends the exchange with
    // SilentAbort and closes the connection. Called on the exchanging thread; must not throw.
    std::function<bool(std::int64_t received, std::int64_t total)> progress;
    static constexpr long progressIntervalMs = 100;

    // The action as it goes on the wire: `""` for an empty one unless the
    // options say otherwise.
    std::string actionAsSent() const;

    // One POST exchange; answers the whole response body, also for status 500. When the
    // send is repeated (a resolver answered Retry), `renewed`, if set, gives the request
    // to send again, so that values meant for one request only are never sent twice.
    std::string execute(std::string_view request, const std::function<std::string()>& renewed = {});
    // The same exchange with the body handed to `sink` as it arrives; no copy is kept. The
    // status errors, maxResponseSize, the content-type check, the time limits, the progress
    // hook and the trace work as for the body read whole. The content type is judged once
    // the exchange has ended, so a refused body has reached the sink by then: what the sink
    // made of it is void, as after any error.
    void execute(std::string_view request, const std::function<std::string()>& renewed,
                 const ResponseBodySink& sink);
    // A GET of the URL with "Accept: */*", without the content-type check; the
    // connection is closed afterwards.
    std::string get();

    const HttpResponseHead& lastResponse() const { return head_; }
    void closeConnection();

private:
    enum class Verb { Post, Get };
    // The body, kept whole unless a sink takes its pieces (then empty).
    std::string exchange(Verb verb, std::string_view request,
                         const std::function<std::string()>& renewed, const ResponseBodySink* sink);
    // One send of the request: the body, or none when the send is to be repeated. `spent`
    // is the time earlier sends of the same exchange took, and grows by this one's.
    std::optional<std::string> attempt(Verb verb, std::string_view request,
                                       std::chrono::steady_clock::duration& spent,
                                       const ResponseBodySink* sink);
    [[noreturn]] void raiseClientError(int code, const char* errorBuffer) const;
    [[noreturn]] void raiseOutOfTime() const;
    // The error of an answer that is no SOAP message (isErrorPage), naming its status, the
    // URL and the first line of the page's text.
    [[noreturn]] void raiseErrorPage(std::string_view body) const;

    TransportOptions options_;
    std::string url_;
    std::string host_;
    int port_ = 0;
    std::string target_;
    bool tls_ = false;  // the scheme is https
    std::unique_ptr<CurlHandle> curl_;
    HttpResponseHead head_;
};

}  // namespace soap
