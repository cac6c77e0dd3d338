// Renders pugixml nodes as XML text with exactly the escaping the peer needs:
// markup characters, quotes, and the tab, CR and LF that parsers would normalise.
// Iterative, so the depth of a tree never reaches the stack.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace soap::xml {

// Appends one node (element, text, CDATA) and everything below it.
void render(pugi::xml_node node, std::string& out);
// Appends the children of a node, one after the other.
void renderChildren(pugi::xml_node node, std::string& out);
// The request text: the declaration <?xml version="1.0"?> and the root element.
std::string renderDocument(const pugi::xml_document& document);

}  // namespace soap::xml
