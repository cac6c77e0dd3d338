#include "soap/response_reader.h"

#include <string>

#include "soap/errors.h"
#include "soap/internal/stream_decoder.h"
#include "soap/internal/surrogate_references.h"
#include "soap/internal/utf8_stream_check.h"
#include "soap/internal/xml_push_parser.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// Whether the body can go to libxml2 as it arrives and be read the same however it is cut:
// UTF-8, Latin-1 and ASCII, which it reads byte by byte. In other encodings (UTF-16, and
// those it converts through iconv) it can stumble where a piece ends inside a sequence, so
// such a body, which peers hardly send, is read whole.
bool readsInPieces(std::string_view head) {
    if (isUtf8Document(head)) return true;
    if (!head.starts_with("<?xml")) return false;
    const std::string_view declaration = head.substr(0, head.find("?>"));
    const auto at = declaration.find("encoding");
    const auto open = declaration.find_first_of("\"'", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || open == std::string_view::npos) return false;
    const auto close = declaration.find(declaration[open], open + 1);
    const std::string_view name = declaration.substr(open + 1, close - open - 1);
    for (const std::string_view native :
         {"iso-8859-1", "latin1", "iso_8859-1", "us-ascii", "ascii"}) {
        if (xml::equalsIgnoreCase(name, native)) return true;
    }
    return false;
}

}  // namespace

class ResponseReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            const OperationInfo& operation)
        : decoder(types, interfaces, interface, operation), parser(decoder.events()) {}

    void parse(std::string_view piece) { parser.feed(piece); }
    // A piece past the UTF-8 check: on to the parser, or held until the encoding is known.
    void take(std::string_view part, bool atEnd);

    enum class Mode { Undecided, Pieces, Whole };
    Mode mode = Mode::Undecided;
    std::string held;
    Utf8StreamCheck utf8;
    SurrogateReferences references;
    StreamDecoder decoder;
    XmlPushParser parser;
    const SurrogateReferences::Sink toParser = [this](std::string_view piece) { parse(piece); };
};

ResponseReader::ResponseReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                               const InterfaceInfo& interface, const OperationInfo& operation)
    : decoder_(std::make_unique<Decoder>(types, interfaces, interface, operation)) {}

ResponseReader::~ResponseReader() = default;

void ResponseReader::feed(std::string_view piece) {
    // A whole body is read as the network hands it, a piece at a time: the work on each stays
    // in the cache, and a piece that needs a closer look costs only itself.
    constexpr std::size_t most = std::size_t{64} << 10;
    while (!piece.empty()) {
        const std::string_view part = piece.substr(0, most);
        piece.remove_prefix(part.size());
        decoder_->utf8.feed(part);
        // Broken UTF-8 is the answer whatever follows: the parser need not go on.
        if (decoder_->utf8.firstInvalid()) return;
        decoder_->take(part, false);
    }
}

void ResponseReader::Decoder::take(std::string_view part, bool atEnd) {
    if (mode == Mode::Pieces) {
        references.feed(part, toParser);
        return;
    }
    held.append(part);
    if (mode == Mode::Undecided) {
        // The declaration decides, and it is short.
        const bool declarationOpen =
            (held.size() < 5 && std::string_view("<?xml").starts_with(held)) ||
            (held.starts_with("<?xml") && held.find("?>") == std::string::npos);
        if (declarationOpen && held.size() < 4096 && !atEnd) return;
        mode = readsInPieces(held) ? Mode::Pieces : Mode::Whole;
    }
    if (mode == Mode::Pieces || atEnd) {
        references.feed(held, toParser);
        std::string().swap(held);
    }
}

std::shared_ptr<Remotable> ResponseReader::finish() {
    if (const auto bad = decoder_->utf8.finish()) {
        throw XmlParseError("Invalid UTF-8 byte sequence at offset " + std::to_string(*bad));
    }
    decoder_->take({}, true);
    decoder_->references.finish(decoder_->toParser);
    try {
        decoder_->parser.finish();
    } catch (const XmlParseError&) {
        // Bytes without any element are no answer at all, whatever else is wrong with them.
        if (decoder_->parser.foundNoElement()) throw SoapMessageError("Invalid SOAP Response");
        throw;
    }
    if (!decoder_->decoder.sawElement()) throw SoapMessageError("Invalid SOAP Response");
    return decoder_->decoder.finish();
}

}  // namespace soap
