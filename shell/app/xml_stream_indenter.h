// A message body made readable while it arrives, for --trace: for a well-formed message the
// same text as readableBody() (one element a line, two blanks a level, text escaped as the
// runtime writes it, control characters as references, the content of every Password and
// Nonce element replaced by the mask), but written piece by piece without a tree. Between
// two pieces it holds one tag at most (up to longestTag bytes) and the blanks before a text,
// never the body, so its memory does not grow with the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/app/text_sink.h"

namespace shell {

class XmlStreamIndenter {
public:
    // A tag longer than this is written as it came, as text.
    static constexpr std::size_t longestTag = std::size_t{1} << 20;

    explicit XmlStreamIndenter(TextSink out);
    XmlStreamIndenter(const XmlStreamIndenter&) = delete;
    XmlStreamIndenter& operator=(const XmlStreamIndenter&) = delete;

    void write(std::string_view piece);
    // No more comes: what waits goes out, a tag cut off as it came.
    void finish();

private:
    enum class State { Text, Reference, Markup, Tag, EndTag, Instruction, Comment, Cdata, Doctype };

    // How much of `rest` was taken at once (0: none; the next character needs take()).
    std::size_t plainRun(std::string_view rest);
    void take(char c);
    void takeText(char c);
    void takeTextByte(char c);  // after a reference is resolved: normalized line ends
    void takeReference(char c);
    void takeMarkup(char c);
    void takeTag(char c);
    void takeCdata(char c);

    bool textIsShown() const { return skipDepth_ == 0 && depth_ > 0; }
    void startText();
    void endText();
    void openParent();
    void lineBreak();
    void completeStartTag();
    void completeEndTag();
    void completeInstruction();
    void markupAsText();
    void flushText();
    void flush(bool last);

    TextSink sink_;
    State state_ = State::Text;
    std::string out_;     // readable text not yet handed on
    std::string text_;    // the current text's characters, decoded, not yet escaped
    std::string blanks_;  // the blanks a text starts with, until it shows it is more
    std::string markup_;  // the tag, reference or instruction being read
    char quote_ = 0;      // inside an attribute value in a tag: its quote
    bool textStarted_ = false;
    bool afterCr_ = false;
    int brackets_ = 0;      // "]" just read in a CDATA section; "-" in a comment
    int depth_ = 0;         // open elements shown
    int skipDepth_ = 0;     // open elements inside a masked element
    bool openTag_ = false;  // a start tag shown without its ">": children or " />" decide
    unsigned breaks_ = 2;   // what comes before the next node (readable_xml's Break)
};

}  // namespace shell
