/*
 * Gives each element of a request a role from its depth and its parent's role, and checks the
 * envelope's shape as elements end. Header blocks and parameters get a slot in the decoder, where
 * their values arrive later, while the operation's name, namespace and description are kept here.
 * Reading the operation element prepares the parameter list that its children are then matched
 * against. Elements that fit nowhere get noRole, and only a wrong root, a missing Body or an empty
 * Body is thrown from the start and end handlers.
 */
#include "soap/internal/request_roles.h"

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/xml_names.h"

namespace soap {

RequestRoles::RequestRoles(const InterfaceRegistry& interfaces, const InterfaceInfo& interface,
                           std::size_t maxDepth)
    : interfaces_(interfaces), interface_(interface), maxDepth_(maxDepth) {}

RequestRoles::Role RequestRoles::start(StreamDecoder::Walker& walker,
                                       const StreamDecoder::Walker::ElementStart& element) {
    const std::string_view local = xml::localName(element.name);
    if (element.depth == 1) {
        if (local != "Envelope" || walker.namespaceOf(element.name) != ns::soapEnvelope) {
            throw SoapMessageError("the request is not a SOAP 1.1 envelope");
        }
        return Envelope;
    }
    switch (element.parentRole) {
        case Envelope:
            // The first of each in the envelope's namespace; others are not read.
            if (walker.namespaceOf(element.name) != ns::soapEnvelope) return noRole;
            if (local == "Header" && !seenHeader_) {
                seenHeader_ = true;
                return Header;
            }
            if (local == "Body" && !seenBody_) {
                seenBody_ = true;
                return Body;
            }
            // A second Header or Body also ends here, and since its role is noRole its children
            // reach the default case below.
            return noRole;
        case Header: {
            // A block is read as the registered class its element names; others are not read.
            const TypeInfo* type =
                walker.decoder().classFromWire(walker.namespaceOf(element.name), local);
            if (type == nullptr || !type->isRecord()) return noRole;
            blocks_.push_back({type, walker.decoder().addTop()});
            walker.placeTop(element, *type, blocks_.back().slot);
            return noRole;
        }
        case Body:
            // Only the Body's first child can be the operation, whatever its name.
            if (element.position != 0) return noRole;  // multi-reference elements
            seenOperation_ = true;
            operationName_ = local;
            operationNamespace_ = walker.namespaceOf(element.name);
            // An unknown name does not throw: operation_ stays null and parameters_ empty, so the
            // children match nothing, while operationName_ still tells what was asked for.
            findOperation(local);
            return Operation;
        case Operation:
            // The first element of a parameter's name is its value; others are not read.
            for (std::size_t i = 0; i < parameters_.size(); ++i) {
                Parameter& parameter = parameters_[i];
                // A filled slot marks a parameter as taken, so a repeated element does not replace
                // the first.
                if (parameter.slot != noSlot || parameter.wireName != local) continue;
                parameter.slot = walker.decoder().addTop();
                for (const XmlPushParser::Attribute& a : element.attributes) {
                    if (a.name == "href") parameter.reference = a.value;
                }
                // Index i serves both lists because findOperation() adds one entry for each
                // declared parameter, in the same order. A non-empty parameters_ also means that
                // operation_ is set.
                walker.placeTop(element, *operation_->parameters[i].type, parameter.slot);
                break;
            }
            return noRole;
        default:
            return noRole;
    }
}

void RequestRoles::findOperation(std::string_view local) {
    for (const OperationInfo& operation : interface_.operations) {
        if (interfaces_.operationWireName(interface_, operation.name) != local) continue;
        // Points into interface_.operations, so the interface description must outlive this
        // object.
        operation_ = &operation;
        for (const ParameterInfo& parameter : operation.parameters) {
            Parameter& added = parameters_.emplace_back();
            added.wireName =
                interfaces_.parameterWireName(interface_, operation.name, parameter.name);
        }
        return;
    }
}

void RequestRoles::end(Role role, const StreamDecoder::Walker::ElementEnd&) {
    // Checked at the end because only then is it known that no Body followed. An empty Body is
    // caught by its own end, before the Envelope's.
    if (role == Envelope && !seenBody_) throw SoapMessageError("the envelope has no Body");
    if (role == Body && !seenOperation_) {
        throw SoapMessageError("the Body holds no operation element");
    }
}

void RequestRoles::refuseDocumentType() {
    throw SoapMessageError("the request has a document type declaration, which is refused");
}

void RequestRoles::refuseDepth() {
    throw SoapMessageError("the request nests elements deeper than " + std::to_string(maxDepth_) +
                           " levels");
}

}  // namespace soap
