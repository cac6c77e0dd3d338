// Renders pugixml nodes as XML text with exactly the escaping the peer needs:
// markup characters, quotes, and the tab, CR and LF that parsers would normalise.
// Iterative, so the depth of a tree never reaches the stack.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace soap::xml {

// Where escaped text goes: character data, or an attribute value in double quotes.
enum class EscapeContext { Text, Attribute };

// Appends the text with the references and entities it needs in that context.
void appendEscaped(std::string_view text, EscapeContext context, std::string& out);

// Appends one node (element, text, CDATA) and everything below it.
void render(pugi::xml_node node, std::string& out);
// Appends the children of a node, one after the other.
void renderChildren(pugi::xml_node node, std::string& out);
// The request text: the declaration <?xml version="1.0"?> and the root element.
std::string renderDocument(const pugi::xml_document& document);

}  // namespace soap::xml
