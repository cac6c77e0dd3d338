/*
 * Connects three parts for one response: received bytes go into the envelope input, whose events
 * drive the stream decoder, which consults the response roles for the operation at hand. Feeding
 * only passes bytes on; finish() then settles which outcome the caller sees, in a fixed order of
 * precedence, and takes the result from the roles.
 */
#include "soap/response_reader.h"

#include <string>

#include "soap/errors.h"
#include "soap/internal/envelope_input.h"
#include "soap/internal/response_roles.h"
#include "soap/internal/stream_decoder.h"

namespace soap {

namespace {

// Reading reads the registries only.
const InterfaceRegistry& frozen(InterfaceRegistry& interfaces) {
    interfaces.freeze();
    return interfaces;
}

}  // namespace

// Declaration order matters: the decoder is built on the roles and the input on the decoder's
// events, so each member must be constructed after the one it uses.
class ResponseReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            const OperationInfo& operation)
        : roles(frozen(interfaces), interface, operation),
          decoder(types, roles),
          input(decoder.events()) {}

    ResponseRoles roles;
    StreamDecoder decoder;
    EnvelopeInput input;
};

ResponseReader::ResponseReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                               const InterfaceInfo& interface, const OperationInfo& operation)
    : decoder_(std::make_unique<Decoder>(types, interfaces, interface, operation)) {}

ResponseReader::~ResponseReader() = default;

void ResponseReader::feed(std::string_view piece) {
    decoder_->input.feed(piece);
}

std::shared_ptr<Remotable> ResponseReader::finish() {
    // Asked before the parse is ended, so that broken UTF-8 outranks the refusal the parser may
    // raise for the same bytes.
    if (const auto bad = decoder_->input.endUtf8()) {
        throw XmlParseError("Invalid UTF-8 byte sequence at offset " + std::to_string(*bad));
    }
    try {
        decoder_->input.endParse();
    } catch (const XmlParseError&) {
        // Bytes without any element are no answer at all, whatever else is wrong with them.
        if (decoder_->input.foundNoElement()) throw SoapMessageError("Invalid SOAP Response");
        throw;
    }
    if (!decoder_->decoder.sawElement()) throw SoapMessageError("Invalid SOAP Response");
    decoder_->decoder.finish();
    return decoder_->roles.result(decoder_->decoder);
}

}  // namespace soap
