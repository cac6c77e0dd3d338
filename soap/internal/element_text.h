// The text of one element as the reader takes it, gathered while the element streams past:
// its character data, or, when it holds elements, the XML of everything inside it. Blanks
// between nodes are dropped; blanks that are an element's only content are kept. CDATA
// sections count as text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/internal/xml_push_parser.h"

namespace soap {

class ElementText {
public:
    // What to gather: the text, or also the XML of child elements; or, for `Self`, the XML
    // of the element itself (its start tag given here) and everything inside it.
    enum class Mode { TextOnly, TextOrMarkup, Self };
    explicit ElementText(Mode mode = Mode::TextOrMarkup);
    // Ready for another element, keeping what memory it has.
    void reset(Mode mode);
    void startSelf(std::string_view name, std::span<const XmlPushParser::Attribute> attributes);

    void text(std::string_view piece, bool cdata);
    // An element inside starts or ends.
    void startChild(std::string_view name, std::span<const XmlPushParser::Attribute> attributes);
    void endChild();
    // At the element's own end: what was gathered. For TextOnly, false when the element
    // held an element (and nothing was kept).
    bool finish(std::string& out);
    bool gaveUp() const { return gaveUp_; }
    // An element was inside (TextOnly: it gave up there).
    bool sawElement() const { return sawElement_ || gaveUp_; }

private:
    void flushRun(bool atEnd);
    // The innermost open element gets its first node: its start tag is closed.
    void markContent();
    bool rendering() const { return depth_ > 0 || mode_ == Mode::Self || sawElement_; }

    Mode mode_;
    bool gaveUp_ = false;
    bool sawElement_ = false;
    std::string run_;    // character data not yet placed
    std::string out_;    // the text, or the markup once an element was seen
    std::string names_;  // names of the open elements inside, one after the other
    struct Open {
        std::size_t nameAt;
        bool hasContent;
    };
    std::vector<Open> open_;  // [0] is the element itself
    std::size_t depth_ = 0;   // open elements inside
};

}  // namespace soap
