#include "soap/response_reader.h"

#include <string>

#include "soap/call_context.h"
#include "soap/message_encoder.h"

namespace soap {

// Placeholder until the streaming decoder lands: the body is kept and read whole.
class ResponseReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            const OperationInfo& operation)
        : encoder(types, interfaces), interface(interface), operation(operation) {}
    MessageEncoder encoder;
    const InterfaceInfo& interface;
    const OperationInfo& operation;
    std::string body;
};

ResponseReader::ResponseReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                               const InterfaceInfo& interface, const OperationInfo& operation)
    : decoder_(std::make_unique<Decoder>(types, interfaces, interface, operation)) {}

ResponseReader::~ResponseReader() = default;

void ResponseReader::feed(std::string_view piece) {
    decoder_->body.append(piece);
}

std::shared_ptr<Remotable> ResponseReader::finish() {
    CallContext context;
    decoder_->encoder.readResponse(std::move(decoder_->body), decoder_->interface,
                                   decoder_->operation, context);
    return context.result;
}

}  // namespace soap
