/*
 * Packs parse events into one byte string and unpacks them again. Each event is a tag byte; text
 * adds one length-prefixed string, and a start adds the name, the attribute count and then name
 * and value for each attribute. Reader::next must take the fields in exactly the order the writers
 * append them, and a Reader has to begin where an event begins.
 */
#include "soap/internal/event_log.h"

namespace soap {

namespace {
constexpr char StartTag = 'S';
constexpr char TextTag = 'T';
constexpr char CdataTag = 'C';
constexpr char EndTag = 'E';
}  // namespace

// Low bits go first: 300 is written as 0xAC 0x02, and Reader::number adds 0x2C and 2 << 7 to get
// 300 back.
void EventLog::appendNumber(std::size_t n) {
    // Seven bits a byte, the high bit set on all but the last.
    while (n >= 0x80) {
        bytes_ += static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    bytes_ += static_cast<char>(n);
}

void EventLog::appendText(std::string_view text) {
    appendNumber(text.size());
    bytes_.append(text);
}

void EventLog::startElement(std::string_view name,
                            std::span<const XmlPushParser::Attribute> attributes) {
    bytes_ += StartTag;
    appendText(name);
    appendNumber(attributes.size());
    for (const XmlPushParser::Attribute& a : attributes) {
        appendText(a.name);
        appendText(a.value);
    }
}

void EventLog::text(std::string_view piece, bool cdata) {
    bytes_ += cdata ? CdataTag : TextTag;
    appendText(piece);
}

void EventLog::endElement() {
    bytes_ += EndTag;
}

std::size_t EventLog::Reader::number() {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(log_.bytes_[at_++]);
        n |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return n;
    }
}

// The view points into the log's own buffer and would dangle once the log grows, so next() copies
// it into copy_ straight away.
std::string_view EventLog::Reader::bytes(std::size_t count) {
    const std::string_view text(log_.bytes_.data() + at_, count);
    at_ += count;
    return text;
}

EventLog::Reader::Kind EventLog::Reader::next() {
    if (at_ >= end_) return Kind::None;
    eventBegin_ = at_;
    const char tag = log_.bytes_[at_++];
    // The views handed out for the previous event point into copy_, so they end here.
    copy_.clear();
    attributes_.clear();
    if (tag == EndTag) return Kind::End;
    if (tag == TextTag || tag == CdataTag) {
        copy_ = bytes(number());
        name_ = copy_;
        cdata_ = tag == CdataTag;
        return Kind::Text;
    }
    // Offsets first, views last: copy_ may move while it grows.
    struct Span {
        std::size_t at, size;
    };
    const auto take = [&] {
        const std::size_t size = number();
        const Span span{copy_.size(), size};
        copy_.append(bytes(size));
        return span;
    };
    const Span name = take();
    const std::size_t count = number();
    std::vector<Span> spans;
    spans.reserve(count * 2);
    // Names land at even places and values at odd ones, which is how the loop below pairs them.
    for (std::size_t i = 0; i < count * 2; ++i) spans.push_back(take());
    const auto view = [&](Span s) { return std::string_view(copy_.data() + s.at, s.size); };
    name_ = view(name);
    for (std::size_t i = 0; i < count; ++i) {
        attributes_.push_back({view(spans[2 * i]), view(spans[2 * i + 1])});
    }
    return Kind::Start;
}

}  // namespace soap
