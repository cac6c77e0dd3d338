// The exchanges of a session as they travelled, for every view of them: the trace `call
// --trace` prints, the explorer's Raw tab and the exchange a suite's report keeps. The
// pieces the transport hands its trace hook are sorted into messages by one rule: a request
// that is sent again (a redirect, an authentication) starts a new exchange, its head coming
// after the request's body or after any of the response; the messages before it are
// complete then. Bodies are masked (every secret the redactor knows) as they arrive, so
// neither memory nor a spooled file ever holds a secret; heads are masked as they are read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app/redactor.h"
#include "soap/http_transport.h"

namespace shell {

// One message, as much of it as the capture keeps.
struct CapturedMessage {
    std::string head;  // as it travelled, CR LF and all
    std::string body;  // secrets masked; a spooled body's beginning
    // The whole body, secrets masked, once it outgrew what is kept in memory.
    std::shared_ptr<std::FILE> spool;
    std::int64_t bodyBytes = 0;  // as it travelled
    bool cut = false;            // more came than was kept, and no spool holds it
};

struct CapturedExchange {
    CapturedMessage request;
    CapturedMessage response;
    bool answered = false;  // some of the response came
};

// How much of each part a capture keeps in memory.
struct CaptureKeeping {
    static constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();

    std::size_t headBytes = whole;
    std::size_t requestBodyBytes = whole;
    std::size_t responseBodyBytes = whole;
    // A response body longer than what is kept goes on, whole, to an unnamed temporary file
    // (gone with its last user, or with the process).
    bool spoolResponseBody = false;
};

class ExchangeCapture {
public:
    // Told of each message once it is complete: a request when its response begins or it
    // is sent again, a response when the next request begins or at finish().
    using MessageDone = std::function<void(const CapturedMessage&, bool response)>;

    explicit ExchangeCapture(Redactor redactor, CaptureKeeping keeping = {}, MessageDone done = {});
    ExchangeCapture(const ExchangeCapture&) = delete;
    ExchangeCapture& operator=(const ExchangeCapture&) = delete;
    ~ExchangeCapture();

    // The transport's trace hook; used by one thread at a time. Capturing never breaks a
    // call: a piece that cannot be kept is left out.
    void onEvent(soap::TraceEvent event, std::string_view data) noexcept;
    // Completes the messages still open and answers the last exchange (a message still
    // arriving taken as it is); the capture starts empty again.
    CapturedExchange finish();

    const Redactor& redactor() const { return redactor_; }
    // Other masks for the exchanges that follow; between exchanges, after finish().
    void setRedactor(Redactor redactor);

private:
    struct Body;
    void tell(bool response);
    void restart();

    Redactor redactor_;
    CaptureKeeping keeping_;
    MessageDone done_;
    CapturedExchange exchange_;
    std::unique_ptr<Body> requestBody_;
    std::unique_ptr<Body> responseBody_;
    bool requestTold_ = false;
    bool responseTold_ = false;
};

}  // namespace shell
