/*
 * Turns a captured exchange into texts ready to show, and writes a whole message out on request.
 * RawExchange::of moves the captured parts into two RawMessages and builds both readings of each
 * up front. RawMessage::save then draws on one of three sources: the shown beginning, the body in
 * memory or the temporary file.
 */
#include "shell/explorer/raw_capture.h"

#include "shell/app/password_masks.h"
#include "shell/app/trace_printer.h"
#include "shell/explorer/xml_prefix.h"

namespace shell {

namespace {

// The readable head and the body as it travelled, its Password and Nonce elements and every
// secret masked.
std::string travelledMessage(std::string_view head, std::string_view body,
                             const Redactor& redactor) {
    std::string text = readableHead(head);
    if (!body.empty()) {
        text += "\n" + maskPasswordTags(body);
        if (text.back() != '\n') text += '\n';
    }
    // Runs over head and body joined, so the secrets it knows are masked in the head too.
    return redactor(std::move(text));
}

}  // namespace

CaptureKeeping RawExchange::keeping(std::size_t shownBytes) {
    CaptureKeeping keeping;
    keeping.responseBodyBytes = shownBytes;
    keeping.spoolResponseBody = true;
    return keeping;
}

RawExchange RawExchange::of(CapturedExchange exchange, const Redactor& redactor,
                            std::size_t shownBytes) {
    RawExchange raw;
    const auto make = [&](RawMessage& message, CapturedMessage& captured) {
        message.head_ = std::move(captured.head);
        message.body_ = std::move(captured.body);
        message.spool_ = std::move(captured.spool);
        message.redactor_ = redactor;
        message.bodyBytes_ = captured.bodyBytes;
        message.truncated_ = captured.cut;
        // A body can be whole in memory and still be cut on show: a request of 300 KiB with 256
        // KiB to show sets cut_, yet save() writes it from body_ in full.
        message.cut_ =
            message.spool_ != nullptr || captured.cut || message.body_.size() > shownBytes;
        message.shown_ =
            readableMessage(message.head_, closedXmlPrefix(message.body_, shownBytes), redactor);
        message.travelled_ =
            travelledMessage(message.head_, xmlPrefix(message.body_, shownBytes), redactor);
    };
    make(raw.request, exchange.request);
    make(raw.response, exchange.response);
    return raw;
}

void RawMessage::save(const TextSink& out) const {
    // This test comes first: without a spool the code below would take the kept beginning in body_
    // for the whole body.
    if (truncated_) {
        out(shown_);  // the beginning is all that was kept
        return;
    }
    if (!spool_) {
        out(readableMessage(head_, body_, redactor_));
        return;
    }
    out(redactor_(readableHead(head_)) + "\n");
    // The spool was masked as it was written.
    std::rewind(spool_.get());
    // Reading in pieces of 256 KiB keeps memory use flat however long the body is; n gives a short
    // last piece its true length.
    std::string buffer(std::size_t{256} * 1024, '\0');
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), spool_.get())) > 0;) {
        out(std::string_view(buffer.data(), n));
    }
}

}  // namespace shell
