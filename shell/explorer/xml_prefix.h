// The beginning of an XML document too long to show whole, made readable on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The longest beginning of `text` of at most `limit` bytes that ends between two pieces
// of markup (never inside a tag, comment, CDATA section or processing instruction),
// followed by the end tags of the elements still open there, so an XML parser reads it.
// Walks the text once, without recursion; `text` itself is answered when it fits.
std::string closedXmlPrefix(std::string_view text, std::size_t limit);
// The same beginning as it is, without the end tags; `text` itself when it fits.
std::string_view xmlPrefix(std::string_view text, std::size_t limit);

}  // namespace shell
