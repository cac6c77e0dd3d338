/*
 * Namespace-aware lookups over pugixml, which itself treats a name like a:b as plain text. Names
 * are split at the colon, and resolvePrefix finds the nearest declaration going outwards from an
 * element. The views answered point into the document or the given name, so they last only as long
 * as that text.
 */
#include "soap/xml_names.h"

#include <algorithm>

namespace soap::xml {

namespace {
constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
}  // namespace

std::string_view localName(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

std::string_view resolvePrefix(pugi::xml_node element, std::string_view prefix) {
    if (prefix == "xml") return xmlNamespace;
    for (pugi::xml_node n = element; n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            if (!name.starts_with("xmlns")) continue;
            // For the prefix ns the name must be xmlns:ns, 6 + 2 characters. The length is tested
            // first so that name[5] exists.
            if (prefix.empty() ? name.size() == 5
                               : (name.size() == 6 + prefix.size() && name[5] == ':' &&
                                  name.substr(6) == prefix)) {
                return a.value();
            }
        }
    }
    // An unbound prefix looks the same to callers as one bound to an empty text.
    return {};
}

std::string_view namespaceOf(pugi::xml_node element) {
    return resolvePrefix(element, prefixOf(element.name()));
}

pugi::xml_attribute attribute(pugi::xml_node element, std::string_view ns, std::string_view local) {
    for (pugi::xml_attribute a : element.attributes()) {
        const std::string_view name = a.name();
        const auto colon = name.find(':');
        // Attributes without a prefix are skipped, because a default namespace does not apply to
        // attributes.
        if (colon == std::string_view::npos || name.substr(colon + 1) != local) continue;
        if (resolvePrefix(element, name.substr(0, colon)) == ns) return a;
    }
    return {};
}

pugi::xml_attribute unqualifiedAttribute(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_attribute a : element.attributes()) {
        if (std::string_view(a.name()) == name) return a;
    }
    return {};
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal would otherwise read past the end of a shorter
    // b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool isTrueFlag(std::string_view value) {
    return value == "1" || equalsIgnoreCase(value, "true");
}

}  // namespace soap::xml
