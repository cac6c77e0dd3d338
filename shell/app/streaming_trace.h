// --trace: every message of the exchanges written to a stream as its bytes travel, under
// "--- request ---" or "--- response ---": the head as readableHead() shows it, a blank line
// and the body indented as it arrives (XmlStreamIndenter) or, when it is no XML, as it came
// with the content of Password elements masked (PasswordTagMasker),
// every secret the redactor knows masked on the way. Nothing of a body is kept, so a trace
// costs the same memory for an answer of any size; for a complete message the text is the
// one readableMessage() gives.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app/redactor.h"
#include "soap/http_transport.h"

namespace shell {

class MaskingSink;
class PasswordTagMasker;
class XmlStreamIndenter;

class StreamingTrace {
public:
    // The redactor is read when each message begins: masks added between calls count.
    StreamingTrace(std::FILE* stream, const Redactor& redactor);
    StreamingTrace(const StreamingTrace&) = delete;
    StreamingTrace& operator=(const StreamingTrace&) = delete;
    ~StreamingTrace();

    // The transport's trace hook. A piece that cannot be written is left out.
    void onEvent(soap::TraceEvent event, std::string_view data) noexcept;
    // Ends the message still open (a response cut off as it came).
    void finish();

    // A head is kept until its body begins; what is longer is left out.
    static constexpr std::size_t longestHead = std::size_t{1} << 20;

private:
    enum class Message { None, Request, Response };
    void begin(Message message);
    void startBody();
    void body(std::string_view data);
    void end();

    std::FILE* stream_;
    const Redactor& redactor_;
    Message message_ = Message::None;
    std::string head_;
    bool bodyStarted_ = false;
    std::string leadingBlanks_;  // before the body's first byte that tells
    char last_ = '\n';           // the last byte written of the message
    std::unique_ptr<MaskingSink> masking_;
    std::unique_ptr<XmlStreamIndenter> indenter_;
    std::unique_ptr<PasswordTagMasker> tagMasker_;  // in front of the indenter
    // A body that is no XML: as it came, the content of Password elements masked.
    std::unique_ptr<PasswordTagMasker> rawMasker_;
};

}  // namespace shell
