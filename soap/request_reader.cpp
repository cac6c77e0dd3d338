#include "soap/request_reader.h"

#include <unordered_set>

#include "soap/errors.h"
#include "soap/internal/envelope_input.h"
#include "soap/internal/request_roles.h"
#include "soap/internal/stream_decoder.h"
#include "soap/property_visitor.h"
#include "soap/text_encoding.h"

namespace soap {

namespace {

// Reading reads the registries only.
const InterfaceRegistry& frozen(InterfaceRegistry& interfaces) {
    interfaces.freeze();
    return interfaces;
}

}  // namespace

const RequestHeaderBlock* RequestMessage::headerBlock(const TypeInfo& type) const {
    for (const RequestHeaderBlock& block : headerBlocks) {
        if (block.type->derivesFrom(type)) return &block;
    }
    return nullptr;
}

std::exception_ptr RequestMessage::problemWithin(const Remotable* record) const {
    if (problems_.empty()) return nullptr;
    // References may make a record hold itself: each is looked at once.
    std::unordered_set<const Remotable*> seen;
    std::vector<const Remotable*> pending{record};
    while (!pending.empty()) {
        const Remotable* next = pending.back();
        pending.pop_back();
        if (next == nullptr || !seen.insert(next).second) continue;
        if (const auto found = problems_.find(next); found != problems_.end()) {
            return found->second;
        }
        forEachProperty(next->typeInfo(), [&](const PropertyInfo& p) {
            if (p.type->kind == TypeKind::Record) {
                pending.push_back(p.getRecord(*next));
            } else if (p.type->kind == TypeKind::Array) {
                const ArrayBase& items = p.getArray(*next);
                for (std::size_t i = 0; i < items.size(); ++i) pending.push_back(items.get(i));
            }
        });
    }
    return nullptr;
}

class RequestReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            std::size_t maxDepth)
        : roles(frozen(interfaces), interface, maxDepth),
          decoder(types, roles),
          input(decoder.events()) {}

    RequestRoles roles;
    StreamDecoder decoder;
    EnvelopeInput input;
};

RequestReader::RequestReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                             const InterfaceInfo& interface, std::size_t maxDepth)
    : decoder_(std::make_unique<Decoder>(types, interfaces, interface, maxDepth)) {}

RequestReader::~RequestReader() = default;

void RequestReader::feed(std::string_view piece) {
    decoder_->input.feed(piece);
}

RequestMessage RequestReader::finish() {
    if (const auto bad = decoder_->input.endUtf8()) {
        throw XmlParseError("the request is not valid UTF-8 at offset " + std::to_string(*bad));
    }
    try {
        decoder_->input.endParse();
    } catch (const XmlParseError& e) {
        throw XmlParseError(std::string("the request is not well-formed XML: ") + e.what());
    }
    StreamDecoder& decoder = decoder_->decoder;
    decoder.finish();

    const RequestRoles& roles = decoder_->roles;
    RequestMessage message;
    message.problems_ = decoder.propertyProblems();
    message.operationName = roles.operationName();
    message.operationNamespace = roles.operationNamespace();
    message.operation = roles.operation();
    for (const RequestRoles::Block& block : roles.blocks()) {
        message.headerBlocks.push_back({block.type, decoder.top(block.slot).record});
    }
    for (const RequestRoles::Parameter& parameter : roles.parameters()) {
        RequestArgument& argument = message.arguments.emplace_back();
        if (parameter.slot == RequestRoles::noSlot) continue;
        StreamDecoder::TopValue& value = decoder.top(parameter.slot);
        argument.present = true;
        argument.nil = value.nil;
        argument.markup = value.markup;
        argument.record = std::move(value.record);
        argument.reference = parameter.reference;
        argument.unresolved = value.unresolved;
        argument.text = std::move(value.text);
        try {
            joinSurrogatePairs(argument.text);
        } catch (const SoapError&) {
            argument.problem = std::current_exception();
        }
        if (!argument.problem) argument.problem = message.problemWithin(argument.record.get());
    }
    return message;
}

}  // namespace soap
