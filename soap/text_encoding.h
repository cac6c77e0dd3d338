// Character-encoding checks on a response before it is parsed. The XML parser takes
// UTF-8 bytes as they come, so broken sequences are caught here instead of reaching
// the caller's records.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace soap {

// True when the document is to be read as UTF-8: no byte-order mark of another
// encoding, no UTF-16 or UTF-32 byte pattern, and an XML declaration that names no
// encoding or names UTF-8.
bool isUtf8Document(std::string_view bytes);
// The offset of the first byte that does not belong to a well-formed UTF-8 sequence.
std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes);

}  // namespace soap
