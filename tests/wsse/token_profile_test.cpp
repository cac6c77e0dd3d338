// The UsernameToken beyond the plain password: the digest and the Nonce, Created and
// Timestamp as the request carries them, with the clock and the random bytes pinned.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "soap/message_encoder.h"
#include "wsse/base64.h"
#include "wsse/password_digest.h"
#include "wsse/token_profile.h"

namespace {

using dataquery::DataQueryService;
using dataquery::Operation;
using namespace std::chrono;

// Builds a complete request for the test operation with the block as its only header, then cuts
// out the Header element with both of its tags. Comparing the whole element catches changes in
// namespace declarations, attributes and element order as well as in the values. The block is
// written as it stands, because this helper never calls renew().
std::string headerOf(soap::SoapHeader& block) {
    const dataquery::DataQueryParams params;
    soap::MessageEncoder encoder(soap::typeRegistry());
    soap::CallContext context{{&params}, nullptr};
    const std::vector<soap::SoapHeader*> blocks{&block};
    const std::string request =
        encoder.buildRequest(DataQueryService::interfaceInfo,
                             DataQueryService::operation(Operation::test), context, blocks);
    const auto begin = request.find("<SOAP-ENV:Header");
    // The closing tag is 18 characters long, so adding 18 moves the end from the start of that tag
    // to just past it. Another envelope prefix would need another number.
    const auto end = request.find("</SOAP-ENV:Header>") + 18;
    return request.substr(begin, end - begin);
}

// Makes a nonce that is easy to recognise: each byte is one more than the byte before, wrapping at
// 256 through the cast. With first = 0 the bytes are 00..0f, with first = 16 they are 10..1f, so a
// test can tell which draw they came from.
wsse::NonceBytes countingBytes(std::uint8_t first) {
    wsse::NonceBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// 2026-12-15T21:00:00Z, then one second later at each reading.
wsse::TokenSources pinnedSources() {
    // The counters sit behind shared pointers so that copies of the two lambdas go on counting
    // together. Counters captured by value would start over in each copy.
    auto tick = std::make_shared<int>(0);
    auto draw = std::make_shared<std::uint8_t>(0);
    // The post-increment hands out the old count, so the first reading is exactly 21:00:00 and the
    // second 21:00:01.
    return {[tick] { return sys_days{2026y / 12 / 15} + 21h + seconds((*tick)++); },
            [draw] {
                // The offset moves on by 16, the length of a nonce, so the second draw begins
                // where the first one ended.
                const auto bytes = countingBytes(*draw);
                *draw = static_cast<std::uint8_t>(*draw + 16);
                return bytes;
            }};
}

// The expected URIs are spelled out here and not taken from the constants in wsse/security.h, so a
// change to those constants makes the comparisons fail.
const std::string secext =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string utility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const std::string profile =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";
const std::string base64Binary =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// Ends just after the NS1 declaration with the tag still open. A case either adds ">" itself or
// appends withUtility, which declares NS2 and then closes the tag.
const std::string headerStart =
    R"(<SOAP-ENV:Header SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xmlns:NS1=")" +
    secext + R"(")";
const std::string withUtility = R"( xmlns:NS2=")" + utility + R"(">)";
// The empty Id is expected: UsernameToken writes its Id even when it was never set, while the
// unset Ids of Username and Password leave no attribute.
const std::string tokenStart =
    R"(<NS1:UsernameToken xsi:type="NS1:UsernameToken" Id=""><NS1:Username xsi:type="NS1:Username">admin</NS1:Username>)";
// Holds the first draw and the first clock reading. Sixteen bytes make five full groups of three
// and one byte over, hence 24 characters ending in "==".
const std::string nonceAndCreated =
    R"(<NS1:Nonce xsi:type="NS1:Nonce" EncodingType=")" + base64Binary +
    R"(">AAECAwQFBgcICQoLDA0ODw==</NS1:Nonce><NS2:Created xsi:type="NS2:Created">2026-12-15T21:00:00Z</NS2:Created>)";
const std::string textPassword = R"(<NS1:Password xsi:type="NS1:Password" Type=")" + profile +
                                 R"(#PasswordText">Tq7-only-in-tests-4</NS1:Password>)";
