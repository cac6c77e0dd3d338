#include "shell/app/xml_stream_indenter.h"

#include <algorithm>

#include "shell/app/password_masks.h"
#include "shell/app/readable_xml.h"
#include "shell/app/xml_tag_reading.h"
#include "soap/text_encoding.h"

namespace shell {

namespace xml_indent {

using soap::xml::EscapeContext;

// readable_xml's breaks before a node.
constexpr unsigned newLine = 1;
constexpr unsigned indent = 2;

// What is handed on at once; the text waiting is flushed at this size too.
constexpr std::size_t flushBytes = std::size_t{64} << 10;
// Blanks before a text are kept to see whether a text follows; beyond this, it is taken for one.
constexpr std::size_t longestBlanks = std::size_t{64} << 10;

// Where the bytes at the end of `text` that may still join what follows begin: a surrogate
// half written as three bytes (or the start of one) waits for its other half.
std::size_t joinableTail(const std::string& text) {
    const std::size_t from = text.size() >= 3 ? text.size() - 3 : 0;
    for (std::size_t at = text.size(); at > from; --at) {
        if (static_cast<unsigned char>(text[at - 1]) != 0xED) continue;
        const std::size_t start = at - 1;
        if (text.size() - start < 3) return start;
        const auto second = static_cast<unsigned char>(text[start + 1]);
        return second >= 0xA0 && second <= 0xAF ? start : text.size();  // a high half waits
    }
    return text.size();
}

}  // namespace xml_indent

XmlStreamIndenter::XmlStreamIndenter(TextSink out) : sink_(std::move(out)) {}

void XmlStreamIndenter::write(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size();) {
        // Runs that need no decision go in whole: most of a message is such runs.
        if (const std::size_t run = plainRun(piece.substr(at)); run > 0) {
            at += run;
        } else {
            take(piece[at++]);
        }
        if (out_.size() >= xml_indent::flushBytes || text_.size() >= xml_indent::flushBytes) {
            flush(false);
        }
    }
    flush(false);
}

std::size_t XmlStreamIndenter::plainRun(std::string_view rest) {
    if (state_ == State::Text) {
        if (!textIsShown()) return std::min(rest.find('<'), rest.size());
        if (!textStarted_ || afterCr_) return 0;
        const std::size_t run = std::min(rest.find_first_of("<&\r"), rest.size());
        text_.append(rest.substr(0, run));
        return run;
    }
    if (state_ == State::Tag || state_ == State::EndTag) {
        const std::size_t run = std::min(
            quote_ == 0 ? rest.find_first_of("<>\"'") : rest.find_first_of("<\"'"), rest.size());
        if (markup_.size() + run > longestTag) return 0;
        markup_.append(rest.substr(0, run));
        return run;  // a quote or a bracket is take()'s to judge
    }
    return 0;
}

void XmlStreamIndenter::finish() {
    switch (state_) {
        case State::Reference:
            // "&" and what followed, as it came.
            state_ = State::Text;
            for (const char c : std::string(std::move(markup_))) takeTextByte(c);
            markup_.clear();
            break;
        case State::Markup:
        case State::Tag:
        case State::EndTag:
        case State::Instruction:
            // A tag cut off: as it came.
            if (skipDepth_ == 0) {
                flushText();
                openParent();
                for (const char c : markup_) {
                    if (static_cast<unsigned char>(c) < 0x20 && !xml_reading::isXmlSpace(c)) {
                        out_ += "&#" + std::to_string(static_cast<int>(c)) + ";";
                    } else {
                        out_ += c;
                    }
                }
            }
            markup_.clear();
            break;
        default:
            break;
    }
    endText();
    openParent();
    state_ = State::Text;
    flush(true);
}

void XmlStreamIndenter::take(char c) {
    switch (state_) {
        case State::Text:
            takeText(c);
            break;
        case State::Reference:
            takeReference(c);
            break;
        case State::Markup:
            takeMarkup(c);
            break;
        case State::Tag:
        case State::EndTag:
        case State::Instruction:
            takeTag(c);
            break;
        case State::Comment:
            // Up to "-->".
            if (c == '>' && brackets_ >= 2) {
                state_ = State::Text;
            } else {
                brackets_ = c == '-' ? brackets_ + 1 : 0;
            }
            break;
        case State::Cdata:
            takeCdata(c);
            break;
        case State::Doctype:
            // Up to the ">" outside the internal subset's brackets.
            if (c == '[') ++brackets_;
            if (c == ']' && brackets_ > 0) --brackets_;
            if (c == '>' && brackets_ == 0) state_ = State::Text;
            break;
    }
}

