#include "soap/message_encoder.h"

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"
#include "soap/xml_writer.h"

namespace soap {

namespace {

// The text of an element that holds nothing else is kept as the element's own value
// instead of a node of its own: a response of many small values then needs a third less
// memory and parses faster.
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                  pugi::parse_doctype | pugi::parse_embed_pcdata;

// Forgets the reader's per-response state on every path out of readResponse.
struct ClearOnExit {
    ValueReader& reader;
    ~ClearOnExit() { reader.clear(); }
};

// A fault's text as the user reads it: surrogate references joined into their character.
std::string faultText(pugi::xml_node element) {
    std::string text = ValueReader::textOf(element);
    joinSurrogatePairs(text);
    return text;
}

[[noreturn]] void raiseFault(pugi::xml_node fault) {
    pugi::xml_node code, text, actor, detail;
    for (pugi::xml_node child : fault.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = xml::localName(child.name());
        if (xml::equalsIgnoreCase(name, "faultcode")) code = child;
        if (xml::equalsIgnoreCase(name, "faultstring")) text = child;
        if (xml::equalsIgnoreCase(name, "faultactor")) actor = child;
        if (xml::equalsIgnoreCase(name, "detail")) detail = child;
    }
    SoapFault error(text ? faultText(text) : std::string());
    if (code) error.faultCode = faultText(code);
    if (actor) error.faultActor = faultText(actor);
    if (detail) {
        xml::render(detail, error.faultDetail);
        joinSurrogatePairs(error.faultDetail);
    }
    throw error;
}

void checkHeaderBlocks(pugi::xml_node header) {
    for (pugi::xml_node block : header.children()) {
        if (block.type() != pugi::node_element) continue;
        // Only the unprefixed attribute counts; no header class is known to handle any block.
        if (xml::isTrueFlag(xml::unqualifiedAttribute(block, "mustUnderstand").value())) {
            SoapFault error("Soap header " + std::string(xml::localName(block.name())) +
                            " with attribute 'mustUnderstand' set to true was not handled");
            error.faultCode = "mustUnderstandFlag";
            throw error;
        }
    }
}

}  // namespace

MessageEncoder::MessageEncoder(TypeRegistry& types, InterfaceRegistry& interfaces)
    : ValueEncoder(types), types_(types), interfaces_(interfaces) {
    interfaces.freeze();  // messages are built from a finished registry
}

std::string MessageEncoder::buildRequest(const InterfaceInfo& interface,
                                         const OperationInfo& operation, const CallContext& context,
                                         std::span<SoapHeader* const> headers,
                                         std::string_view operationNamespace) {
    writer_.reset();
    pugi::xml_document document;
    pugi::xml_node envelope = document.append_child("SOAP-ENV:Envelope");
    envelope.append_attribute("xmlns:SOAP-ENV").set_value(ns::soapEnvelope.data());
    envelope.append_attribute("xmlns:xsd").set_value(ns::xsd.data());
    envelope.append_attribute("xmlns:xsi").set_value(ns::xsi.data());
    envelope.append_attribute("xmlns:SOAP-ENC").set_value(ns::soapEncoding.data());

    if (!headers.empty()) {
        pugi::xml_node header = envelope.append_child("SOAP-ENV:Header");
        header.append_attribute("SOAP-ENV:encodingStyle").set_value(ns::soapEncoding.data());
        for (const SoapHeader* block : headers) writeHeaderBlock(header, *block);
    }

    pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
    const std::string wireName = interfaces_.operationWireName(interface, operation.name);
    const std::string serviceNamespace = operationNamespace.empty()
                                             ? interfaces_.namespaceOf(interface.id)
                                             : std::string(operationNamespace);
    pugi::xml_node call = body.append_child("");
    const std::string prefix = writer_.declarePrefix(call, serviceNamespace);
    call.set_name((prefix + ":" + wireName).c_str());
    body.append_attribute("SOAP-ENV:encodingStyle").set_value(ns::soapEncoding.data());

    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
        const ParameterInfo& parameter = operation.parameters[i];
        writer_.writeValue(body, call,
                           interfaces_.parameterWireName(interface, operation.name, parameter.name),
                           *parameter.type, context.arguments.at(i));
    }
    // Multi-reference elements were appended to their anchor as they were made.
    return xml::renderDocument(document);
}

