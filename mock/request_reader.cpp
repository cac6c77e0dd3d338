/*
 * Reads the envelope once, in the constructor, into message_, and lets the other methods pick from
 * it what the mock needs. An envelope that cannot be read at all fails in the constructor. A
 * problem within the token, the timestamp or a parameter is raised by the method that asks for
 * that part, so operationName() still works when call() would throw. What these checks find wrong
 * is reported as RequestError, with text meant for the fault string.
 */
#include "mock/request_reader.h"

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/interface_registry.h"
#include "soap/scalar_text.h"
#include "soap/type_registry.h"

namespace mock {

namespace {

// What could not be read, after the name of what it was read for: the element inside the
// value that cannot be read, with its path when it lies deeper than the value's children.
[[noreturn]] void refuse(const std::string& what, const soap::RequestProblem& problem) {
    // A path without a slash means the value itself is at fault, and only the reason follows. One
    // slash adds the element's name; a second slash, or an '@' in such a path, adds the path as
    // well, because the name alone would not say where it is.
    std::string said = what + " cannot be read";
    const std::string& path = problem.path;
    const bool inside = path.find('/') != std::string::npos;
    if (inside) {
        said += ": the element '" + problem.element + "'";
        if (path.find('/') != path.rfind('/') || path.find('@') != std::string::npos) {
            said += " at " + path;
        }
    }
    try {
        // Rethrowing is the way to get at the message in a stored exception. The pointer must not
        // be null, so callers test the problem first. The RequestError thrown in the first handler
        // leaves the function; the catch-all beside it does not see it.
        std::rethrow_exception(problem.error);
    } catch (const std::exception& e) {
        // A scalar's problem is worded to follow its element: "... holds 'x', which is not".
        const std::string_view why = e.what();
        throw RequestError(said + (inside && why.starts_with("holds ") ? " " : ": ") +
                           std::string(why));
    } catch (...) {
        throw RequestError(said);
    }
}

// The text of a part of the security header; none when the part is absent.
template <class Part>
std::optional<std::string> textOf(const std::shared_ptr<Part>& part) {
    // Keeps an absent part apart from an empty one: a missing element gives none, an empty element
    // gives whatever text() holds.
    if (!part) return std::nullopt;
    return part->text();
}

// The parameter's text as the kind of value it holds.
dataquery::ArgumentValue parameterValue(const soap::ParameterInfo& parameter,
                                        const std::string& text) {
    const std::string name(parameter.name);
    // The parser's own message is dropped for one that names the parameter. Kinds other than
    // integer and Boolean leave the switch and return the text unchanged.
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
    // Measured before parsing, so an oversized body costs no parsing. The limit itself is allowed:
    // 8388608 bytes pass, one more is refused.
    if (body.size() > maxRequestBytes) {
        throw RequestError("the request is larger than " + std::to_string(maxRequestBytes) +
                           " bytes");
    }
    soap::RequestReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                               dataquery::DataQueryService::interfaceInfo,
                               static_cast<std::size_t>(maxElementDepth));
    try {
        // Only SoapError becomes a RequestError; an exception of another type passes through to
        // the caller unchanged.
        message_ = reader.read(body);
    } catch (const soap::SoapError& e) {
        throw RequestError(e.what());
    }
}

const wsse::Security* RequestReader::security() const {
    // The cast is unchecked and relies on the lookup having been made by the Security type. The
    // pointer is borrowed from message_ and must not outlive this reader.
    const soap::RequestHeaderBlock* block = message_.headerBlock(wsse::Security::staticType);
    return block == nullptr ? nullptr : static_cast<const wsse::Security*>(block->record.get());
}

// Lets a caller tell a request with no Security block from one whose block has no usable token;
// usernameToken() returns none for both.
bool RequestReader::hasSecurityHeader() const {
    return message_.headerBlock(wsse::Security::staticType) != nullptr;
}

std::optional<UsernameToken> RequestReader::usernameToken() const {
    const wsse::Security* block = security();
    if (block == nullptr || !block->usernameToken()) return std::nullopt;
    const wsse::UsernameToken& token = *block->usernameToken();
    // Checked before the parts are looked at, so that an unreadable token is refused with its
    // reason instead of passing for a missing one.
    if (const soap::RequestProblem problem = message_.problemWithin(&token, "UsernameToken")) {
        refuse("the UsernameToken", problem);
    }
    // A token without a user name or without a password counts as no token; elements that are
    // present but empty do not.
    if (!token.username() || !token.password()) return std::nullopt;
    const wsse::Password& password = *token.password();
    UsernameToken read{token.username()->text(), password.text(), {}, {}, {}, {}};
    // Set only when the attribute was sent, so the caller can tell an absent Type from a given
    // one. The nonce's encoding below follows the same rule, and stays none when there is no
    // nonce.
    if (password.typeSpecified()) read.passwordType = password.type();
    if (const auto& nonce = token.nonce()) {
        read.nonce = nonce->text();
        if (nonce->encodingTypeSpecified()) read.nonceEncoding = nonce->encodingType();
    }
    read.created = textOf(token.created());
    return read;
}

std::optional<MessageTimestamp> RequestReader::timestamp() const {
    const wsse::Security* block = security();
    if (block == nullptr || !block->timestamp()) return std::nullopt;
    const wsse::Timestamp& stamp = *block->timestamp();
    if (const soap::RequestProblem problem = message_.problemWithin(&stamp, "Timestamp")) {
        refuse("the Timestamp", problem);
    }
    // Each part is taken on its own, so a timestamp may come back with only one of them, or with
    // neither. The times are passed on as text, not interpreted here.
    return MessageTimestamp{textOf(stamp.created()), textOf(stamp.expires())};
}

std::string RequestReader::operationName() const {
    return message_.operationName;
}

dataquery::Call RequestReader::call() const {
    const std::string& name = message_.operationName;
    const std::string serviceNamespace = dataquery::contractSettings().serviceNamespace;
    // Tested before the name is looked up, so a known operation in a foreign namespace is reported
    // for its namespace, not as unknown.
    if (message_.operationNamespace != serviceNamespace) {
        throw RequestError("the operation element '" + name + "' is not in the namespace " +
                           serviceNamespace);
    }
    // Both a message without a recognised operation and one whose name findOperation does not know
    // end in the same error. Past that check message_.operation is not null, which the loop relies
    // on.
    const std::optional<dataquery::Operation> operation =
        message_.operation != nullptr ? dataquery::findOperation(message_.operation->name)
                                      : std::nullopt;
    if (!operation) throw RequestError("unknown operation '" + name + "'");
    dataquery::Call call = dataquery::Call::blank(*operation);
    const auto& parameters = message_.operation->parameters;
    // The two lists are paired by index, so arguments must hold an entry for each parameter, in
    // the same order, whether it was sent or not.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const soap::ParameterInfo& parameter = parameters[i];
        const soap::RequestArgument& argument = message_.arguments[i];
        if (!argument.present) continue;  // not sent: left as blank() has it
        const std::string what = "the parameter '" + std::string(parameter.name) + "'";
        // The params record is read, so that one that cannot be is refused; it is not kept.
        if (parameter.type->isRecord()) {
            if (argument.problem) refuse(what, argument.problem);
            continue;
        }
        // The order of the checks decides which error is reported: "id3" is refused as not local
        // for want of the '#', while "#id3" passes here and fails next if nothing has that id.
        if (!argument.reference.empty() && !argument.reference.starts_with('#')) {
            throw RequestError("the reference '" + argument.reference + "' is not local");
        }
        if (argument.unresolved) {
            throw RequestError("the reference '" + argument.reference + "' leads nowhere");
        }
        // Leaves the value blank() gave, and comes before the checks on content, so a nil
        // parameter is not faulted for what it holds.
        if (argument.nil) continue;
        if (argument.markup) throw RequestError(what + " holds elements, not a value");
        if (argument.problem) refuse(what, argument.problem);
        call.set(parameter, parameterValue(parameter, argument.text));
    }
    return call;
}

}  // namespace mock
