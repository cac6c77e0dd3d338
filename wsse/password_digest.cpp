/*
 * Computes the password digest of a UsernameToken: the three parts are joined in one buffer,
 * hashed by sha1 and returned as Base64.
 */
#include "wsse/password_digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "wsse/base64.h"

namespace wsse {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 20> digest{};
    unsigned int size = 0;
    // EVP_Digest returns 1 on success and stores the length it wrote; either check failing raises
    // an exception, so no zeroed or partial digest is returned.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
        size != digest.size()) {
        throw std::runtime_error("SHA-1 is not available");
    }
    return digest;
}

// The parts follow one another without separators. The nonce is the raw bytes, not its Base64
// text, and created must be exactly the text sent in the Created element, or the receiver computes
// another value.
std::string passwordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password) {
    std::vector<std::uint8_t> input(nonce.begin(), nonce.end());
    input.insert(input.end(), created.begin(), created.end());
    input.insert(input.end(), password.begin(), password.end());
    const auto digest = sha1(input);
    std::fill(input.begin(), input.end(), std::uint8_t{0});  // it held the password
    return base64Encode(digest);
}

}  // namespace wsse
