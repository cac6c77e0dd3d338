#include "shell/app/exchange_capture.h"

#include "shell/app/masking_sink.h"

namespace shell {

namespace {

bool isRequest(soap::TraceEvent event) {
    return event == soap::TraceEvent::RequestHead || event == soap::TraceEvent::RequestBody;
}

// Appends what fits into `limit` bytes; answers whether all of it did.
bool keepUpTo(std::string& into, std::string_view data, std::size_t limit) {
    const std::size_t room = limit > into.size() ? limit - into.size() : 0;
    into.append(data.substr(0, room));
    return data.size() <= room;
}

}  // namespace

// A body as it arrives: masked on the way, kept in memory up to its limit and, when it may
// spool, the whole of it on a temporary file beyond that.
struct ExchangeCapture::Body {
    Body(const Redactor& redactor, CapturedMessage& message, std::size_t keptBytes, bool maySpool)
        : masking(redactor, [this](std::string_view text) { keep(text); }),
          message(message),
          keptBytes(keptBytes),
          maySpool(maySpool) {}

    void add(std::string_view piece) {
        message.bodyBytes += static_cast<std::int64_t>(piece.size());
        if (message.cut) return;  // nothing more is kept: nothing more to mask
        masking.write(piece);
    }

    // What the masking still holds back goes in: no more of this body comes.
    void finish() {
        masking.finish();
        if (message.spool) std::fflush(message.spool.get());
    }

    void keep(std::string_view text) {
        if (message.cut) return;
        if (message.spool) {
            write(text);
            return;
        }
        if (maySpool && message.body.size() + text.size() > keptBytes) {
            if (std::FILE* file = std::tmpfile()) {
                message.spool.reset(file, &std::fclose);
                write(message.body);
                write(text);
                keepUpTo(message.body, text, keptBytes);
                return;
            }
            maySpool = false;  // no temporary file: the beginning is all there is
        }
        if (!keepUpTo(message.body, text, keptBytes)) message.cut = true;
    }

    void write(std::string_view text) const {
        std::fwrite(text.data(), 1, text.size(), message.spool.get());
    }

    MaskingSink masking;
    CapturedMessage& message;
    std::size_t keptBytes;
    bool maySpool;
};

ExchangeCapture::ExchangeCapture(Redactor redactor, CaptureKeeping keeping, MessageDone done)
    : redactor_(std::move(redactor)), keeping_(keeping), done_(std::move(done)) {
    restart();
}

ExchangeCapture::~ExchangeCapture() = default;

void ExchangeCapture::restart() {
    exchange_ = CapturedExchange{};
    requestBody_ =
        std::make_unique<Body>(redactor_, exchange_.request, keeping_.requestBodyBytes, false);
    responseBody_ = std::make_unique<Body>(redactor_, exchange_.response,
                                           keeping_.responseBodyBytes, keeping_.spoolResponseBody);
    requestTold_ = false;
    responseTold_ = false;
}

void ExchangeCapture::setRedactor(Redactor redactor) {
    redactor_ = std::move(redactor);
    restart();
}

void ExchangeCapture::tell(bool response) {
    bool& told = response ? responseTold_ : requestTold_;
    if (told) return;
    told = true;
    const CapturedMessage& message = response ? exchange_.response : exchange_.request;
    const bool came =
        response ? exchange_.answered : !message.head.empty() || message.bodyBytes > 0;
    (response ? responseBody_ : requestBody_)->finish();
    if (came && done_) done_(message, response);
}

void ExchangeCapture::onEvent(soap::TraceEvent event, std::string_view data) noexcept {
    using soap::TraceEvent;
    try {
        const bool request = isRequest(event);
        // Sent again: the exchange before is complete, the new one counts.
        if (request && (exchange_.answered ||
                        (event == TraceEvent::RequestHead && exchange_.request.bodyBytes > 0))) {
            tell(false);
            tell(true);
            restart();
        }
        if (!request && !exchange_.answered) {
            tell(false);
            exchange_.answered = true;
        }
        switch (event) {
            case TraceEvent::RequestHead:
                if (!keepUpTo(exchange_.request.head, data, keeping_.headBytes)) {
                    exchange_.request.cut = true;
                }
                break;
            case TraceEvent::RequestBody:
                requestBody_->add(data);
                break;
            case TraceEvent::ResponseHead:
                if (!keepUpTo(exchange_.response.head, data, keeping_.headBytes)) {
                    exchange_.response.cut = true;
                }
                break;
            case TraceEvent::ResponseBody:
                responseBody_->add(data);
                break;
        }
    } catch (...) {
        // Capturing never breaks a call; a piece that cannot be kept is left out.
    }
}

CapturedExchange ExchangeCapture::finish() {
    tell(false);
    tell(true);
    CapturedExchange exchange = std::move(exchange_);
    restart();
    return exchange;
}

}  // namespace shell
