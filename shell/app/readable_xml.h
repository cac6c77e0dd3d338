// A parsed message as the trace shows it: one element a line, two blanks a level, text
// escaped as the runtime writes it with control characters as references, and the
// content of every Password element replaced by the mask.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace shell {

// Deeper levels go on the line of the last indented one, so that the text of a document of
// any depth grows in proportion to it.
inline constexpr int maxIndentedDepth = 32;

// Appends the document's nodes. Iterative: the depth of a document never reaches the stack.
void appendReadableXml(const pugi::xml_document& document, std::string& out);

}  // namespace shell
