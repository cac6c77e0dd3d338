// Markup read as the XML parser reads it, for the trace's streaming indenter: names, the
// references of text and attribute values, a tag's attributes written back as readable_xml
// writes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::xml_reading {

// "&#x10FFFF;" and a little more: a reference is never longer.
inline constexpr std::size_t longestReference = 12;

// The blanks of XML: space, tab, line feed, carriage return.
bool isXmlSpace(char c);
// A character a name may start with (every byte of a multi-byte character counts).
bool startsXmlName(char c);

// The character a reference ("&amp;", "&#x41;") stands for, appended in UTF-8 (a surrogate
// half as three bytes, as the parser writes it); false for a reference the parser does not
// know, which then stays as it was written.
bool appendReferenced(std::string_view reference, std::string& out);

// The name at the start of `text`, and after it the attributes as readable_xml writes them
// (name="value", escaped, a line end or tab in a value as a blank), appended to `out`;
// `text` is what follows "<" or "<?" up to the tag's end. Answers the name.
std::string_view appendNameAndAttributes(std::string_view text, std::string& out);

}  // namespace shell::xml_reading
