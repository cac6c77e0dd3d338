/*
 * Decides whether a request's WS-Security header lets it through. faultFor runs the checks in a
 * fixed order and returns the first fault: header present, times, token present, password type,
 * nonce form, user and password, and last the replay check. timeFault reads the times with
 * parseDateTime and measures them against the policy's clock. The nonce cache is the state that
 * changes from request to request, and it has its own mutex. It must come last, because a nonce is
 * stored as soon as it is found fresh.
 */
#include "mock/token_check.h"

#include <algorithm>
#include <charconv>

#include "wsse/base64.h"
#include "wsse/password_digest.h"
#include "wsse/security.h"

namespace mock {

namespace {

// The prefix and its namespace go along with the code, since "wsse:" has no meaning in XML without
// a binding.
Fault securityFault(std::string_view code, std::string_view text) {
    return Fault{"wsse:" + std::string(code), "wsse", std::string(wsse::secextNamespace),
                 std::string(text)};
}

Fault invalidSecurity(const std::string& detail) {
    return securityFault("InvalidSecurity", std::string(invalidSecurityFaultText) + ": " + detail);
}

Fault expired(const std::string& detail) {
    return securityFault("MessageExpired", std::string(expiredFaultText) + ": " + detail);
}

// The digit test comes before from_chars, which would accept a minus sign or stop early: "-1" and
// "1x" are refused here. On failure, value is left as it was.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    const char* begin = text.data() + at;
    if (!std::all_of(begin, begin + count, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    std::from_chars(begin, begin + count, value);
    return true;
}

// False past the end of the text, so callers can probe any position without a length check.
bool separator(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// A time from the request, printable in a fault text.
std::string quoted(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 40)) {
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return "'" + out + (text.size() > 40 ? "...'" : "'");
}

}  // namespace

std::optional<AcceptedPassword> parseAcceptedPassword(std::string_view text) {
    if (text == "text") return AcceptedPassword::text;
    if (text == "digest") return AcceptedPassword::digest;
    if (text == "any") return AcceptedPassword::any;
    return std::nullopt;
}

// Reads fields at fixed positions, then an optional fraction, then a required zone, and returns
// the instant in UTC.
std::optional<SystemTime> parseDateTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || !separator(text, 4, '-') || !digits(text, 5, 2, month) ||
        !separator(text, 7, '-') || !digits(text, 8, 2, day) || !separator(text, 10, 'T') ||
        !digits(text, 11, 2, hour) || !separator(text, 13, ':') || !digits(text, 14, 2, minute) ||
        !separator(text, 16, ':') || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // The date, the 'T' and the time to the second fill positions 0 to 18, so a fraction or zone
    // starts at 19.
    std::size_t at = 19;
    if (separator(text, at, '.')) {  // fractions of a second: read, not counted
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        // A point with no digit after it is refused.
        if (at == first) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (separator(text, at, 'Z')) {
        ++at;
    } else if (separator(text, at, '+') || separator(text, at, '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        int offsetHours = 0, offsetRest = 0;
        if (!digits(text, at + 1, 2, offsetHours) || !separator(text, at + 3, ':') ||
            !digits(text, at + 4, 2, offsetRest) || offsetHours > 14 || offsetRest > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: "-05:30" gives -(5 * 60 + 30) = -330.
        offsetMinutes = sign * (offsetHours * 60 + offsetRest);
        // Steps over the sign, two digits, the colon and two digits.
        at += 6;
    } else {
        return std::nullopt;  // a time without a zone is no point in time
    }
    // Text left after the zone is refused. Second 60 is let through for leap seconds and runs over
    // into the next minute in the sum below.
    if (at != text.size() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Catches what the digit tests cannot, such as month 13 or 30 February.
    if (!date.ok()) return std::nullopt;
    // Local time minus offset is UTC: 12:30+02:00 gives 12 hours and 30 - 120 = -90 minutes, which
    // is 10:30.
    return std::chrono::sys_days(date) + std::chrono::hours(hour) +
           std::chrono::minutes(minute - offsetMinutes) + std::chrono::seconds(second);
}

NonceCache::Outcome NonceCache::remember(std::string_view text, SystemTime now) {
    // Kept by its SHA-1, so every entry has the same small size however long the text.
    const auto hash = wsse::sha1({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const std::string nonce(hash.begin(), hash.end());
    // Held through expiry, lookup and insertion, so of two simultaneous requests with the same
    // nonce only one is told fresh.
    const std::lock_guard lock(mutex_);
    // Entries are appended with their expiry time, so the walk can stop at the first one still
    // valid. A nonce stored at second 0 is still known at second 299 and forgotten at second 300.
    while (!byAge_.empty() && byAge_.front().first <= now) {
        seen_.erase(byAge_.front().second);
        byAge_.pop_front();
    }
    // Tested before the capacity, so a known nonce is reported as replayed even when the cache is
    // full. A replay does not extend the entry's life.
    if (seen_.contains(nonce)) return Outcome::replayed;
    if (seen_.size() >= capacity_) return Outcome::full;
    // Both containers must get the entry: the set answers lookups, and the queue tells when to
    // erase it from the set.
    seen_.insert(nonce);
    byAge_.emplace_back(now + securityWindow, nonce);
    return Outcome::fresh;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    const std::size_t length = std::max(a.size(), b.size());
    // Starts at 1 for unequal lengths, because the shorter text is padded with zeros below and a
    // text ending in zero bytes could otherwise match. Differences are gathered without an early
    // exit, so the time follows the longer length.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

// nonces_ takes its capacity from the member policy_, as the parameter has been moved from by
// then. This relies on policy_ being declared before nonces_.
TokenCheck::TokenCheck(Account account, SecurityPolicy policy)
    : account_(std::move(account)), policy_(std::move(policy)), nonces_(policy_.nonceCapacity) {}

// Times that are absent pass here; faultFor itself demands a Created where a digest needs one.
std::optional<Fault> TokenCheck::timeFault(const RequestReader& request, SystemTime now) const {
    const auto tooFar = [&](SystemTime time) {
        // The limits themselves are allowed: 300 seconds off in either direction passes, 301 does
        // not.
        return time > now + securityWindow || time < now - securityWindow;
    };
    const std::optional<UsernameToken> token = request.usernameToken();
    std::optional<MessageTimestamp> stamp = request.timestamp();
    // The pointers refer to stamp and token above, which must live as long as the loop. Null means
    // the whole block is missing; an empty optional means it has no Created.
    const std::pair<const char*, const std::optional<std::string>*> created[] = {
        {"the Timestamp's Created", stamp ? &stamp->created : nullptr},
        {"the UsernameToken's Created", token ? &token->created : nullptr},
    };
    for (const auto& [what, text] : created) {
        if (text == nullptr || !*text) continue;
        const auto time = parseDateTime(**text);
        if (!time) return invalidSecurity(std::string(what) + " " + quoted(**text) + " is no time");
        if (tooFar(*time)) {
            return expired(std::string(what) + " " + quoted(**text) +
                           " is more than 5 minutes from the server's time");
        }
    }
    if (stamp && stamp->expires) {
        const auto time = parseDateTime(*stamp->expires);
        if (!time) {
            return invalidSecurity("the Timestamp's Expires " + quoted(*stamp->expires) +
                                   " is no time");
        }
        // No tolerance here, unlike Created: an Expires one second in the past is refused, while
        // one equal to now passes.
        if (*time < now) {
            return expired("the Timestamp expired at " + quoted(*stamp->expires));
        }
    }
    return std::nullopt;
}

std::optional<Fault> TokenCheck::faultFor(const RequestReader& request) {
    if (!request.hasSecurityHeader()) {
        return securityFault("InvalidSecurity", missingSecurityFaultText);
    }
    // Read once, so the time checks and the nonce's expiry use the same instant.
    const SystemTime now = policy_.now();
    if (auto fault = timeFault(request, now)) return fault;
    const std::optional<UsernameToken> token = request.usernameToken();
    if (!token) return securityFault("FailedAuthentication", authenticationFaultText);

    // The Password's Type: none means text, as the profile says.
    const std::string type = token->passwordType.value_or(std::string(wsse::passwordTextType));
    const bool digest = type == wsse::passwordDigestType;
    if (!digest && type != wsse::passwordTextType) {
        return securityFault("UnsupportedSecurityToken", std::string(unsupportedTokenFaultText) +
                                                             ": the password type " + quoted(type) +
                                                             " is not known");
    }
    // With AcceptedPassword::any neither half is true, so both forms go on.
    if ((digest && policy_.passwords == AcceptedPassword::text) ||
        (!digest && policy_.passwords == AcceptedPassword::digest)) {
        return securityFault("UnsupportedSecurityToken",
                             std::string(unsupportedTokenFaultText) + ": this server takes " +
                                 (digest ? "the password as text" : "only a PasswordDigest"));
    }
    std::optional<std::vector<std::uint8_t>> nonce;
    if (token->nonce) {
        if (token->nonceEncoding && *token->nonceEncoding != wsse::base64BinaryEncoding) {
            return securityFault("UnsupportedSecurityToken",
                                 std::string(unsupportedTokenFaultText) +
                                     ": the Nonce's EncodingType " + quoted(*token->nonceEncoding) +
                                     " is not Base64Binary");
        }
        // Decoded for text passwords too, so a malformed Nonce is refused whatever the password
        // form.
        nonce = wsse::base64Decode(*token->nonce);
        if (!nonce || nonce->empty()) return invalidSecurity("the Nonce is not Base64");
    }
    // Guards the two dereferences in the digest computation below.
    if (digest && (!nonce || !token->created)) {
        return invalidSecurity("a PasswordDigest needs a Nonce and a Created in the token");
    }

    // Both compared, always, so the answer time says nothing about which one failed.
    const std::string expected =
        digest ? wsse::passwordDigest(*nonce, *token->created, account_.password)
               : account_.password;
    const bool user = constantTimeEquals(token->user, account_.user);
    const bool password = constantTimeEquals(token->password, expected);
    // One fault for both cases, so the reply does not tell whether the user or the password was
    // wrong.
    if (!user || !password) return securityFault("FailedAuthentication", authenticationFaultText);

    // Remembered only once the token is genuine: strangers cannot fill the memory.
    if (token->nonce) {
        switch (nonces_.remember(*token->nonce, now)) {
            case NonceCache::Outcome::fresh:
                break;
            case NonceCache::Outcome::replayed:
                return securityFault("FailedAuthentication",
                                     std::string(authenticationFaultText) +
                                         ": the Nonce was used within the last 5 minutes");
            case NonceCache::Outcome::full:
                // Refused rather than dropping an older nonce, which would then count as fresh
                // again.
                return invalidSecurity("too many nonces within 5 minutes; try again later");
        }
    }
    return std::nullopt;
}

}  // namespace mock
