// Character-encoding checks on a response before it is parsed. The XML parser takes
// UTF-8 bytes as they come, so broken sequences are caught here instead of reaching
// the caller's records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

// True when the document is to be read as UTF-8: no byte-order mark of another
// encoding, no UTF-16 or UTF-32 byte pattern, and an XML declaration that names no
// encoding or names UTF-8.
bool isUtf8Document(std::string_view bytes);
// The offset of the first byte that does not belong to a well-formed UTF-8 sequence.
std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes);

// What becomes of a surrogate half that has no partner.
enum class LoneSurrogate {
    Refuse,       // XmlParseError naming it
    AsReference,  // written back as the reference "&#xD83D;", for text shown as XML
};

// Peers write a character beyond U+FFFF as references to its two surrogate halves
// (&#xD83D;&#xDE00;), and the parser turns each half into three bytes ED A0..BF xx, which
// are not UTF-8. Joins a high half followed directly by a low half into the four bytes of
// their character, in place. Text of a document that passed firstInvalidUtf8 can hold
// such bytes only from references, so nothing else is touched.
void joinSurrogatePairs(std::string& text, LoneSurrogate lone = LoneSurrogate::Refuse);

}  // namespace soap
