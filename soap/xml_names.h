// Namespace handling over pugixml, which keeps qualified names as plain text.
#pragma once

#include <pugixml.hpp>
#include <string_view>

namespace soap::xml {

// "ns:name" -> "name"; "name" -> "name".
std::string_view localName(std::string_view qualified);
// "ns:name" -> "ns"; "name" -> "".
std::string_view prefixOf(std::string_view qualified);
// The namespace bound to a prefix (empty prefix: the default namespace) at an
// element, searching it and its ancestors; empty when unbound.
std::string_view resolvePrefix(pugi::xml_node element, std::string_view prefix);
// The namespace of an element's own name.
std::string_view namespaceOf(pugi::xml_node element);
// The attribute of that local name in that namespace; null when absent.
pugi::xml_attribute attribute(pugi::xml_node element, std::string_view ns, std::string_view local);
// An attribute without prefix; null when absent.
pugi::xml_attribute unqualifiedAttribute(pugi::xml_node element, std::string_view name);
// ASCII letters in lower case; every other byte as it is.
inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// True when two texts are equal, ASCII letter case ignored.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A flag attribute that is set: "1" or "true" in any letter case (xsi:nil, mustUnderstand).
bool isTrueFlag(std::string_view value);

}  // namespace soap::xml