void XmlStreamIndenter::takeText(char c) {
    if (c == '<') {
        endText();
        markup_ = "<";
        state_ = State::Markup;
        return;
    }
    if (!textIsShown()) return;  // outside the root or inside a masked element
    if (c == '&') {
        startText();
        markup_ = "&";
        state_ = State::Reference;
        return;
    }
    if (!textStarted_ && xml_reading::isXmlSpace(c) && blanks_.size() < xml_indent::longestBlanks) {
        blanks_ += c;
        return;
    }
    startText();
    takeTextByte(c);
}

void XmlStreamIndenter::takeTextByte(char c) {
    // Line ends as the parser reads them: CR LF and a CR alone as LF.
    if (c == '\n' && afterCr_) {
        afterCr_ = false;
        return;
    }
    afterCr_ = c == '\r';
    text_ += afterCr_ ? '\n' : c;
}

void XmlStreamIndenter::takeReference(char c) {
    if (c == ';') {
        markup_ += c;
        state_ = State::Text;
        afterCr_ = false;
        if (!xml_reading::appendReferenced(markup_, text_)) {
            for (const char written : markup_) takeTextByte(written);
        }
        markup_.clear();
        return;
    }
    if (markup_.size() < xml_reading::longestReference && !xml_reading::isXmlSpace(c) && c != '<' &&
        c != '&') {
        markup_ += c;
        return;
    }
    // No reference: the "&" and what followed as text, and this character read anew.
    state_ = State::Text;
    for (const char written : markup_) takeTextByte(written);
    markup_.clear();
    take(c);
}

void XmlStreamIndenter::takeMarkup(char c) {
    markup_ += c;
    if (markup_.size() == 2) {
        if (c == '/') {
            state_ = State::EndTag;
        } else if (c == '?') {
            state_ = State::Instruction;
        } else if (xml_reading::startsXmlName(c)) {
            state_ = State::Tag;
        } else if (c != '!') {
            // No markup: the "<" as text, and this character read anew.
            markup_.pop_back();
            markupAsText();
            take(c);
        }
        return;
    }
    // "<!" so far: a comment, a CDATA section or a document type.
    static constexpr std::string_view comment = "<!--";
    static constexpr std::string_view cdata = "<![CDATA[";
    if (markup_ == comment) {
        markup_.clear();
        brackets_ = 0;
        state_ = State::Comment;
    } else if (markup_ == cdata) {
        markup_.clear();
        brackets_ = 0;
        afterCr_ = false;
        if (textIsShown()) {
            openParent();
            out_ += "<![CDATA[";
        }
        state_ = State::Cdata;
    } else if (!comment.starts_with(markup_) && !cdata.starts_with(markup_)) {
        markup_.clear();
        brackets_ = c == '[' ? 1 : 0;
        state_ = c == '>' ? State::Text : State::Doctype;
    }
}

void XmlStreamIndenter::takeTag(char c) {
    if (quote_ == 0 || c == '<') {
        if (c == '<') {
            // A tag broken off by the next one: as it came, and the next one read anew.
            quote_ = 0;
            markupAsText();
            take(c);
            return;
        }
        // An instruction ends at "?>" whatever it holds.
        if ((c == '"' || c == '\'') && state_ != State::Instruction) quote_ = c;
    } else if (c == quote_) {
        quote_ = 0;
    }
    markup_ += c;
    if (quote_ == 0 && c == '>' && (state_ != State::Instruction || markup_.ends_with("?>"))) {
        const State kind = state_;
        state_ = State::Text;
        if (kind == State::Tag) completeStartTag();
        if (kind == State::EndTag) completeEndTag();
        if (kind == State::Instruction) completeInstruction();
        markup_.clear();
        return;
    }
    if (markup_.size() > longestTag) {
        quote_ = 0;
        markupAsText();
    }
}

void XmlStreamIndenter::takeCdata(char c) {
    const bool shown = textIsShown();
    if (c == ']') {
        ++brackets_;
        return;
    }
    if (c == '>' && brackets_ >= 2) {
        if (shown) {
            text_.append(static_cast<std::size_t>(brackets_ - 2), ']');
            flushText();
            out_ += "]]>";
            breaks_ = 0;
        }
        brackets_ = 0;
        state_ = State::Text;
        return;
    }
    if (!shown) {
        brackets_ = 0;
        return;
    }
    text_.append(static_cast<std::size_t>(brackets_), ']');
    brackets_ = 0;
    takeTextByte(c);
    if (text_.size() >= xml_indent::flushBytes) flushText();
}

