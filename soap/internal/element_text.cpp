/*
 * Turns the events of one element into a single string. Character data waits in run_ until the
 * next node or the end shows whether it is only blanks between nodes; what is kept then moves to
 * out_, raw for plain text and escaped once markup is being written. open_ and names_ form one
 * stack of the open elements, pushed and popped together. A gathering starts with reset (or
 * construction), then startSelf in Self mode, and ends with finish, which moves the result away.
 */
#include "soap/internal/element_text.h"

#include "soap/xml_writer.h"

namespace soap {

namespace {

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void appendStartTag(std::string_view name, std::span<const XmlPushParser::Attribute> attributes,
                    std::string& out) {
    out += '<';
    out += name;
    for (const XmlPushParser::Attribute& a : attributes) {
        out += ' ';
        out += a.name;
        out += "=\"";
        xml::appendEscaped(a.value, xml::EscapeContext::Attribute, out);
        out += '"';
    }
}

}  // namespace

ElementText::ElementText(Mode mode) {
    reset(mode);
}

void ElementText::reset(Mode mode) {
    mode_ = mode;
    gaveUp_ = false;
    sawElement_ = false;
    run_.clear();
    out_.clear();
    names_.clear();
    open_.assign(1, {0, false});
    depth_ = 0;
}

void ElementText::startSelf(std::string_view name,
                            std::span<const XmlPushParser::Attribute> attributes) {
    // The element itself is rendered like an element inside: level 0 stands for nothing.
    open_.back().hasContent = true;
    // nameAt is where the name begins in names_: after "a" and then "bc", names_ is "abc" and the
    // offsets are 0 and 1, so the tail from the innermost offset is the name to close.
    open_.push_back({names_.size(), false});
    names_ += name;
    ++depth_;
    appendStartTag(name, attributes, out_);
}

void ElementText::text(std::string_view piece, bool cdata) {
    if (gaveUp_) return;
    if (!cdata) {
        run_.append(piece);
        return;
    }
    // Settles the waiting text first, to keep document order. CDATA itself bypasses the blank
    // test, and even an empty section counts as content.
    flushRun(false);
    markContent();
    if (rendering()) {
        xml::appendEscaped(piece, xml::EscapeContext::Text, out_);
    } else {
        out_.append(piece);
    }
}

void ElementText::startChild(std::string_view name,
                             std::span<const XmlPushParser::Attribute> attributes) {
    if (gaveUp_) return;
    if (mode_ == Mode::TextOnly) {
        // From here on the other calls return early, so both buffers can give up their memory at
        // once.
        gaveUp_ = true;
        std::string().swap(out_);
        std::string().swap(run_);
        return;
    }
    flushRun(false);
    markContent();
    if (!rendering()) {
        // The text so far becomes the first part of the markup.
        std::string text;
        text.swap(out_);
        // Flushing came before this switch, so text is escaped exactly once; from now on flushRun
        // escapes by itself.
        xml::appendEscaped(text, xml::EscapeContext::Text, out_);
        sawElement_ = true;
    }
    open_.push_back({names_.size(), false});
    names_ += name;
    ++depth_;
    appendStartTag(name, attributes, out_);
}

void ElementText::endChild() {
    // Gathering that began inside an element hears its end without its start.
    if (gaveUp_ || open_.size() == 1) return;
    flushRun(true);
    const Open closing = open_.back();
    // Without content the start tag still lacks its '>', so "/>" completes it.
    if (closing.hasContent) {
        out_ += "</";
        out_.append(names_, closing.nameAt);
        out_ += '>';
    } else {
        out_ += "/>";
    }
    names_.resize(closing.nameAt);
    open_.pop_back();
    --depth_;
}

bool ElementText::finish(std::string& out) {
    if (gaveUp_) return false;
    flushRun(true);
    if (mode_ == Mode::Self) endChild();
    out = std::move(out_);
    return true;
}

void ElementText::markContent() {
    Open& innermost = open_.back();
    if (innermost.hasContent) return;
    innermost.hasContent = true;
    // Level 0 has no start tag in out_ to close.
    if (depth_ > 0) out_ += '>';
}

void ElementText::flushRun(bool atEnd) {
    if (run_.empty()) return;
    // A run of blanks is kept only as the whole content of its element.
    if (!isBlank(run_) || (atEnd && !open_.back().hasContent)) {
        markContent();
        if (rendering()) {
            xml::appendEscaped(run_, xml::EscapeContext::Text, out_);
        } else if (out_.empty()) {
            out_.swap(run_);  // the usual case, a value's one run of text: no copy
        } else {
            out_.append(run_);
        }
    }
    run_.clear();
}

}  // namespace soap
