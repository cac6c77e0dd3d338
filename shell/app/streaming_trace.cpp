/*
 * Writes messages to a stream while the transport reports them, one open at a time. onEvent()
 * opens a message with begin(), gathers its head and passes body pieces to body(), which picks a
 * chain at the first byte that is no blank. XML runs through tagMasker_, indenter_ and masking_,
 * anything else through rawMasker_ and masking_. end() drains the chain and resets the state; the
 * last message needs finish(), as the destructor does not call end().
 */
#include "shell/app/streaming_trace.h"

#include <algorithm>

#include "shell/app/masking_sink.h"
#include "shell/app/password_tag_masker.h"
#include "shell/app/trace_printer.h"
#include "shell/app/xml_stream_indenter.h"

namespace shell {

StreamingTrace::StreamingTrace(std::FILE* stream, const Redactor& redactor)
    : stream_(stream), redactor_(redactor) {}

StreamingTrace::~StreamingTrace() = default;

void StreamingTrace::onEvent(soap::TraceEvent event, std::string_view data) noexcept {
    using soap::TraceEvent;
    try {
        switch (event) {
            case TraceEvent::RequestHead:
                // Sent again (a redirect, an authentication): a new request.
                if (message_ != Message::Request || bodyStarted_) begin(Message::Request);
                // Takes only what still fits: with 1048570 bytes held, 6 more are added and the
                // rest is dropped. min() keeps the subtraction from wrapping below zero.
                head_.append(data.substr(0, longestHead - std::min(longestHead, head_.size())));
                break;
            case TraceEvent::ResponseHead:
                if (message_ != Message::Response || bodyStarted_) begin(Message::Response);
                head_.append(data.substr(0, longestHead - std::min(longestHead, head_.size())));
                break;
            case TraceEvent::RequestBody:
                if (message_ != Message::Request) begin(Message::Request);
                body(data);
                break;
            case TraceEvent::ResponseBody:
                if (message_ != Message::Response) begin(Message::Response);
                body(data);
                break;
        }
    } catch (...) {
        // Tracing never breaks a call.
    }
}

void StreamingTrace::finish() {
    end();
}

void StreamingTrace::begin(Message message) {
    // The open message must be drained first, since its chain writes into the masking_ replaced
    // below.
    end();
    message_ = message;
    masking_ = std::make_unique<MaskingSink>(redactor_, [this](std::string_view text) {
        if (text.empty()) return;
        std::fwrite(text.data(), 1, text.size(), stream_);
        last_ = text.back();
    });
    masking_->write(message == Message::Request ? "--- request ---\n" : "--- response ---\n");
}

void StreamingTrace::startBody() {
    bodyStarted_ = true;
    // readableHead() masks line by line, so the head waits until it is whole; a line cut between
    // two pieces could otherwise be missed.
    masking_->write(readableHead(head_));
    masking_->write("\n");
    head_.clear();
    head_.shrink_to_fit();
}

void StreamingTrace::body(std::string_view data) {
    if (data.empty()) return;
    if (!bodyStarted_) startBody();
    if (indenter_) {
        tagMasker_->write(data);
        return;
    }
    if (rawMasker_) {
        rawMasker_->write(data);
        return;
    }
    // The first byte that is no blank tells XML ("<") from anything else.
    const std::size_t first = data.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        leadingBlanks_.append(
            data.substr(0, longestHead - std::min(longestHead, leadingBlanks_.size())));
        return;
    }
    if (data[first] == '<') {
        indenter_ = std::make_unique<XmlStreamIndenter>(masking_->sink());
        // The tags mask the Password and Nonce contents before the indenter reads them too: a
        // message it cannot read (a start tag cut short by another) shows them no more than a
        // message it can.
        tagMasker_ = std::make_unique<PasswordTagMasker>(
            [this](std::string_view text) { indenter_->write(text); });
        tagMasker_->write(data);
    } else {
        rawMasker_ = std::make_unique<PasswordTagMasker>(masking_->sink());
        // Blanks held from earlier pieces are put back for this kind of body only; before an XML
        // root they are dropped.
        rawMasker_->write(leadingBlanks_);
        rawMasker_->write(data);
    }
    leadingBlanks_.clear();
}

void StreamingTrace::end() {
    if (message_ == Message::None) return;
    if (!bodyStarted_) {
        masking_->write(readableHead(head_));
    } else if (indenter_) {
        // Front to back: what the tag masker still holds has to reach the indenter before the
        // indenter is finished, and both before masking_ is.
        tagMasker_->finish();
        indenter_->finish();
    } else if (rawMasker_) {
        rawMasker_->finish();
    } else {
        masking_->write(leadingBlanks_);  // a body of blanks alone
    }
    masking_->finish();
    // last_ is set as text reaches the stream, so it is right only after masking_->finish().
    if (bodyStarted_ && last_ != '\n') std::fputc('\n', stream_);
    std::fflush(stream_);
    tagMasker_.reset();
    indenter_.reset();
    rawMasker_.reset();
    masking_.reset();
    message_ = Message::None;
    head_.clear();
    leadingBlanks_.clear();
    bodyStarted_ = false;
    last_ = '\n';
}

}  // namespace shell
