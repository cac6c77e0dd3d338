// Base64 (RFC 4648, with padding), as the Nonce and the PasswordDigest travel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wsse {

std::string base64Encode(std::span<const std::uint8_t> bytes);
// The bytes of padded Base64 text; none for anything else (a peer's text may be hostile).
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace wsse