// Base64(SHA-1(bytes 00..0f + "2026-12-15T21:00:00Z" + "Tq7-only-in-tests-4")), computed
// outside this code with Python's hashlib:
//   python3 -c 'import hashlib,base64; n=bytes(range(16));
//     print(base64.b64encode(hashlib.sha1(n+b"2026-12-15T21:00:00Z"
//                                         +b"Tq7-only-in-tests-4").digest()).decode())'
const std::string digestPassword =
    R"(<NS1:Password xsi:type="NS1:Password" Type=")" + profile +
    R"(#PasswordDigest">AK5sCAPaZWO5ULjLWbg6UdUe6eE=</NS1:Password>)";
// Expires lies 300 seconds after Created, so this text fits only the cases whose timestampSeconds
// is 300.
const std::string timestamp =
    R"(<NS2:Timestamp xsi:type="NS2:Timestamp"><NS2:Created xsi:type="NS2:Created">2026-12-15T21:00:00Z</NS2:Created>)"
    R"(<NS2:Expires xsi:type="NS2:Expires">2026-12-15T21:05:00Z</NS2:Expires></NS2:Timestamp>)";

// One row of the table: the options and the exact Header element they must give. The name becomes
// part of the test's name, so it has to be unique among the rows and keep to letters and digits.
struct WireCase {
    const char* name;
    wsse::TokenOptions options;
    std::string header;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class TokenWire : public testing::TestWithParam<WireCase> {};

// The factory has already filled the block from the first reading and the first draw, so no
// renew() is needed here. Each case gets its own pinnedSources(), which keeps the expected values
// independent of the order in which the cases run.
TEST_P(TokenWire, IsWrittenExactly) {
    auto security = wsse::makeUsernameTokenHeader("admin", "Tq7-only-in-tests-4",
                                                  GetParam().options, pinnedSources());
    EXPECT_EQ(headerOf(*security), GetParam().header);
}

using wsse::PasswordType;

// Digest sets the nonce option to false and still expects a Nonce and Created, because the digest
// is computed from them. The timestamp cases expect the Timestamp before the token. In
// DigestWithTimestamp both Created elements show the same time, since one clock reading serves
// them both.
INSTANTIATE_TEST_SUITE_P(
    Variants, TokenWire,
    testing::Values(
        // The default options change nothing: the plain header, no utility namespace.
        WireCase{"Plain",
                 {},
                 headerStart + ">" + R"(<NS1:Security xsi:type="NS1:Security">)" + tokenStart +
                     textPassword + "</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>"},
        WireCase{"TextWithNonce",
                 {PasswordType::text, true, 0},
                 headerStart + withUtility + R"(<NS1:Security xsi:type="NS1:Security">)" +
                     tokenStart + textPassword + nonceAndCreated +
                     "</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>"},
        WireCase{"Digest",
                 {PasswordType::digest, false, 0},
                 headerStart + withUtility + R"(<NS1:Security xsi:type="NS1:Security">)" +
                     tokenStart + digestPassword + nonceAndCreated +
                     "</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>"},
        WireCase{"TextWithTimestamp",
                 {PasswordType::text, false, 300},
                 headerStart + withUtility + R"(<NS1:Security xsi:type="NS1:Security">)" +
                     timestamp + tokenStart + textPassword +
                     "</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>"},
        WireCase{"DigestWithTimestamp",
                 {PasswordType::digest, true, 300},
                 headerStart + withUtility + R"(<NS1:Security xsi:type="NS1:Security">)" +
                     timestamp + tokenStart + digestPassword + nonceAndCreated +
                     "</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>"}),
    [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(TokenProfile, DigestMatchesValuesComputedElsewhere) {
    // Computed with Python's hashlib and base64 (see digestPassword), the second with
    // bytes ff..f0 and a password with non-ASCII characters in UTF-8.
    EXPECT_EQ(wsse::passwordDigest(countingBytes(0), "2026-12-15T21:00:00Z", "Tq7-only-in-tests-4"),
              "AK5sCAPaZWO5ULjLWbg6UdUe6eE=");
    // Runs from ff down to f0, so every byte has its high bit set and a mistaken sign extension
    // would change the digest.
    wsse::NonceBytes down{};
    for (std::size_t i = 0; i < down.size(); ++i) down[i] = static_cast<std::uint8_t>(0xff - i);
    // The escapes give the UTF-8 bytes directly, whatever the encoding of the source file. The
    // characters & and < must enter the hash as they are, not in their XML-escaped form.
    EXPECT_EQ(wsse::passwordDigest(down, "2003-07-16T01:24:32Z", "p\xC3\xA4ssw\xC3\xB6rd&<"),
              "+yiq86PthuvPICI+gKuwp4+vqkY=");
}

// Lengths 0 to 16 pass through every remainder of a division by three, so no padding, one "=" and
// two are all covered, and the empty input too.
TEST(TokenProfile, Base64RoundTripsAndRefusesWhatIsNone) {
    const std::string text = "any carnal pleas";
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.begin() + long(size));
        const auto decoded = wsse::base64Decode(wsse::base64Encode(bytes));
        // ASSERT ends the test here, before the next line would dereference an empty optional.
        ASSERT_TRUE(decoded) << size;
        EXPECT_EQ(*decoded, bytes);
    }
    const std::vector<std::uint8_t> plea{'p', 'l', 'e', 'a'};
    EXPECT_EQ(wsse::base64Encode(plea), "cGxlYQ==");
    // Refused in this order: a length of 7, a length of 9 caused by the blank, padding before the
    // last group, three padding characters, a character after the padding, and characters outside
    // the alphabet.
    for (const char* bad : {"cGxlYQ=", "cGxl YQ==", "cGx=YQ==", "cGxlY===", "cGxlYQ=A", "****"}) {
        EXPECT_FALSE(wsse::base64Decode(bad)) << bad;
    }
}

TEST(TokenProfile, CreatedIsUtcToTheSecond) {
    // The fraction is dropped, not rounded: 32.999 seconds stay 32.
    EXPECT_EQ(wsse::createdText(sys_days{2003y / 7 / 16} + 1h + 24min + 32s + 999ms),
              "2003-07-16T01:24:32Z");
    EXPECT_EQ(wsse::createdText(sys_days{1999y / 12 / 31} + 23h + 59min + 59s),
              "1999-12-31T23:59:59Z");
}

// Every request, a repeated send too, gets a new Nonce and Created: renew() runs before each.
TEST(TokenProfile, RenewGivesANewNonceAndCreated) {
    wsse::TokenOptions options;
    options.passwordType = wsse::PasswordType::digest;
    options.timestampSeconds = 60;
    // Making the header uses up the first reading and the first draw, so the renew() below gets
    // the second of each.
    auto security =
        wsse::makeUsernameTokenHeader("admin", "Tq7-only-in-tests-4", options, pinnedSources());
    const std::string first = headerOf(*security);
    EXPECT_EQ(headerOf(*security), first);  // writing changes nothing
    security->renew();
    const std::string second = headerOf(*security);
    // renew() keeps the token and its Password object but puts new Nonce, Created and Timestamp
    // objects in place, so the parts are looked up after it has run.
    const auto& token = *security->usernameToken();
    // The second draw starts at 16, which gives the bytes 10..1f.
    EXPECT_EQ(token.nonce()->text(), wsse::base64Encode(countingBytes(16)));
    EXPECT_EQ(token.created()->text(), "2026-12-15T21:00:01Z");
    // The second reading, 21:00:01, plus the 60 seconds set above.
    EXPECT_EQ(security->timestamp()->expires()->text(), "2026-12-15T21:01:01Z");
    EXPECT_EQ(
        token.password()->text(),
        wsse::passwordDigest(countingBytes(16), "2026-12-15T21:00:01Z", "Tq7-only-in-tests-4"));
    EXPECT_NE(second, first);
}

// Passes no sources and so expects no particular nonce or time; it checks only that the password
// text is absent from the whole Header element.
TEST(TokenProfile, DigestNeverPutsThePasswordOnTheWire) {
    wsse::TokenOptions options;
    options.passwordType = wsse::PasswordType::digest;
    auto security = wsse::makeUsernameTokenHeader("admin", "Tq7-only-in-tests-4", options);
    EXPECT_EQ(headerOf(*security).find("Tq7-only-in-tests-4"), std::string::npos);
}

// Two random 16-byte draws agree with a chance of 1 in 2^128, so a failure here means that the
// source repeats itself.
TEST(TokenProfile, SystemNoncesDiffer) {
    const auto sources = wsse::systemSources();
    EXPECT_NE(sources.nonce(), sources.nonce());
}

}  // namespace
