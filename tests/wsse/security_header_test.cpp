// The Security header block as the request carries it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/message_encoder.h"
#include "wsse/security.h"

namespace {

// A header block that can hold itself.
struct Loop : soap::SoapHeader {
    SOAP_REMOTABLE(Loop)
    std::shared_ptr<Loop> next;
};
// A single property pointing to its own class is enough to form a cycle.
constexpr soap::PropertyInfo loopProperties[] = {soap::field<&Loop::next>("next")};
const soap::TypeInfo Loop::staticType =
    soap::recordType<Loop>("Loop", "tests", nullptr, loopProperties);

using dataquery::DataQueryService;
using dataquery::Operation;

// Must stay above passwordElement, which is built from it: globals in one file are initialised in
// the order they are written.
const std::string passwordType =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-username-token-profile-1.0#PasswordText";

// The Header element of a `test` request carrying the given blocks.
std::string headerOf(const std::vector<soap::SoapHeader*>& blocks,
                     soap::TypeRegistry& types = soap::typeRegistry()) {
    const dataquery::DataQueryParams params;
    soap::MessageEncoder encoder(types);
    // The context holds the address of `params`, so that object has to live until the request is
    // built.
    soap::CallContext context{{&params}, nullptr};
    const std::string request =
        encoder.buildRequest(DataQueryService::interfaceInfo,
                             DataQueryService::operation(Operation::test), context, blocks);
    const auto begin = request.find("<SOAP-ENV:Header");
    if (begin == std::string::npos) return {};
    // 18 is the length of the end tag, so the result includes it. A request without a Header
    // element has already returned an empty string.
    const auto end = request.find("</SOAP-ENV:Header>") + 18;
    return request.substr(begin, end - begin);
}

// Cuts from the start of the Security element to the end of the header, so it gives exactly one
// block only when that block is the last. With no Security element substr throws and the test
// fails.
std::string blockOf(const std::vector<soap::SoapHeader*>& blocks) {
    const std::string header = headerOf(blocks);
    const auto begin = header.find("<NS1:Security");
    return header.substr(begin, header.rfind("</SOAP-ENV:Header>") - begin);
}

struct HeaderCase {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*adjust)(wsse::Security&);
    std::string block;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string userElement = R"(<NS1:Username xsi:type="NS1:Username">admin</NS1:Username>)";
const std::string passwordElement =
    R"(<NS1:Password xsi:type="NS1:Password" Type=")" + passwordType + R"(">secret</NS1:Password>)";

class SecurityBlock : public testing::TestWithParam<HeaderCase> {};

// Each case starts from the same fresh header, changes it and compares the whole block byte for
// byte, so attribute order and prefixes count as well.
TEST_P(SecurityBlock, IsWrittenExactly) {
    auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    GetParam().adjust(*security);
    EXPECT_EQ(blockOf({security.get()}), GetParam().block);
}

// The closing lambda turns `name` into part of the test's name, so names must be unique and hold
// just letters, digits or underscores. In the NoToken case the null token still appears, as a nil
// element without a prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityBlock,
    testing::Values(
        HeaderCase{
            "AsTheTestActionBuildsIt", [](wsse::Security&) {},
            R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="">)" +
                userElement + passwordElement + "</NS1:UsernameToken></NS1:Security>"},
        HeaderCase{
            "TokenIdAndEmptyUsernameId",
            [](wsse::Security& s) {
                s.usernameToken()->setId("tok-1");
                // An empty id differs from one never set: here the Username gets Id="", while in
                // the first case it has no Id at all.
                s.usernameToken()->username()->setId("");
            },
            R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="tok-1">)"
            R"(<NS1:Username xsi:type="NS1:Username" Id="">admin</NS1:Username>)" +
                passwordElement + "</NS1:UsernameToken></NS1:Security>"},
        HeaderCase{
            "AttributeValueKeepsTabsLineBreaksAndQuotes",
            [](wsse::Security& s) { s.usernameToken()->setId("a\tb\nc\r\"d&"); },
            R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="a&#9;b&#10;c&#13;&quot;d&amp;">)" +
                userElement + passwordElement + "</NS1:UsernameToken></NS1:Security>"},
        HeaderCase{
            "NoToken", [](wsse::Security& s) { s.setUsernameToken(nullptr); },
            R"(<NS1:Security xsi:type="NS1:Security"><UsernameToken xsi:nil="true"/></NS1:Security>)"},
        HeaderCase{
            "MarkupInNameAndPassword",
            [](wsse::Security& s) {
                // Element text is escaped less than an attribute value: the quote stays as it is
                // here but becomes a reference in the attribute case above. The carriage return is
                // a reference in both, since an XML parser would turn a bare one into a line feed.
                s.usernameToken()->username()->setText("a&b<c");
                s.usernameToken()->password()->setText("p\"w&<>\r");
            },
            R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="">)"
            R"(<NS1:Username xsi:type="NS1:Username">a&amp;b&lt;c</NS1:Username>)"
            R"(<NS1:Password xsi:type="NS1:Password" Type=")" +
                passwordType +
                R"(">p"w&amp;&lt;&gt;&#13;</NS1:Password></NS1:UsernameToken></NS1:Security>)"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(SecurityHeader, MustUnderstandAndActorAttributesOnTheBlock) {
    auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    security->mustUnderstandFlag = true;
    security->actor = "urn:gate";
    const std::string header = headerOf({security.get()});
    // Proves that the block is there. Without it the comparison below would also pass when neither
    // search finds anything, as both would give npos.
    EXPECT_NE(header.find(R"(</NS1:Security>)"), std::string::npos);
    // Equal positions mean that the first Security tag is the one with these exact attributes in
    // this order.
    EXPECT_EQ(
        header.find(
            R"(<NS1:Security xsi:type="NS1:Security" SOAP-ENV:mustUnderstand="1" SOAP-ENV:actor="urn:gate">)"),
        header.find("<NS1:Security"));
}

