/*
 * Builds each answer as a pugixml tree and renders it to a string. Responses and faults start from
 * the same Envelope, whose prefixes the code below it uses without declaring them again. A
 * response gets its operation element here, while the return value and its multiRef elements come
 * from writePeerReturn; a fault is written entirely here.
 */
#include "mock/response_writer.h"

#include <pugixml.hpp>

#include "dataquery/registrations.h"
#include "mock/peer_encoding.h"
#include "soap/namespaces.h"
#include "soap/type_registry.h"
#include "soap/xml_writer.h"

namespace mock {

namespace {

// An Envelope with the prefixes the peer binds there, and its Body.
pugi::xml_node startEnvelope(pugi::xml_document& document) {
    // soapenc is not bound here, so elements that use that prefix must declare it themselves.
    pugi::xml_node envelope = document.append_child("soapenv:Envelope");
    envelope.append_attribute("xmlns:soapenv") = std::string(soap::ns::soapEnvelope).c_str();
    envelope.append_attribute("xmlns:xsd") = std::string(soap::ns::xsd).c_str();
    envelope.append_attribute("xmlns:xsi") = std::string(soap::ns::xsi).c_str();
    return envelope.append_child("soapenv:Body");
}

std::string text(const pugi::xml_document& document) {
    // The declaration is put in by hand because only the document element is rendered, and the
    // tree holds no declaration node.
    std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
    soap::xml::render(document.document_element(), out);
    return out;
}

}  // namespace

std::string writeResponse(dataquery::Operation operation, const soap::Remotable* result) {
    const soap::OperationInfo& info = dataquery::operationInfo(operation);
    const std::string name(info.name);
    pugi::xml_document document;
    pugi::xml_node body = startEnvelope(document);
    // Added to the Body before writePeerReturn runs, so the multiRef elements come after it. An
    // operation named "abc" gives "ns1:abcResponse" holding "abcReturn".
    pugi::xml_node response = body.append_child(("ns1:" + name + "Response").c_str());
    response.append_attribute("soapenv:encodingStyle") =
        std::string(soap::ns::soapEncoding).c_str();
    response.append_attribute("xmlns:ns1") = dataquery::contractSettings().serviceNamespace.c_str();
    writePeerReturn(soap::typeRegistry(), body, response, name + "Return", *info.result, result);
    return text(document);
}

std::string writeFault(const Fault& fault) {
    pugi::xml_document document;
    pugi::xml_node element = startEnvelope(document).append_child("soapenv:Fault");
    pugi::xml_node code = element.append_child("faultcode");
    // The code is a qualified name in text, so its prefix must be bound where it stands:
    // "wsse:FailedAuthentication" needs wsse declared here, while "soapenv:Client" uses the
    // Envelope's binding.
    if (!fault.codePrefix.empty()) {
        code.append_attribute(("xmlns:" + fault.codePrefix).c_str()) = fault.codeNamespace.c_str();
    }
    code.text().set(fault.code.c_str());
    element.append_child("faultstring").text().set(fault.text.c_str());
    // A detail that is set but empty still gives the element; only an unset one leaves it out.
    if (fault.detail) element.append_child("detail").text().set(fault.detail->c_str());
    return text(document);
}

}  // namespace mock
