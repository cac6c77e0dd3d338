// The UsernameToken profile's PasswordDigest: Base64(SHA-1(nonce bytes + Created text +
// password in UTF-8)). SHA-1 comes from OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wsse {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes);

std::string passwordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password);

}  // namespace wsse
