/*
 * Turns a request that arrives in pieces into a RequestMessage. feed passes each piece to the
 * input, which drives the decoder through its events, while the roles tell which decoded slot is
 * which header block or parameter. finish checks the encoding, then the XML, then completes the
 * decoder and collects the results. It moves argument values out of the decoder, so call it once,
 * after the last feed. The message can later search its records for decoding problems and name
 * where they lie.
 */
#include "soap/request_reader.h"

#include <deque>
#include <unordered_set>
#include <utility>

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
    // The first match in stored order wins. The result points into headerBlocks, so changing that
    // container can invalidate it.
    for (const RequestHeaderBlock& block : headerBlocks) {
        if (block.type->derivesFrom(type)) return &block;
    }
    return nullptr;
}

RequestProblem RequestMessage::problemWithin(const Remotable* record, std::string_view name) const {
    if (problems_.empty()) return {};
    // Breadth first, so the shortest path is told. References may make a record hold
    // itself: each is looked at once.
    std::unordered_set<const Remotable*> seen;
    std::deque<std::pair<const Remotable*, std::string>> pending;
    pending.emplace_back(record, std::string(name));
    while (!pending.empty()) {
        const Remotable* const next = pending.front().first;
        const std::string path = std::move(pending.front().second);
        pending.pop_front();
        // Null stands for an unset record property or an empty array slot. A record reachable by
        // two paths is reported under the first one dequeued.
        if (next == nullptr || !seen.insert(next).second) continue;
        if (const auto found = problems_.find(next); found != problems_.end()) {
            const std::string& step = found->second.step;
            RequestProblem problem{{}, path, found->second.error};
            if (!step.empty()) problem.path += "/" + step;
            // The element is the last step that names one; an item's position is no name.
            std::string_view element = problem.path;
            // A step starting with '@' names no element, so the path before it is used:
            // "order/items[2]" with step "@x" gives element "items", while step "qty" gives "qty".
            // Without a slash, rfind's npos plus 1 wraps to 0 and the whole text is kept.
            if (step.starts_with('@')) element = path;
            element = element.substr(element.rfind('/') + 1);
            problem.element = std::string(element.substr(0, element.find('[')));
            return problem;
        }
        forEachProperty(next->typeInfo(), [&](const PropertyInfo& p) {
            if (p.type->kind == TypeKind::Record) {
                pending.emplace_back(p.getRecord(*next), path + "/" + wireName(*next, p));
            } else if (p.type->kind == TypeKind::Array) {
                const std::string arrayPath = path + "/" + wireName(*next, p);
                const ArrayBase& items = p.getArray(*next);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    // Positions count from one: the second item of "order/items" is
                    // "order/items[2]".
                    pending.emplace_back(items.get(i),
                                         arrayPath + "[" + std::to_string(i + 1) + "]");
                }
            }
        });
    }
    return {};
}

std::string RequestMessage::wireName(const Remotable& record, const PropertyInfo& p) const {
    if (types_ != nullptr) {
        // Properties are matched by address, so p must be the class's own PropertyInfo, as
        // forEachProperty passes it, not a copy. The declared name serves when there is no match.
        for (const WireProperty& wp : types_->wirePropertiesOf(record.typeInfo())) {
            if (wp.info == &p) return wp.wireName;
        }
    }
    return std::string(p.name);
}

class RequestReader::Decoder {
public:
    Decoder(TypeRegistry& types, InterfaceRegistry& interfaces, const InterfaceInfo& interface,
            std::size_t maxDepth)
        : roles(frozen(interfaces), interface, maxDepth),
          decoder(types, roles),
          input(decoder.events()) {}

    // Declaration order matters: the decoder is built on roles and the input on the decoder's
    // events, so each must exist before the next and outlive it.
    RequestRoles roles;
    StreamDecoder decoder;
    EnvelopeInput input;
};

RequestReader::RequestReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                             const InterfaceInfo& interface, std::size_t maxDepth)
    : decoder_(std::make_unique<Decoder>(types, interfaces, interface, maxDepth)) {}

// Defined here because unique_ptr needs the complete Decoder to delete it.
RequestReader::~RequestReader() = default;

void RequestReader::feed(std::string_view piece) {
    decoder_->input.feed(piece);
}

RequestMessage RequestReader::finish() {
    // Asked before endParse, so bad bytes are reported with their offset and not as an XML error.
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
    // Keyed by record address, which stays the same when the owning pointers are moved below. This
    // must be filled before problemWithin runs.
    for (const auto& [record, problem] : decoder.propertyProblems()) {
        message.problems_.emplace(record, RequestMessage::Problem{problem.step, problem.error});
    }
    message.types_ = &decoder.types();
    message.operationName = roles.operationName();
    message.operationNamespace = roles.operationNamespace();
    message.operation = roles.operation();
    for (const RequestRoles::Block& block : roles.blocks()) {
        message.headerBlocks.push_back({block.type, decoder.top(block.slot).record});
    }
    // Each parameter gets an argument, even one without a slot, so positions match those in
    // roles.parameters().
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
            // A failure here is stored with its argument instead of ending the whole read, and it
            // takes precedence over problems inside the record.
            joinSurrogatePairs(argument.text);
        } catch (const SoapError&) {
            argument.problem = {parameter.wireName, parameter.wireName, std::current_exception()};
        }
        if (!argument.problem) {
            argument.problem = message.problemWithin(argument.record.get(), parameter.wireName);
        }
    }
    return message;
}

}  // namespace soap