// The password has neither type nor text, so its element closes itself with no Type attribute. The
// user name is never set and comes out as a nil element.
TEST(SecurityHeader, PasswordWithoutTypeHasNoTypeAttribute) {
    wsse::Security security;
    auto token = std::make_shared<wsse::UsernameToken>();
    token->setPassword(std::make_shared<wsse::Password>());
    security.setUsernameToken(token);
    const std::string block = blockOf({&security});
    EXPECT_NE(block.find(R"(<NS1:Password xsi:type="NS1:Password"/>)"), std::string::npos) << block;
    EXPECT_NE(block.find(R"(<Username xsi:nil="true"/>)"), std::string::npos) << block;
}

TEST(SecurityHeader, HeaderlessRequestHasNoHeaderElementAndSameBlockRepeats) {
    EXPECT_EQ(headerOf({}), "");
    auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    // Encodes one header object twice with separate encoders; equal output shows that encoding
    // leaves nothing behind in the header.
    EXPECT_EQ(headerOf({security.get()}), headerOf({security.get()}));
}

TEST(SecurityHeader, InlineRecordThatContainsItselfIsRefused) {
    // A header class of this test's own, in registries of its own.
    soap::TypeRegistry types;
    // Separate registries keep Loop out of the shared ones that other tests use. The service is
    // registered here too because headerOf() builds a real `test` request around the block.
    soap::InterfaceRegistry interfaces;
    dataquery::registerDataQueryService(interfaces, types, {});
    types.registerClass(Loop::staticType, "urn:tests", "Loop");
    auto loop = std::make_shared<Loop>();
    // The record now owns itself, so its count cannot reach zero until the link is cut below.
    loop->next = loop;
    try {
        headerOf({loop.get()}, types);
        // Records the failure without leaving the test, so the cycle is still broken afterwards.
        ADD_FAILURE() << "no error raised";
    } catch (const soap::SoapMessageError& error) {
        EXPECT_STREQ(
            error.what(),
            "Must enable multiref output for objects when serializing a graph of objects - "
            "(Loop)");
    }
    loop->next.reset();  // break the cycle so the test leaks nothing
}

TEST(SecurityHeader, FreeingTheHeaderFreesTheWholeTreeOnce) {
    // Weak pointers watch the parts without keeping them alive, so they expire once the last owner
    // is gone.
    std::weak_ptr<wsse::UsernameToken> token;
    std::weak_ptr<wsse::Username> user;
    std::weak_ptr<wsse::Password> password;
    {
        auto security = wsse::makeUsernameTokenHeader("u", "p");
        token = security->usernameToken();
        user = security->usernameToken()->username();
        password = security->usernameToken()->password();
        // Shows that the token was alive inside the scope; otherwise a pointer that was never set
        // would pass the checks below.
        EXPECT_FALSE(token.expired());
    }
    // The header was the sole named owner, so leaving the scope must release the token and,
    // through it, the user name and password.
    EXPECT_TRUE(token.expired());
    EXPECT_TRUE(user.expired());
    EXPECT_TRUE(password.expired());
}

}  // namespace
