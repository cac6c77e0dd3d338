#include "soap/response_reader.h"

#include <string>

#include "soap/errors.h"
#include "soap/internal/stream_decoder.h"
#include "soap/internal/surrogate_references.h"
#include "soap/internal/utf8_stream_check.h"
#include "soap/internal/xml_push_parser.h"

namespace soap {

class ResponseReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            const OperationInfo& operation)
        : decoder(types, interfaces, interface, operation), parser(decoder.events()) {}

    void parse(std::string_view piece) { parser.feed(piece); }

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
        decoder_->references.feed(part, decoder_->toParser);
    }
}

std::shared_ptr<Remotable> ResponseReader::finish() {
    if (const auto bad = decoder_->utf8.finish()) {
        throw XmlParseError("Invalid UTF-8 byte sequence at offset " + std::to_string(*bad));
    }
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
