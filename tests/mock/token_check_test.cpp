// The mock's check of the security header beyond the plain password, with requests as the
// client writes them and both clocks pinned: the digest, the Nonce's replay, the
// Created's and the Timestamp's age, and the password forms the mock is told to accept.
#include <gtest/gtest.h>

#include <ostream>

#include "dataquery/contract.h"
#include "mock/token_check.h"
#include "mock_test_support.h"
#include "soap/message_encoder.h"
#include "wsse/token_profile.h"

namespace {

using namespace mocktest;
using namespace std::chrono;
using mock::AcceptedPassword;
using wsse::PasswordType;

// Sends requests made by the client's own header and message code to mock services whose clock is
// a variable of the test, and checks whether each is served or which fault it gets.
// clientRequest() shifts the client's clock and picks the nonce, and policyAt() sets the password
// forms and the clock on the server's side. The table's cases each run against a new service,
// while the replay test keeps one service and moves its clock. The nonce cache and the date parser
// are also tested directly.
const mock::SystemTime mockNow = sys_days{2026y / 12 / 15} + 21h;

// A `test` request as the client writes it, its clock `skew` away from the mock's.
std::string clientRequest(const wsse::TokenOptions& options, const std::string& password,
                          seconds skew, std::uint8_t nonceSeed = 0) {
    // Both sources are fixed, so equal arguments give the same time and the same nonce. A repeated
    // seed is thus a replayed nonce, and seed 0 gives the run of A's that the NonceNotBase64 row
    // edits.
    wsse::TokenSources sources{[skew] { return mockNow + skew; },
                               [nonceSeed] {
                                   wsse::NonceBytes bytes{};
                                   bytes.fill(nonceSeed);
                                   return bytes;
                               }};
    // Has to live until buildRequest() returns, because `blocks` holds just a raw pointer to the
    // header. The same goes for `params`, whose address is in the context.
    auto security = wsse::makeUsernameTokenHeader(testUser, password, options, sources);
    const dataquery::DataQueryParams params;
    soap::MessageEncoder encoder(soap::typeRegistry());
    soap::CallContext context{{&params}, nullptr};
    const std::vector<soap::SoapHeader*> blocks{security.get()};
    return encoder.buildRequest(dataquery::DataQueryService::interfaceInfo,
                                dataquery::DataQueryService::operation(dataquery::Operation::test),
                                context, blocks);
}

// A missing marker gives a text that is no request instead of an exception: the table is filled
// while GoogleTest registers the cases, outside the body of a test. A row that expects a security
// fault or a served request then fails.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) return "edit not applicable: " + from;
    return text.replace(at, from.size(), to);
}

// Between two markers, inclusive of both, removed.
std::string without(std::string text, const std::string& begin, const std::string& end) {
    // The end marker is searched from the begin marker on, so an earlier one does not count.
    // Cutting from "<x>" to "</x>" in "ab<x>1</x>cd" has from = 2 and to = 6, erases 6 + 4 - 2 = 8
    // characters and leaves "abcd".
    const auto from = text.find(begin);
    const auto to = text.find(end, from);
    if (from == std::string::npos || to == std::string::npos) return "nothing to remove";
    return text.erase(from, to + end.size() - from);
}

// Keeps the pointer, not the time: a test that changes its variable moves the server's clock. The
// variable must outlive the service that uses the policy.
mock::SecurityPolicy policyAt(AcceptedPassword passwords, const mock::SystemTime* now) {
    mock::SecurityPolicy policy;
    policy.passwords = passwords;
    policy.now = [now] { return *now; };
    return policy;
}

struct CheckCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    AcceptedPassword accepted;
    std::string request;
    std::string faultcode;  // empty: served
    std::string faultPart;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

const wsse::TokenOptions text{};
// The flag adds a Nonce to a text password. A digest has one without it, as the rows that edit the
// Nonce of a `digest` request show.
const wsse::TokenOptions textNonce{PasswordType::text, true, 0};
const wsse::TokenOptions digest{PasswordType::digest, false, 0};
// The last value is the Timestamp's lifetime in seconds: a client clock at 20:58:00 makes it
// expire at 20:59:00.
const wsse::TokenOptions digestStamp{PasswordType::digest, false, 60};

