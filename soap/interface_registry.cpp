/*
 * Keeps one entry per service interface and answers from it the namespace, SOAP action, option
 * bits and return names a call needs. Entries are added first, and a default action can then be
 * attached to an entry that exists. Look-ups go through read() and hand back copies, with
 * fallbacks for an interface that has no entry. freezeRegistries() ends the registration phase for
 * this registry and the type registry together.
 */
#include "soap/interface_registry.h"

#include <stdexcept>

#include "soap/type_registry.h"

namespace soap {

// Matches by the address of the description, not by its name or id, so the InterfaceInfo must
// outlive the registry and be the same object in every call. The result points into entries_, and
// a later push_back may invalidate it.
const InterfaceEntry* InterfaceRegistry::find(const InterfaceInfo& type) const {
    for (const InterfaceEntry& e : entries_) {
        if (e.type == &type) return &e;
    }
    return nullptr;
}

void InterfaceRegistry::registerInterface(const InterfaceInfo& type, std::string_view namespaceUri,
                                          std::string_view wsdlEncoding, std::string_view doc,
                                          std::string_view extName) {
    const auto lock = lockForWriting("interface", type.name);
    // The first registration wins: a repeat leaves the entry, its namespace and its options
    // untouched.
    if (find(type) != nullptr) return;
    InterfaceEntry e;
    e.name = type.name;
    e.moduleName = type.module;
    e.id = type.id;
    e.type = &type;
    e.wsdlEncoding = wsdlEncoding;
    e.documentation = doc;
    e.extName = extName;
    if (!namespaceUri.empty()) {
        e.namespaceUri = namespaceUri;
        e.options |= ioHasNamespace;
    } else {
        // Module "Shop" and name "IOrders" give "urn:Shop-IOrders"; ioHasNamespace stays clear,
        // marking the namespace as derived.
        e.namespaceUri = "urn:" + e.moduleName + "-" + e.name;
    }
    entries_.push_back(std::move(e));
}

// Must follow registerInterface for the same type: without an entry the action is dropped
// silently.
void InterfaceRegistry::registerDefaultSoapAction(const InterfaceInfo& type,
                                                  std::string_view defaultAction) {
    const auto lock = lockForWriting("interface", type.name);
    for (InterfaceEntry& e : entries_) {
        if (e.type == &type) {
            e.soapAction = defaultAction;
            e.options |= ioHasDefaultSoapAction;
            return;
        }
    }
}

bool InterfaceRegistry::isRegistered(const InterfaceInfo& type) const {
    return read([&] { return find(type) != nullptr; });
}

std::string InterfaceRegistry::namespaceOf(std::string_view interfaceId) const {
    return read([&] {
        for (const InterfaceEntry& e : entries_) {
            if (e.id == interfaceId) return e.namespaceUri;
        }
        return std::string();
    });
}

std::string InterfaceRegistry::soapActionOf(const InterfaceInfo& type,
                                            std::string_view operationName,
                                            std::size_t /*operationIndex*/) const {
    return read([&] {
        const InterfaceEntry* e = find(type);
        if (e == nullptr) return std::string();
        if ((e->options & ioHasDefaultSoapAction) != 0) {
            std::string action = e->soapAction;
            static constexpr std::string_view placeholder = "%operationName%";
            // Only the first placeholder is replaced: "urn:x#%operationName%" with operation "Add"
            // becomes "urn:x#Add". An action without one is the same for all operations.
            if (auto at = action.find(placeholder); at != std::string::npos) {
                action.replace(at, placeholder.size(), operationName);
            }
            return action;
        }
        // Without a default action, namespace "urn:Shop-IOrders" and operation "Add" give
        // "urn:Shop-IOrders#Add".
        return e->namespaceUri + "#" + std::string(operationName);
    });
}

unsigned InterfaceRegistry::optionsOf(const InterfaceInfo& type) const {
    return read([&] {
        const InterfaceEntry* e = find(type);
        return e == nullptr ? 0U : e->options;
    });
}

std::string InterfaceRegistry::operationWireName(const InterfaceInfo& /*type*/,
                                                 std::string_view operation) const {
    return std::string(operation);  // no renames are registered
}

std::string InterfaceRegistry::parameterWireName(const InterfaceInfo& /*type*/,
                                                 std::string_view /*operation*/,
                                                 std::string_view parameter) const {
    return std::string(parameter);
}

std::string InterfaceRegistry::returnNames(const InterfaceInfo& type) const {
    return read([&] {
        const InterfaceEntry* e = find(type);
        if (e != nullptr && (e->options & ioHasReturnNames) != 0) return e->returnNames;
        return std::string("Result;Return");
    });
}

InterfaceRegistry& interfaceRegistry() {
    // Built on first use, so registrations run from other files' static initialisers find it
    // ready.
    static InterfaceRegistry registry;
    return registry;
}

void freezeRegistries() {
    typeRegistry().freeze();
    interfaceRegistry().freeze();
}

}  // namespace soap