void XmlStreamIndenter::startText() {
    if (textStarted_) return;
    textStarted_ = true;
    openParent();
    afterCr_ = false;
    for (const char c : blanks_) takeTextByte(c);
    blanks_.clear();
}

void XmlStreamIndenter::endText() {
    flushText();
    if (textStarted_) breaks_ = 0;  // after text, the next node follows on its line
    textStarted_ = false;
    afterCr_ = false;
    blanks_.clear();
}

void XmlStreamIndenter::flushText() {
    if (text_.empty()) return;
    if (state_ == State::Cdata) {
        appendCdataContent(text_, out_);
    } else {
        appendVisible(text_, xml_indent::EscapeContext::Text, out_);
    }
    text_.clear();
}

void XmlStreamIndenter::openParent() {
    if (!openTag_) return;
    out_ += '>';
    openTag_ = false;
}

void XmlStreamIndenter::lineBreak() {
    if (depth_ > maxIndentedDepth) return;
    if ((breaks_ & xml_indent::newLine) != 0) out_ += '\n';
    if ((breaks_ & xml_indent::indent) != 0) out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void XmlStreamIndenter::completeStartTag() {
    const bool empty = markup_.ends_with("/>");
    if (skipDepth_ > 0) {
        if (!empty) ++skipDepth_;
        return;
    }
    openParent();
    lineBreak();
    out_ += '<';
    const std::string_view body =
        std::string_view(markup_).substr(1, markup_.size() - (empty ? 3 : 2));
    const std::string_view name = xml_reading::appendNameAndAttributes(body, out_);
    breaks_ = xml_indent::newLine | xml_indent::indent;
    if (isPasswordElement(name)) {
        // Whatever it holds, however deep, is never shown.
        out_ += '>';
        out_ += passwordMask;
        out_ += "</";
        out_ += name;
        out_ += '>';
        if (!empty) skipDepth_ = 1;
    } else if (empty) {
        out_ += " />";
    } else {
        openTag_ = true;
        ++depth_;
        return;
    }
    if (depth_ == 0) out_ += '\n';  // the root element ended
}

void XmlStreamIndenter::completeEndTag() {
    if (skipDepth_ > 0) {
        --skipDepth_;
        return;
    }
    if (depth_ == 0) return;  // nothing open: nothing to end
    --depth_;
    if (openTag_) {
        openTag_ = false;
        out_ += " />";
    } else {
        lineBreak();
        std::string_view name = std::string_view(markup_).substr(2, markup_.size() - 3);
        while (!name.empty() && xml_reading::isXmlSpace(name.back())) name.remove_suffix(1);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    breaks_ = xml_indent::newLine | xml_indent::indent;
    if (depth_ == 0) out_ += '\n';  // the root element ended
}

void XmlStreamIndenter::completeInstruction() {
    // The XML declaration alone is kept, and only before the root element.
    const std::string_view body = std::string_view(markup_).substr(2, markup_.size() - 4);
    const bool declaration = body.size() >= 3 && (body[0] | 0x20) == 'x' &&
                             (body[1] | 0x20) == 'm' && (body[2] | 0x20) == 'l' &&
                             (body.size() == 3 || xml_reading::isXmlSpace(body[3]));
    if (!declaration || depth_ > 0 || skipDepth_ > 0) return;
    lineBreak();
    out_ += "<?";
    xml_reading::appendNameAndAttributes(body, out_);
    out_ += "?>";
    breaks_ = xml_indent::newLine | xml_indent::indent;
}

void XmlStreamIndenter::markupAsText() {
    const std::string written = std::move(markup_);
    markup_.clear();
    state_ = State::Text;
    for (const char c : written) {
        if (!textIsShown()) break;
        startText();
        takeTextByte(c);
    }
}

void XmlStreamIndenter::flush(bool last) {
    flushText();
    if (out_.empty()) return;
    const std::size_t end = last ? out_.size() : xml_indent::joinableTail(out_);
    std::string ready = out_.substr(0, end);
    out_.erase(0, end);
    soap::joinSurrogatePairs(ready, soap::LoneSurrogate::AsReference);
    if (!ready.empty()) sink_(ready);
}

}  // namespace shell