// Ages are judged against 21:00:00 with 5 minutes' tolerance either way: a Created 240 s ahead
// passes, 360 s ahead or behind does not. StaleTimestamp lives 600 s, from 20:54 to 21:04, so it
// has not expired and is refused for its Created alone. ExpiredTimestamp is the reverse: a Created
// 2 minutes old is near enough, but 60 s of life ended at 20:59. With -30 s the same lifetime
// lasts until 21:00:30 and is served.
std::vector<CheckCase> checkCases() {
    const std::string expired(mock::expiredFaultText);
    const std::string unsupported(mock::unsupportedTokenFaultText);
    const std::string invalid(mock::invalidSecurityFaultText);
    const std::string failed(mock::authenticationFaultText);
    // The edited rows search this request for its exact wire text, such as the Created
    // 2026-12-15T21:00:00Z. A password digest covers the nonce, the Created and the password but
    // not the user name, so DigestOfAnotherUser still has a matching digest and must be refused
    // for its name. A broken Nonce or Created must be reported as such and not as a failed digest.
    const std::string digestRequest = clientRequest(digest, testPassword, 0s);
    return {
        {"DigestAccepted", AcceptedPassword::digest, digestRequest, "", ""},
        {"DigestAcceptedByAny", AcceptedPassword::any, digestRequest, "", ""},
        {"TextAcceptedByAny", AcceptedPassword::any, clientRequest(text, testPassword, 0s), "", ""},
        {"TextWithNonceAccepted", AcceptedPassword::text,
         clientRequest(textNonce, testPassword, 0s), "", ""},
        {"DigestWithTimestampAccepted", AcceptedPassword::digest,
         clientRequest(digestStamp, testPassword, -30s), "", ""},
        {"ClockFourMinutesAheadAccepted", AcceptedPassword::digest,
         clientRequest(digest, testPassword, 240s), "", ""},
        {"DigestOfAWrongPassword", AcceptedPassword::digest,
         clientRequest(digest, "not-the-password", 0s), "wsse:FailedAuthentication", failed},
        {"DigestOfAnotherUser", AcceptedPassword::digest,
         edited(digestRequest, ">admin<", ">intruder<"), "wsse:FailedAuthentication", failed},
        {"TextToADigestServer", AcceptedPassword::digest, clientRequest(text, testPassword, 0s),
         "wsse:UnsupportedSecurityToken",
         unsupported + ": this server takes only a PasswordDigest"},
        {"DigestToATextServer", AcceptedPassword::text, digestRequest,
         "wsse:UnsupportedSecurityToken", unsupported + ": this server takes the password as text"},
        {"UnknownPasswordType", AcceptedPassword::any,
         edited(digestRequest, "#PasswordDigest", "#PasswordHash"), "wsse:UnsupportedSecurityToken",
         "the password type"},
        {"NonceInAnotherEncoding", AcceptedPassword::digest,
         edited(digestRequest, "#Base64Binary", "#HexBinary"), "wsse:UnsupportedSecurityToken",
         "EncodingType"},
        {"NonceNotBase64", AcceptedPassword::digest,
         edited(digestRequest, "AAAAAAAAAAAAAAAAAAAAAA==", "AAAA*AAA"), "wsse:InvalidSecurity",
         invalid + ": the Nonce is not Base64"},
        {"DigestWithoutNonce", AcceptedPassword::digest,
         without(digestRequest, "<NS1:Nonce", "</NS1:Nonce>"), "wsse:InvalidSecurity",
         "a PasswordDigest needs a Nonce and a Created"},
        {"CreatedNotATime", AcceptedPassword::digest,
         edited(digestRequest, "2026-12-15T21:00:00Z", "yesterday"), "wsse:InvalidSecurity",
         "the UsernameToken's Created 'yesterday' is no time"},
        {"CreatedSixMinutesAhead", AcceptedPassword::digest,
         clientRequest(digest, testPassword, 360s), "wsse:MessageExpired",
         expired + ": the UsernameToken's Created '2026-12-15T21:06:00Z' is more than 5 minutes"},
        {"StaleCreated", AcceptedPassword::digest, clientRequest(digest, testPassword, -360s),
         "wsse:MessageExpired", "is more than 5 minutes from the server's time"},
        {"StaleTimestamp", AcceptedPassword::text,
         clientRequest({PasswordType::text, false, 600}, testPassword, -360s),
         "wsse:MessageExpired", "the Timestamp's Created"},
        {"ExpiredTimestamp", AcceptedPassword::digest,
         clientRequest(digestStamp, testPassword, -120s), "wsse:MessageExpired",
         expired + ": the Timestamp expired at '2026-12-15T20:59:00Z'"},
    };
}

class TokenCheckCases : public testing::TestWithParam<CheckCase> {};

