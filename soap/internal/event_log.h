// Parts of a document kept to be read again: the events of an element (start with its
// attributes, text, end) written one after the other into one buffer, and read back later
// as the parser gave them. Elements nobody has asked for yet are kept so, instead of a tree.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/internal/xml_push_parser.h"

namespace soap {

class EventLog {
public:
    std::size_t size() const { return bytes_.size(); }
    void startElement(std::string_view name, std::span<const XmlPushParser::Attribute> attributes);
    void text(std::string_view piece, bool cdata);
    void endElement();

    // Reads events back one at a time. What an event gives stays valid until the next,
    // also when the log grows meanwhile.
    class Reader {
    public:
        Reader(const EventLog& log, std::size_t begin, std::size_t end)
            : log_(log), at_(begin), end_(end) {}
        enum class Kind { Start, Text, End, None };
        // The next event, or None after the last.
        Kind next();
        // Where the event just read begins and where the next one begins.
        std::size_t eventBegin() const { return eventBegin_; }
        std::size_t position() const { return at_; }
        std::string_view name() const { return name_; }
        std::span<const XmlPushParser::Attribute> attributes() const { return attributes_; }
        std::string_view textPiece() const { return name_; }
        bool cdata() const { return cdata_; }

    private:
        std::size_t number();
        std::string_view bytes(std::size_t count);

        const EventLog& log_;
        std::size_t at_, end_, eventBegin_ = 0;
        std::string copy_;  // the event's texts, copied out of the log
        std::string_view name_;
        std::vector<XmlPushParser::Attribute> attributes_;
        bool cdata_ = false;
    };

private:
    void appendNumber(std::size_t n);
    void appendText(std::string_view text);

    std::string bytes_;
};

}  // namespace soap
