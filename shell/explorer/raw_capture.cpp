#include "shell/explorer/raw_capture.h"

#include <algorithm>

#include "shell/app/trace_printer.h"
#include "shell/explorer/masking_sink.h"
#include "shell/explorer/xml_prefix.h"

namespace shell {

// A body as it arrives: the password masked on the way, kept in memory up to the shown
// part or, when it may spool, the whole of it on a temporary file beyond that.
struct RawCapture::Body {
    Body(const std::string& password, std::size_t shownBytes, bool maySpool)
        : masking(password, [this](std::string_view text) { keep(text); }),
          shownBytes(shownBytes),
          maySpool(maySpool) {}

    void add(std::string_view piece) {
        bytes += static_cast<std::int64_t>(piece.size());
        masking.write(piece);
    }

    void finish() {
        masking.finish();
        if (spool) std::fflush(spool.get());
    }

    void keep(std::string_view text) {
        if (truncated) return;
        if (spool) {
            write(text);
            return;
        }
        kept.append(text);
        if (maySpool && kept.size() > shownBytes) {
            spool.reset(std::tmpfile(), &std::fclose);
            if (!spool) {
                // No temporary file: the beginning is all there is to show and save.
                maySpool = false;
                truncated = true;
                kept.resize(shownBytes);
                return;
            }
            write(kept);
            kept.resize(shownBytes);
        }
    }

    void write(std::string_view text) const {
        std::fwrite(text.data(), 1, text.size(), spool.get());
    }

    MaskingSink masking;
    std::size_t shownBytes;
    bool maySpool;
    bool truncated = false;
    std::int64_t bytes = 0;
    std::string kept;
    std::shared_ptr<std::FILE> spool;
};

RawCapture::RawCapture(std::string password, std::size_t shownBytes)
    : password_(std::move(password)), shownBytes_(shownBytes) {
    restart();
}

RawCapture::~RawCapture() = default;

void RawCapture::restart() {
    responseBegun_ = false;
    requestHead_.clear();
    responseHead_.clear();
    requestBody_ = std::make_unique<Body>(password_, shownBytes_, false);
    responseBody_ = std::make_unique<Body>(password_, shownBytes_, true);
}

void RawCapture::onEvent(soap::TraceEvent event, std::string_view data) noexcept {
    try {
        switch (event) {
            case soap::TraceEvent::RequestHead:
                if (responseBegun_) restart();  // sent again: the new exchange counts
                requestHead_.append(data);
                break;
            case soap::TraceEvent::RequestBody:
                requestBody_->add(data);
                break;
            case soap::TraceEvent::ResponseHead:
                responseBegun_ = true;
                responseHead_.append(data);
                break;
            case soap::TraceEvent::ResponseBody:
                responseBegun_ = true;
                responseBody_->add(data);
                break;
        }
    } catch (...) {
        // Capturing never breaks a call; a piece that cannot be kept is left out.
    }
}

RawExchange RawCapture::finish() {
    RawExchange exchange;
    const auto make = [this](RawMessage& message, std::string& head, Body& body) {
        body.finish();
        message.head_ = std::move(head);
        message.body_ = std::move(body.kept);
        message.spool_ = body.spool;
        message.password_ = password_;
        message.bodyBytes_ = body.bytes;
        message.truncated_ = body.truncated;
        message.cut_ =
            message.spool_ != nullptr || body.truncated || message.body_.size() > shownBytes_;
        message.shown_ =
            readableMessage(message.head_, closedXmlPrefix(message.body_, shownBytes_), password_);
    };
    make(exchange.request, requestHead_, *requestBody_);
    make(exchange.response, responseHead_, *responseBody_);
    restart();
    return exchange;
}

void RawMessage::save(const TextSink& out) const {
    if (truncated_) {
        out(shown_);  // the beginning is all that was kept
        return;
    }
    if (!spool_) {
        out(readableMessage(head_, body_, password_));
        return;
    }
    out(scrubPassword(readableHead(head_), password_) + "\n");
    // The spool was masked as it was written.
    std::rewind(spool_.get());
    std::string buffer(std::size_t{256} * 1024, '\0');
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), spool_.get())) > 0;) {
        out(std::string_view(buffer.data(), n));
    }
}

}  // namespace shell
