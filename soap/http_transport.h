// The SOAP 1.1 HTTP binding on libcurl: one POST per call with the SOAPAction and
// Content-Type headers, the response body read whole, failures turned into
// HttpTransportError. One connection is kept open between the calls of a proxy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "soap/curl_handle.h"
#include "soap/http_response_head.h"

namespace soap {

enum TransportOption : unsigned {
    NoValueForEmptySoapAction = 1U << 0,   // an empty action goes as "SOAPAction:" alone
    NoSoapActionHeader = 1U << 1,          // no SOAPAction header at all
    PickFirstClientCertificate = 1U << 2,  // no certificate dialog exists here; kept for callers
};

// True when the text holds CR, LF or another control character, which would split a
// request or header line.
bool hasControlCharacter(std::string_view text);

// What a trace hook is handed: the bytes of each part of an exchange as they travel.
enum class TraceEvent { RequestHead, RequestBody, ResponseHead, ResponseBody };

class HttpTransport {
public:
    static constexpr std::string_view defaultAgent = "DataQuery-SOAP/1.3";
    // Used when a timeout is 0: no wait is ever unbounded.
    static constexpr long defaultConnectTimeoutMs = 60000;
    static constexpr long defaultStallTimeoutMs = 30000;

    HttpTransport() = default;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Validates and splits the URL (http and https only), then drops the open
    // connection. An empty URL clears the endpoint.
    void setUrl(const std::string& url);
    const std::string& url() const { return url_; }
    bool hasUrl() const { return !url_.empty(); }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // The request target: the path with its query.
    const std::string& target() const { return target_; }

    std::string soapAction;
    std::string agent{defaultAgent};
    std::string userName;
    std::string password;
    std::string proxyServer;  // empty: the usual proxy environment variables apply
    std::string proxyBypass;
    // A PEM file of certificates to trust instead of the system's bundle (a private CA).
    std::string caFile;
    bool utf8InHeader = true;
    unsigned options = 0;
    long connectTimeout = 0;  // milliseconds; 0: the defaults above
    long sendTimeout = 0;
    long receiveTimeout = 0;
    std::int64_t maxSinglePostSize = 32768;
    // Largest response body accepted, in bytes; 0 accepts any size.
    std::int64_t maxResponseSize = 0;

    // Called with each piece of every exchange as it is sent or received; unset, the
    // transport traces nothing. Must not throw.
    std::function<void(TraceEvent, std::string_view)> trace;

    // The action as it goes on the wire: `""` for an empty one unless the
    // options say otherwise.
    std::string actionAsSent() const;

    // One POST exchange; answers the whole response body, also for status 500.
    std::string execute(std::string_view request);
    // A GET of the URL with "Accept: */*", without the content-type check; the
    // connection is closed afterwards.
    std::string get();

    const HttpResponseHead& lastResponse() const { return head_; }
    void closeConnection() { curl_.close(); }

private:
    enum class Verb { Post, Get };
    std::string exchange(Verb verb, std::string_view request);
    void applySettings(CURL* curl, char* errorBuffer);
    [[noreturn]] void raiseClientError(int code, const char* errorBuffer) const;

    std::string url_;
    std::string host_;
    int port_ = 0;
    std::string target_;
    CurlHandle curl_;
    HttpResponseHead head_;
};

}  // namespace soap
