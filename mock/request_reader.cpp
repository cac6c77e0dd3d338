#include "mock/request_reader.h"

#include <algorithm>
#include <vector>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/scalar_text.h"
#include "soap/text_encoding.h"
#include "soap/type_registry.h"
#include "soap/value_reader.h"
#include "soap/xml_names.h"
#include "wsse/security.h"

namespace mock {

namespace {

using soap::xml::localName;
using soap::xml::namespaceOf;

pugi::xml_node firstElement(pugi::xml_node parent) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return child;
    }
    return {};
}

pugi::xml_node childNamed(pugi::xml_node parent, std::string_view ns, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && localName(child.name()) == local &&
            namespaceOf(child) == ns) {
            return child;
        }
    }
    return {};
}

bool isNil(pugi::xml_node element) {
    for (const std::string_view ns : {soap::ns::xsi, soap::ns::xsi1999, soap::ns::xsi2000}) {
        const pugi::xml_attribute nil = soap::xml::attribute(element, ns, "nil");
        if (nil &&
            (std::string_view(nil.value()) == "true" || std::string_view(nil.value()) == "1")) {
            return true;
        }
    }
    return false;
}

// An element's text, with a character beyond U+FFFF written as two surrogate references
// joined into that character; `what` names the text in the error.
std::string textOf(pugi::xml_node element, const std::string& what) {
    std::string text = element.child_value();
    try {
        soap::joinSurrogatePairs(text);
    } catch (const soap::SoapError& e) {
        throw RequestError(what + " cannot be read: " + e.what());
    }
    return text;
}

// Walks the tree without recursion, so a deep document cannot exhaust the stack.
void checkDepth(const pugi::xml_document& document) {
    std::vector<std::pair<pugi::xml_node, int>> pending{{document.document_element(), 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > maxElementDepth) {
            throw RequestError("the request nests elements deeper than " +
                               std::to_string(maxElementDepth) + " levels");
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) pending.emplace_back(child, depth + 1);
        }
    }
}

// The parameter's text as the kind of value it holds.
dataquery::ArgumentValue parameterValue(const soap::ParameterInfo& parameter,
                                        const std::string& text) {
    const std::string name(parameter.name);
    switch (parameter.type->kind) {
        case soap::TypeKind::Integer:
            try {
                return soap::parseInteger(text);
            } catch (const std::exception&) {
                throw RequestError("the parameter '" + name + "' is not an integer");
            }
        case soap::TypeKind::Boolean:
            try {
                return soap::parseBoolean(text);
            } catch (const std::exception&) {
                throw RequestError("the parameter '" + name + "' is not a boolean");
            }
        case soap::TypeKind::Text:
        case soap::TypeKind::Record:
        case soap::TypeKind::Array:
            break;
    }
    return text;
}

}  // namespace

RequestReader::RequestReader(std::string_view body) {
    if (body.size() > maxRequestBytes) {
        throw RequestError("the request is larger than " + std::to_string(maxRequestBytes) +
                           " bytes");
    }
    // Checked first, so that after parsing a surrogate's three bytes come from references only.
    if (soap::isUtf8Document(body)) {
        if (const auto bad = soap::firstInvalidUtf8(body)) {
            throw RequestError("the request is not valid UTF-8 at offset " + std::to_string(*bad));
        }
    }
    // pugixml expands no entities of a DTD; a DOCTYPE is refused outright all the same.
    const pugi::xml_parse_result parsed = document_.load_buffer(
        body.data(), body.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) {
        throw RequestError(std::string("the request is not well-formed XML: ") +
                           parsed.description() + " at offset " + std::to_string(parsed.offset));
    }
    for (pugi::xml_node node = document_.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            throw RequestError("the request has a document type declaration, which is refused");
        }
    }
    checkDepth(document_);
    const pugi::xml_node envelope = document_.document_element();
    if (localName(envelope.name()) != "Envelope" ||
        namespaceOf(envelope) != soap::ns::soapEnvelope) {
        throw RequestError("the request is not a SOAP 1.1 envelope");
    }
    header_ = childNamed(envelope, soap::ns::soapEnvelope, "Header");
    body_ = childNamed(envelope, soap::ns::soapEnvelope, "Body");
    if (!body_) throw RequestError("the envelope has no Body");
    operation_ = firstElement(body_);
    if (!operation_) throw RequestError("the Body holds no operation element");
}

