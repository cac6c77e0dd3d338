// The response's XML read as it arrives: each received piece goes to libxml2's push parser,
// which reports elements, attributes and text to a handler as soon as they are complete.
// Names come qualified and attributes (namespace declarations too) in document order, as
// the document shows them. Nothing of the document is kept here beyond the parser's window.
// Once the document element has ended, the rest is not read: a peer's trailing bytes were
// never part of the answer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace soap {

class XmlPushParser {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(std::string_view name, std::span<const Attribute> attributes) = 0;
        virtual void endElement() = 0;
        // Character data, in as many pieces as the parser likes; CDATA sections flagged.
        virtual void text(std::string_view piece, bool cdata) = 0;
        // The document carries a document type declaration (which a response must not).
        virtual void documentType() = 0;
    };

    explicit XmlPushParser(Handler& handler);
    XmlPushParser(const XmlPushParser&) = delete;
    XmlPushParser& operator=(const XmlPushParser&) = delete;
    ~XmlPushParser();

    // One piece of the document; after the parser refused the bytes, the rest is ignored.
    void feed(std::string_view piece);
    // The end of the document: raises XmlParseError with the parser's text and the byte
    // offset where it stopped, for bytes that are not a well-formed document.
    void finish();
    bool failed() const { return !error_.empty(); }
    // The parser refused the bytes for want of any element (empty, blank, or text only).
    bool foundNoElement() const {
        return !sawElement_ && (errorCode_ == emptyDocument || errorCode_ == endedEarly);
    }
    // How many bytes were fed.
    std::int64_t fed() const { return fed_; }

private:
    struct Callbacks;
    void noteError();
    void parse(std::string_view piece);

    Handler& handler_;
    struct Context;
    std::unique_ptr<Context> context_;
    std::int64_t fed_ = 0;
    std::string error_;
    std::size_t depth_ = 0;
    bool started_ = false;  // the first four bytes went to libxml2
    std::string head_;      // until then
    bool sawElement_ = false;
    bool rootEnded_ = false;
    int errorCode_ = 0;
    // libxml2's XML_ERR_DOCUMENT_EMPTY and XML_ERR_DOCUMENT_END, without its header here.
    static constexpr int emptyDocument = 4;
    static constexpr int endedEarly = 5;
};

}  // namespace soap
