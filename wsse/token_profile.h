// The UsernameToken as deployments configure it beyond the plain password: a Nonce and
// Created in the token, the password as PasswordDigest, a wsu:Timestamp in the block.
// With the default options the header is the plain one, byte for byte.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wsse/security.h"

namespace wsse {

enum class PasswordType { text, digest };

struct TokenOptions {
    PasswordType passwordType = PasswordType::text;
    // A Nonce and Created in the token with a text password (a digest always has them).
    bool nonce = false;
    // Seconds from Created to Expires of a wsu:Timestamp; 0: no Timestamp.
    std::int64_t timestampSeconds = 0;

    bool plain() const {
        return passwordType == PasswordType::text && !nonce && timestampSeconds == 0;
    }
};

using NonceBytes = std::array<std::uint8_t, 16>;

// Where the per-request values come from; tests pin them.
struct TokenSources {
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<NonceBytes()> nonce;
};
// The system clock and the system's secure random source.
TokenSources systemSources();

// UTC "YYYY-MM-DDThh:mm:ssZ", whole seconds: the precision every peer reads.
std::string createdText(std::chrono::system_clock::time_point time);

// The header for `options`: plain ones give makeUsernameTokenHeader(user, password); the
// others get a new Nonce, Created and Timestamp from `sources` now and at every renew(),
// that is before every request the header goes into.
std::shared_ptr<Security> makeUsernameTokenHeader(std::string user, std::string password,
                                                  const TokenOptions& options,
                                                  TokenSources sources = systemSources());

}  // namespace wsse
