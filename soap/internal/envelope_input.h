// The bytes of an envelope on their way to the parser, for a response and a request alike:
// checked as UTF-8 (in a document read as UTF-8), read as they arrive or held whole by the
// encoding the beginning shows, references to surrogate pairs made one, and fed to libxml2's
// push parser. However the bytes are cut, the parser gives the same events and the same
// verdict.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "soap/internal/surrogate_references.h"
#include "soap/internal/utf8_stream_check.h"
#include "soap/internal/xml_push_parser.h"

namespace soap {

class EnvelopeInput {
public:
    explicit EnvelopeInput(XmlPushParser::Handler& events);
    EnvelopeInput(const EnvelopeInput&) = delete;
    EnvelopeInput& operator=(const EnvelopeInput&) = delete;

    // One piece of the body, in the order received.
    void feed(std::string_view piece);
    // After the last piece, first: the offset of the first byte that breaks UTF-8 in a
    // document read as UTF-8, or none. Nothing is parsed after such a byte.
    std::optional<std::size_t> endUtf8();
    // Then the end of the document: raises XmlParseError as the parser words its refusal.
    void endParse();
    // The parser refused the bytes for want of any element.
    bool foundNoElement() const { return parser_.foundNoElement(); }

private:
    // A piece past the UTF-8 check: on to the parser, or held until the encoding is known.
    void take(std::string_view part, bool atEnd);
    void parse(std::string_view piece) { parser_.feed(piece); }

    enum class Mode { Undecided, Pieces, Whole };
    Mode mode_ = Mode::Undecided;
    std::string held_;
    Utf8StreamCheck utf8_;
    SurrogateReferences references_;
    XmlPushParser parser_;
    const SurrogateReferences::Sink toParser_ = [this](std::string_view piece) { parse(piece); };
};

}  // namespace soap
