/*
 * Builds a request envelope as a pugixml tree and renders it to text. buildRequest declares the
 * fixed namespaces on the Envelope, writes the header blocks if there are any, then puts the call
 * element and its parameters into the Body. The inherited writer_ writes the values and is shared
 * by all calls on one encoder, so it is reset at the start of each message and two messages cannot
 * be built at once.
 */
#include "soap/message_encoder.h"

#include "soap/namespaces.h"
#include "soap/xml_writer.h"

namespace soap {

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
    // Added without a name because declarePrefix works on an existing node and the prefix is known
    // only afterwards. With prefix "p" and wire name "op" the element becomes "p:op".
    pugi::xml_node call = body.append_child("");
    const std::string prefix = writer_.declarePrefix(call, serviceNamespace);
    call.set_name((prefix + ":" + wireName).c_str());
    body.append_attribute("SOAP-ENV:encodingStyle").set_value(ns::soapEncoding.data());

    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
        const ParameterInfo& parameter = operation.parameters[i];
        // Arguments match parameters by position. at(i) throws std::out_of_range when the context
        // holds fewer arguments than the operation has parameters; surplus ones are ignored.
        writer_.writeValue(body, call,
                           interfaces_.parameterWireName(interface, operation.name, parameter.name),
                           *parameter.type, context.arguments.at(i));
    }
    // Multi-reference elements were appended to their anchor as they were made.
    return xml::renderDocument(document);
}

void MessageEncoder::writeHeaderBlock(pugi::xml_node header, const SoapHeader& block) {
    writer_.options |= WritingHeader;
    // Clears the flag however the function is left, by exception too, so that Body values are not
    // written with the header option.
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

}  // namespace soap
