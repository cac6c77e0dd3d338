// The mock's check of the WS-Security header: the user name and the password (as text or
// as PasswordDigest, as the mock is told to accept), a Nonce not seen within the last
// five minutes, a Created and a Timestamp within five minutes of the mock's clock. Each
// refusal is the fault WS-Security gives for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mock/request_reader.h"
#include "mock/response_writer.h"

namespace mock {

inline constexpr std::string_view authenticationFaultText =
    "The security token could not be authenticated or authorized";
// As the peer words it (test-no-header.http).
inline constexpr std::string_view missingSecurityFaultText =
    "WS-Security check failed: the request has no wsse:Security header block";
inline constexpr std::string_view invalidSecurityFaultText =
    "An error was discovered processing the <wsse:Security> header";
inline constexpr std::string_view unsupportedTokenFaultText = "An unsupported token was provided";
inline constexpr std::string_view expiredFaultText = "The message has expired";

// How far a Created may lie from the mock's clock, and how long a Nonce is remembered.
inline constexpr std::chrono::seconds securityWindow{300};

using SystemTime = std::chrono::system_clock::time_point;

struct Account {
    std::string user;
    std::string password;
};

// The password forms the mock accepts.
enum class AcceptedPassword { text, digest, any };
// "text", "digest" or "any"; none for anything else.
std::optional<AcceptedPassword> parseAcceptedPassword(std::string_view text);

struct SecurityPolicy {
    AcceptedPassword passwords = AcceptedPassword::text;
    std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
    // Most nonces remembered at once; a request that would need more is refused, so that
    // memory stays bounded (100000 within five minutes is over 300 requests a second).
    std::size_t nonceCapacity = 100000;
};

// An xsd:dateTime with a zone ("Z" or an offset) and optional fractions of a second; none
// for anything else.
std::optional<SystemTime> parseDateTime(std::string_view text);

// The nonces seen within the window, each forgotten when its window has passed. Safe to
// share between the mock's workers.
class NonceCache {
public:
    enum class Outcome { fresh, replayed, full };

    explicit NonceCache(std::size_t capacity) : capacity_(capacity) {}
    // Remembers a new nonce until `now` + the window.
    Outcome remember(std::string_view nonce, SystemTime now);

private:
    std::mutex mutex_;
    std::size_t capacity_;
    std::unordered_set<std::string> seen_;                  // SHA-1 of each nonce
    std::deque<std::pair<SystemTime, std::string>> byAge_;  // the same, oldest first
};

class TokenCheck {
public:
    TokenCheck(Account account, SecurityPolicy policy);

    // None when the request may be served; else the fault to answer with.
    std::optional<Fault> faultFor(const RequestReader& request);

private:
    std::optional<Fault> timeFault(const RequestReader& request, SystemTime now) const;

    Account account_;
    SecurityPolicy policy_;
    NonceCache nonces_;
};

// Equal texts, compared in a time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace mock
