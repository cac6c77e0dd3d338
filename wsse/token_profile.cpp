/*
 * Builds security headers with a digest password, a nonce or a timestamp and refreshes them for
 * each request. The factory starts from the plain header and, unless the options are plain, makes
 * a closure that owns the options, the sources and the password if a digest needs it. That closure
 * runs once at once and is then stored in the block, so each later renew() reaches renewToken.
 */
#include "wsse/token_profile.h"

#include <cstdio>

#include "wsse/base64.h"
#include "wsse/password_digest.h"
#include "wsse/secure_random.h"

namespace wsse {

namespace {

template <class Time>
std::shared_ptr<Time> timeElement(std::string text) {
    auto element = std::make_shared<Time>();
    element->setText(std::move(text));
    return element;
}

// Fills the per-request parts of the block from new values of the sources.
void renewToken(Security& security, const std::string& password, const TokenOptions& options,
                const TokenSources& sources) {
    // The clock is read once, so the token's Created, the Timestamp's Created and the base of
    // Expires all agree.
    const auto now = sources.now();
    const std::string created = createdText(now);
    UsernameToken& token = *security.usernameToken();
    const bool digest = options.passwordType == PasswordType::digest;
    // A digest forces a nonce even when the option is off, since both it and Created enter the
    // hash.
    if (digest || options.nonce) {
        const NonceBytes bytes = sources.nonce();
        auto nonce = std::make_shared<Nonce>();
        nonce->setEncodingType(std::string(base64BinaryEncoding));
        nonce->setText(base64Encode(bytes));
        token.setNonce(std::move(nonce));
        token.setCreated(timeElement<Created>(created));
        // Hashes the raw nonce bytes and the same created text that was just put into the token. A
        // text password stays untouched.
        if (digest) token.password()->setText(passwordDigest(bytes, created, password));
    }
    if (options.timestampSeconds > 0) {
        auto timestamp = std::make_shared<Timestamp>();
        timestamp->setCreated(timeElement<Created>(created));
        timestamp->setExpires(timeElement<Expires>(
            createdText(now + std::chrono::seconds(options.timestampSeconds))));
        security.setTimestamp(std::move(timestamp));
    }
}

}  // namespace

TokenSources systemSources() {
    return {[] { return std::chrono::system_clock::now(); },
            [] {
                NonceBytes bytes{};
                fillSecureRandom(bytes);
                return bytes;
            }};
}

std::string createdText(std::chrono::system_clock::time_point time) {
    // Flooring drops the fraction, so 32.999 seconds become 32, and times before 1970 also round
    // to the earlier second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

std::shared_ptr<Security> makeUsernameTokenHeader(std::string user, std::string password,
                                                  const TokenOptions& options,
                                                  TokenSources sources) {
    const bool digest = options.passwordType == PasswordType::digest;
    // For a digest the Password stays empty until the renewal below fills it, so the plain text is
    // never placed in the block.
    auto security = makeUsernameTokenHeader(std::move(user), digest ? std::string() : password);
    // Plain options need no renewal: the sources are not used and renew() does nothing.
    if (options.plain()) return security;
    if (digest) security->usernameToken()->password()->setType(std::string(passwordDigestType));
    // Only the digest needs the password again; the text one is already in the token.
    auto renewal = [options, sources = std::move(sources),
                    secret = digest ? std::move(password) : std::string()](Security& block) {
        // The block comes in as a parameter. Capturing its shared pointer would make the block own
        // itself and never be freed.
        renewToken(block, secret, options, sources);
    };
    // Completes the block now, so it can be sent even before the first renew().
    renewal(*security);
    security->setRenewal(std::move(renewal));
    return security;
}

}  // namespace wsse
