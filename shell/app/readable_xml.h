// A parsed message as the trace shows it: one element a line, two blanks a level, text
// escaped as the runtime writes it with control characters as references, and the
// content of every Password element replaced by the mask.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "soap/xml_writer.h"

namespace shell {

// Deeper levels go on the line of the last indented one, so that the text of a document of
// any depth grows in proportion to it.
inline constexpr int maxIndentedDepth = 32;

// Text escaped as the runtime writes it, a control character as a reference so that it
// never acts on a terminal.
void appendVisible(std::string_view text, soap::xml::EscapeContext context, std::string& out);
// The content of a CDATA section; a control character closes the section, stands as a
// reference and opens a new one.
void appendCdataContent(std::string_view text, std::string& out);

// Appends the document's nodes. Iterative: the depth of a document never reaches the stack.
void appendReadableXml(const pugi::xml_document& document, std::string& out);

}  // namespace shell
