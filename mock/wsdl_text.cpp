/*
 * Builds the service's WSDL from the contract's type and operation tables, with the given address
 * in its port. wsdlText appends the sections in order: types, messages, portType, binding,
 * service. They are tied together only by name: the port names the binding, the binding the
 * portType, and the portType's operations the messages, so a name changed in one place must change
 * in the others. The helpers turn type descriptions into qualified names, whose prefixes must be
 * declared on the root element.
 */
#include "mock/wsdl_text.h"

#include <pugixml.hpp>
#include <vector>

#include "dataquery/contract.h"
#include "dataquery/contract_types.h"
#include "dataquery/registrations.h"
#include "soap/namespaces.h"
#include "soap/type_registry.h"
#include "soap/xml_writer.h"

namespace mock {

namespace {

using soap::TypeInfo;
using soap::TypeKind;

// Namespace names are compared character by character, so the trailing slash in these first two is
// part of the name.
constexpr const char* wsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* wsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* httpTransport = "http://schemas.xmlsoap.org/soap/http";

// The records a description lists (not the element classes) and the array types, in
// the contract's order.
std::vector<const TypeInfo*> contractTypesIn(dataquery::TypeSpace space, TypeKind kind) {
    std::vector<const TypeInfo*> types;
    for (const dataquery::ContractType& t : dataquery::contractTypes()) {
        if (t.space == space && t.type->kind == kind) types.push_back(t.type);
    }
    return types;
}

// The record class an element class or record stands for ("item7" -> DataQueryResultRow).
const TypeInfo& recordOf(const TypeInfo& cls) {
    // Climbs as many bases as it takes to leave the "item" names; such a class without a base
    // keeps its own name.
    const TypeInfo* t = &cls;
    while (t->name.starts_with("item") && t->base != nullptr) t = t->base;
    return *t;
}

// The prefix tells where the type is declared: tns1 for the record schema, impl for the array
// schema. Records go through recordOf, so item7 is written as tns1:DataQueryResultRow, a type the
// schema can declare, and not under its element class name.
std::string typeName(const TypeInfo& type) {
    switch (type.kind) {
        case TypeKind::Integer:
            return "xsd:int";
        case TypeKind::Boolean:
            return "xsd:boolean";
        case TypeKind::Text:
            return "soapenc:string";
        case TypeKind::Record:
            return "tns1:" + std::string(recordOf(type).name);
        case TypeKind::Array:
            return "impl:" + std::string(type.name);
    }
    // Reached only by a kind outside the cases above.
    return "xsd:anyType";
}

// Text differs by place: a request parameter is xsd:string, while record fields, array elements
// and results go through typeName and get soapenc:string.
std::string partType(const TypeInfo& type) {
    return type.kind == TypeKind::Text ? "xsd:string" : typeName(type);
}

// pugixml copies the value, so passing a temporary string is fine.
void setText(pugi::xml_node node, const char* name, const std::string& value) {
    node.append_attribute(name) = value.c_str();
}

}  // namespace

std::string wsdlText(const std::string& address) {
    const auto& settings = dataquery::contractSettings();
    // The array namespace is also the target namespace of the whole WSDL, which is why messages,
    // portType and binding are referred to with impl:.
    const std::string implNs = settings.arrayNamespace();
    const std::string typeNs = settings.typeNamespace();

    pugi::xml_document document;
    pugi::xml_node definitions = document.append_child("wsdl:definitions");
    setText(definitions, "targetNamespace", implNs);
    setText(definitions, "xmlns:impl", implNs);
    // Bound to the same namespace as impl; the references written below use impl.
    setText(definitions, "xmlns:intf", implNs);
    setText(definitions, "xmlns:soapenc", std::string(soap::ns::soapEncoding));
    setText(definitions, "xmlns:tns1", typeNs);
    setText(definitions, "xmlns:wsdl", wsdlNs);
    setText(definitions, "xmlns:wsdlsoap", wsdlSoapNs);
    setText(definitions, "xmlns:xsd", std::string(soap::ns::xsd));

    pugi::xml_node types = definitions.append_child("wsdl:types");
    pugi::xml_node recordSchema = types.append_child("schema");
    setText(recordSchema, "targetNamespace", typeNs);
    // Makes XML Schema the default namespace, so the schema element and its children need no
    // prefix. Type names in attribute values carry one explicitly.
    setText(recordSchema, "xmlns", std::string(soap::ns::xsd));
    // Records can hold arrays and arrays hold records, so each of the two schemas imports the
    // other's namespace as well as the SOAP encoding one.
    setText(recordSchema.append_child("import"), "namespace", implNs);
    setText(recordSchema.append_child("import"), "namespace", std::string(soap::ns::soapEncoding));
    for (const TypeInfo* record :
         contractTypesIn(dataquery::TypeSpace::records, TypeKind::Record)) {
        pugi::xml_node complex = recordSchema.append_child("complexType");
        setText(complex, "name", std::string(record->name));
        pugi::xml_node sequence = complex.append_child("sequence");
        for (const soap::WireProperty& property : soap::typeRegistry().wirePropertiesOf(*record)) {
            const TypeInfo& type = *property.info->type;
            pugi::xml_node element = sequence.append_child("element");
            // The element takes the property's wire name, the one used in messages.
            setText(element, "name", property.wireName);
            // Text is named on its own because it can be nil whatever isScalar says of it; without
            // nillable the schema would not allow a nil value there.
            if (!type.isScalar() || type.kind == TypeKind::Text)
                setText(element, "nillable", "true");
            setText(element, "type", typeName(type));
        }
    }
    pugi::xml_node arraySchema = types.append_child("schema");
    setText(arraySchema, "targetNamespace", implNs);
    setText(arraySchema, "xmlns", std::string(soap::ns::xsd));
    setText(arraySchema.append_child("import"), "namespace", typeNs);
    setText(arraySchema.append_child("import"), "namespace", std::string(soap::ns::soapEncoding));
    for (const TypeInfo* array : contractTypesIn(dataquery::TypeSpace::arrays, TypeKind::Array)) {
        pugi::xml_node complex = arraySchema.append_child("complexType");
        setText(complex, "name", std::string(array->name));
        pugi::xml_node restriction =
            complex.append_child("complexContent").append_child("restriction");
        // A SOAP array is declared as a restriction of soapenc:Array, and its element type is
        // given by the arrayType attribute below.
        setText(restriction, "base", "soapenc:Array");
        pugi::xml_node attribute = restriction.append_child("attribute");
        setText(attribute, "ref", "soapenc:arrayType");
        // Empty brackets leave the length open. For an element type item7 the value is
        // "tns1:DataQueryResultRow[]".
        setText(attribute, "wsdl:arrayType", typeName(*array->element) + "[]");
    }

    const auto& operations = dataquery::DataQueryService::interfaceInfo.operations;
    // Each operation gives two messages: one named getRowCount would give getRowCountRequest, with
    // a part for each parameter, and getRowCountResponse, with the single part getRowCountReturn.
    for (const soap::OperationInfo& op : operations) {
        const std::string name(op.name);
        pugi::xml_node request = definitions.append_child("wsdl:message");
        setText(request, "name", name + "Request");
        for (const soap::ParameterInfo& parameter : op.parameters) {
            pugi::xml_node part = request.append_child("wsdl:part");
            setText(part, "name", std::string(parameter.name));
            setText(part, "type", partType(*parameter.type));
        }
        pugi::xml_node response = definitions.append_child("wsdl:message");
        setText(response, "name", name + "Response");
        pugi::xml_node part = response.append_child("wsdl:part");
        setText(part, "name", name + "Return");
        setText(part, "type", typeName(*op.result));
    }

    pugi::xml_node portType = definitions.append_child("wsdl:portType");
    setText(portType, "name", "DataQueryService");
    for (const soap::OperationInfo& op : operations) {
        const std::string name(op.name);
        pugi::xml_node operation = portType.append_child("wsdl:operation");
        setText(operation, "name", name);
        std::string order;
        for (const soap::ParameterInfo& parameter : op.parameters) {
            // A space goes before each name but the first, so a and b give "a b". An operation
            // without parameters still gets the attribute, empty.
            if (!order.empty()) order += ' ';
            order += parameter.name;
        }
        setText(operation, "parameterOrder", order);
        pugi::xml_node input = operation.append_child("wsdl:input");
        // Must match the message name built in the loop above, with the impl prefix added.
        setText(input, "message", "impl:" + name + "Request");
        setText(input, "name", name + "Request");
        pugi::xml_node output = operation.append_child("wsdl:output");
        setText(output, "message", "impl:" + name + "Response");
        setText(output, "name", name + "Response");
    }

    pugi::xml_node binding = definitions.append_child("wsdl:binding");
    setText(binding, "name", "DataQueryServiceSoapBinding");
    // Refers to the portType by the name set above.
    setText(binding, "type", "impl:DataQueryService");
    pugi::xml_node soapBinding = binding.append_child("wsdlsoap:binding");
    setText(soapBinding, "style", "rpc");
    setText(soapBinding, "transport", httpTransport);
    for (const soap::OperationInfo& op : operations) {
        const std::string name(op.name);
        pugi::xml_node operation = binding.append_child("wsdl:operation");
        setText(operation, "name", name);
        // The action is empty for every operation, so it cannot tell them apart.
        setText(operation.append_child("wsdlsoap:operation"), "soapAction", "");
        for (const char* direction : {"input", "output"}) {
            // Compared as a string_view, since comparing the char pointers would compare addresses
            // and not text.
            const bool in = std::string_view(direction) == "input";
            pugi::xml_node io = operation.append_child((std::string("wsdl:") + direction).c_str());
            setText(io, "name", name + (in ? "Request" : "Response"));
            pugi::xml_node body = io.append_child("wsdlsoap:body");
            setText(body, "encodingStyle", std::string(soap::ns::soapEncoding));
            // Requests and responses take their namespaces from different settings: the input body
            // uses the service namespace, the output body the array namespace.
            setText(body, "namespace", in ? settings.serviceNamespace : implNs);
            setText(body, "use", "encoded");
        }
    }

    pugi::xml_node service = definitions.append_child("wsdl:service");
    setText(service, "name", "DataQueryServiceService");
    pugi::xml_node port = service.append_child("wsdl:port");
    setText(port, "binding", "impl:DataQueryServiceSoapBinding");
    setText(port, "name", "DataQueryService");
    setText(port.append_child("wsdlsoap:address"), "location", address);

    // Written by hand because only the root element is rendered, and render adds its text after
    // this.
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    soap::xml::render(definitions, out);
    return out;
}

}  // namespace mock