TEST_P(TokenCheckCases, AnswerAsWsSecuritySays) {
    // Lends only its store; the service under test is built below with the case's policy. A new
    // service for each case matters, because the rows share the nonce of seed 0 and would count as
    // replays in a common one.
    SampleMock sample;
    const mock::SystemTime now = mockNow;
    mock::MockService service(*sample.store, {testUser, testPassword},
                              policyAt(GetParam().accepted, &now));
    const mock::Answer answer = service.handle(GetParam().request);
    const auto [code, text] = decodeFault(answer.body);
    EXPECT_EQ(code, GetParam().faultcode) << text;
    EXPECT_NE(text.find(GetParam().faultPart), std::string::npos) << text;
    // The faultcode alone decides whether a row expects to be served, so the expected status is
    // derived from it.
    EXPECT_EQ(answer.status, GetParam().faultcode.empty() ? 200 : 500);
    EXPECT_EQ(answer.logLine.find(testPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Requests, TokenCheckCases, testing::ValuesIn(checkCases()),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TokenCheck, ANonceIsRefusedTheSecondTimeAndOnlyAGenuineOneIsRemembered) {
    registerTypes();
    SampleMock sample;
    mock::SystemTime now = mockNow;
    // Accepts both forms, because the same nonce is sent first with a digest and then with a text
    // password.
    mock::MockService service(*sample.store, {testUser, testPassword},
                              policyAt(AcceptedPassword::any, &now));
    // A stranger's request with that nonce is refused and leaves no trace.
    EXPECT_EQ(decodeFault(service.handle(clientRequest(digest, "guess", 0s, 7)).body).first,
              "wsse:FailedAuthentication");
    const std::string request = clientRequest(digest, testPassword, 0s, 7);
    EXPECT_EQ(service.handle(request).status, 200);
    now += 299s;  // still within the window, and Created still near enough
    const auto [code, text] = decodeFault(service.handle(request).body);
    EXPECT_EQ(code, "wsse:FailedAuthentication");
    // A replay has the same code as a wrong password, so only the text proves that the Nonce was
    // the reason.
    EXPECT_NE(text.find("the Nonce was used within the last 5 minutes"), std::string::npos);
    // The same nonce with a text password is the same nonce.
    EXPECT_EQ(decodeFault(service.handle(clientRequest(textNonce, testPassword, 0s, 7)).body).first,
              "wsse:FailedAuthentication");
    // A new nonce, with a Created equal to the moved clock, is served. The refusals before it
    // therefore came from the nonce and not from the later time.
    EXPECT_EQ(service.handle(clientRequest(digest, testPassword, 299s, 8)).status, 200);
}

// With room for two, a nonce is held for 300 s from its first use. The replay of "a" at 299 s does
// not renew it, or it would not be fresh at 300 s. The "c" turned away at 20 s is not stored, or
// it would count as replayed at 310 s.
TEST(TokenCheck, NoncesAreForgottenAfterTheWindowAndHeldOnlyUpToTheCapacity) {
    mock::NonceCache cache(2);
    using Outcome = mock::NonceCache::Outcome;
    EXPECT_EQ(cache.remember("a", mockNow), Outcome::fresh);
    EXPECT_EQ(cache.remember("b", mockNow + 10s), Outcome::fresh);
    EXPECT_EQ(cache.remember("c", mockNow + 20s), Outcome::full);
    // The cache is still full here, yet a known nonce must be reported as replayed and not as
    // full.
    EXPECT_EQ(cache.remember("a", mockNow + 299s), Outcome::replayed);
    EXPECT_EQ(cache.remember("a", mockNow + 300s), Outcome::fresh);  // forgotten, then new
    EXPECT_EQ(cache.remember("c", mockNow + 310s), Outcome::fresh);  // b forgotten too
    // "a" from 300 s and "c" from 310 s now fill both places.
    EXPECT_EQ(cache.remember("b", mockNow + 311s), Outcome::full);
}

TEST(TokenCheck, DefaultMockTakesTodaysRequests) {
    registerTypes();
    SampleMock sample;
    const mock::Answer answer = sample.service->handle(requestEnvelope("test", ""));
    EXPECT_EQ(answer.status, 200) << answer.body;
}

struct TimeCase {
    const char* text;
    std::optional<mock::SystemTime> time;
};

// An offset is subtracted to reach UTC: 22:30 at +01:30 and 19:00 at -02:00 are both 21:00Z. A
// fraction is accepted but does not change the time. A blank for the T, a day the month lacks,
// hour 24, a point without digits and trailing text are each refused.
TEST(TokenCheck, DateTimesAreReadWithTheirZone) {
    const TimeCase cases[] = {
        {"2026-12-15T21:00:00Z", mockNow},          {"2026-12-15T21:00:00.123Z", mockNow},
        {"2026-12-15T22:30:00+01:30", mockNow},     {"2026-12-15T19:00:00-02:00", mockNow},
        {"2026-12-15T21:00:00", std::nullopt},  // no zone
        {"2026-12-15 21:00:00Z", std::nullopt},     {"2026-02-30T21:00:00Z", std::nullopt},
        {"2026-12-15T24:00:00Z", std::nullopt},     {"2026-12-15T21:00:00.Z", std::nullopt},
        {"2026-12-15T21:00:00Zjunk", std::nullopt}, {"", std::nullopt},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(mock::parseDateTime(c.text), c.time) << c.text;
}

}  // namespace