bool RequestReader::hasSecurityHeader() const {
    return childNamed(header_, wsse::secextNamespace, "Security");
}

std::optional<UsernameToken> RequestReader::usernameToken() const {
    if (!header_) return std::nullopt;
    const pugi::xml_node security = childNamed(header_, wsse::secextNamespace, "Security");
    const pugi::xml_node token = childNamed(security, wsse::secextNamespace, "UsernameToken");
    const pugi::xml_node user = childNamed(token, wsse::secextNamespace, "Username");
    const pugi::xml_node password = childNamed(token, wsse::secextNamespace, "Password");
    if (!user || !password) return std::nullopt;
    const std::string what = "the UsernameToken";
    UsernameToken read{textOf(user, what), textOf(password, what), {}, {}, {}, {}};
    if (const auto type = soap::xml::unqualifiedAttribute(password, "Type")) {
        read.passwordType = type.value();
    }
    if (const pugi::xml_node nonce = childNamed(token, wsse::secextNamespace, "Nonce")) {
        read.nonce = textOf(nonce, what);
        if (const auto encoding = soap::xml::unqualifiedAttribute(nonce, "EncodingType")) {
            read.nonceEncoding = encoding.value();
        }
    }
    if (const pugi::xml_node created = childNamed(token, wsse::utilityNamespace, "Created")) {
        read.created = textOf(created, what);
    }
    return read;
}

std::optional<MessageTimestamp> RequestReader::timestamp() const {
    const pugi::xml_node security = childNamed(header_, wsse::secextNamespace, "Security");
    const pugi::xml_node stamp = childNamed(security, wsse::utilityNamespace, "Timestamp");
    if (!stamp) return std::nullopt;
    MessageTimestamp read;
    const std::string what = "the Timestamp";
    if (const pugi::xml_node created = childNamed(stamp, wsse::utilityNamespace, "Created")) {
        read.created = textOf(created, what);
    }
    if (const pugi::xml_node expires = childNamed(stamp, wsse::utilityNamespace, "Expires")) {
        read.expires = textOf(expires, what);
    }
    return read;
}

std::string RequestReader::operationName() const {
    return std::string(localName(operation_.name()));
}

pugi::xml_node RequestReader::referred(pugi::xml_node element) const {
    const pugi::xml_attribute href = soap::xml::unqualifiedAttribute(element, "href");
    if (!href) return element;
    const std::string_view target = href.value();
    if (!target.starts_with('#'))
        throw RequestError("the reference '" + std::string(target) + "' is not local");
    const std::string_view id = target.substr(1);
    for (pugi::xml_node child = body_.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_attribute own = soap::xml::unqualifiedAttribute(child, "id");
        if (own && id == own.value()) return child;
    }
    throw RequestError("the reference '" + std::string(target) + "' leads nowhere");
}

dataquery::Call RequestReader::call() const {
    const std::string name = operationName();
    const std::string serviceNamespace = dataquery::contractSettings().serviceNamespace;
    if (namespaceOf(operation_) != serviceNamespace) {
        throw RequestError("the operation element '" + name + "' is not in the namespace " +
                           serviceNamespace);
    }
    const std::optional<dataquery::Operation> operation = dataquery::findOperation(name);
    if (!operation) throw RequestError("unknown operation '" + name + "'");
    dataquery::Call call = dataquery::Call::blank(*operation);
    const auto& parameters = dataquery::operationInfo(*operation).parameters;

    for (pugi::xml_node child = operation_.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string parameterName(localName(child.name()));
        const auto parameter =
            std::find_if(parameters.begin(), parameters.end(),
                         [&](const soap::ParameterInfo& p) { return p.name == parameterName; });
        if (parameter == parameters.end()) continue;  // not a part of this operation: ignored
        if (parameter->type->isRecord()) {
            soap::ValueReader reader(soap::typeRegistry());
            reader.indexDocument(document_.document_element());
            try {
                reader.readRecord(child, *parameter->type);
            } catch (const std::exception& e) {
                throw RequestError("the parameter '" + parameterName +
                                   "' cannot be read: " + e.what());
            }
            continue;
        }
        const pugi::xml_node value = referred(child);
        if (isNil(value)) continue;
        if (firstElement(value)) {
            throw RequestError("the parameter '" + parameterName + "' holds elements, not a value");
        }
        call.set(*parameter, parameterValue(*parameter, textOf(value, "the parameter '" +
                                                                          parameterName + "'")));
    }
    return call;
}

}  // namespace mock