void MessageEncoder::writeHeaderBlock(pugi::xml_node header, const SoapHeader& block) {
    writer_.options |= WritingHeader;
    struct Restore {
        ValueWriter& writer;
        ~Restore() { writer.options &= ~WritingHeader; }
    } restore{writer_};
    const WireName wire = types_.classToWire(block.typeInfo());
    pugi::xml_node element =
        writer_.writeInlineRecord(header, header, block.typeInfo().name, wire.uri, block, false);
    if (block.mustUnderstandFlag)
        element.append_attribute("SOAP-ENV:mustUnderstand").set_value("1");
    if (!block.actor.empty()) {
        element.append_attribute("SOAP-ENV:actor").set_value(block.actor.c_str());
    }
}

void MessageEncoder::readResponse(std::string body, const InterfaceInfo& interface,
                                  const OperationInfo& operation, CallContext& context) {
    context.result.reset();
    ClearOnExit clearOnExit{reader_};
    if (isUtf8Document(body)) {
        if (const auto bad = firstInvalidUtf8(body)) {
            throw XmlParseError("Invalid UTF-8 byte sequence at offset " + std::to_string(*bad));
        }
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(body.data(), body.size(), parseOptions);
    if (parsed.status == pugi::status_no_document_element) {
        throw SoapMessageError("Invalid SOAP Response");
    }
    if (!parsed) {
        throw XmlParseError(std::string(parsed.description()) + " at offset " +
                            std::to_string(parsed.offset));
    }
    for (pugi::xml_node n : document.children()) {
        // A SOAP message carries no DTD; entity tricks have no place in a response.
        if (n.type() == pugi::node_doctype) {
            throw SoapMessageError("A SOAP message must not contain a document type declaration");
        }
    }
    pugi::xml_node envelope = document.document_element();
    if (!envelope) throw SoapMessageError("Invalid SOAP Response");
    reader_.indexDocument(envelope);

    const std::string_view envelopeNs = xml::namespaceOf(envelope);
    if (xml::localName(envelope.name()) != "Envelope" ||
        (envelopeNs != ns::soapEnvelope && envelopeNs != ns::soap12Envelope)) {
        throw SoapMessageError("DocumentElement " + std::string(ns::soapEnvelope) +
                               ":Envelope expected, " + std::string(envelopeNs) + ":" +
                               std::string(xml::localName(envelope.name())) + " found");
    }
    if (!envelope.first_child() && !*envelope.value()) {
        throw SoapMessageError("Invalid SOAP request");
    }

    bool seenHeader = false;
    bool seenBody = false;
    for (pugi::xml_node child : envelope.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = xml::localName(child.name());
        if (name == "Header") {
            if (seenHeader) throw SoapMessageError("Invalid SOAP response");
            seenHeader = true;
            checkHeaderBlocks(child);
        } else if (name == "Body") {
            if (seenBody) throw SoapMessageError("Invalid SOAP response");
            seenBody = true;
            pugi::xml_node response =
                child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
            if (!response) continue;
            if (xml::localName(response.name()) == "Fault") raiseFault(response);
            context.result = readReturn(response, interface, operation);
        }
    }
}

std::shared_ptr<Remotable> MessageEncoder::readReturn(pugi::xml_node response,
                                                      const InterfaceInfo& interface,
                                                      const OperationInfo& operation) {
    if (!response.first_child()) return nullptr;
    pugi::xml_node only;
    std::size_t elements = 0;
    for (pugi::xml_node child : response.children()) {
        if (child.type() == pugi::node_element && elements++ == 0) only = child;
    }
    pugi::xml_node chosen = elements == 1 ? only : pugi::xml_node();
    if (!chosen) {
        const std::string names = interfaces_.returnNames(interface);
        for (pugi::xml_node child : response.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string_view local = xml::localName(child.name());
            std::string_view rest = names;
            while (!rest.empty() && !chosen) {
                const auto semicolon = rest.find(';');
                if (xml::equalsIgnoreCase(local, rest.substr(0, semicolon))) chosen = child;
                rest = semicolon == std::string_view::npos ? std::string_view{}
                                                           : rest.substr(semicolon + 1);
            }
            if (chosen) break;
        }
    }
    if (!chosen) return nullptr;
    return readValue(chosen, *operation.result);
}

}  // namespace soap
