// Requests the mock cannot or must not serve: each gets a SOAP fault, and the service
// goes on answering afterwards.
#include <gtest/gtest.h>

#include "mock/browser_store.h"
#include "mock/sample_data.h"
#include "mock/service.h"
#include "mock_test_support.h"
#include "soap/text_encoding.h"

namespace {

using namespace mocktest;

// Builds a table of bad requests and passes each to the handle() of one mock service that the
// whole suite shares, then compares the status, the fault code and a part of the fault text. After
// each bad request a good `first` call goes to the same service, so that damage left behind by the
// bad one would show there. Further tests compare the raw XML of two security faults, follow a
// character written as two surrogate references into the answer, and check the text comparison
// constantTimeEquals.
struct FaultCase {
    const char* name;
    std::string request;
    std::string faultcode;
    // Looked up anywhere in the fault text, whereas the code is compared whole, so a row can give
    // just a telling fragment.
    std::string faultstringPart;
};

const std::string wrongPassword = "not-the-password";
const std::string otherUser = "intruder";
// Also the good call sent after each bad request: with maxCount 2 the sample data must answer with
// the keys 1 and 2.
const std::string firstCall =
    stringParameter("queryName", "KTRVItemBrowser") + intParameter("maxCount", 2);

// The envelope with `from` replaced by `to`.
std::string edited(std::string envelope, const std::string& from, const std::string& to) {
    // Changes the first occurrence only. If `from` is missing, find() gives npos and replace()
    // throws std::out_of_range, so a row cannot go on with an envelope that was left unedited.
    return envelope.replace(envelope.find(from), from.size(), to);
}

const std::string unpairedSurrogate = "Unpaired surrogate U+D83D in a character reference";

// A null user and password must end in InvalidSecurity, a user with a null password in
// FailedAuthentication. That fault has the same text as for a wrong user or a wrong password, so
// the answer does not tell which of them was wrong. In DocumentType, substr(21) drops as many
// characters as a plain version 1.0 XML declaration has, so that the DOCTYPE follows the one
// declaration put in front.
std::vector<FaultCase> faultCases() {
    const std::string authentication(mock::authenticationFaultText);
    const std::string noHeader = requestEnvelope("test", "", nullptr, nullptr);
    return {
        {"WrongPassword", requestEnvelope("test", "", &testUser, &wrongPassword),
         "wsse:FailedAuthentication", authentication},
        {"WrongUser", requestEnvelope("test", "", &otherUser, &testPassword),
         "wsse:FailedAuthentication", authentication},
        {"NoHeader", noHeader, "wsse:InvalidSecurity", std::string(mock::missingSecurityFaultText)},
        {"HeaderWithoutSecurity",
         edited(noHeader, "<SOAP-ENV:Body", "<SOAP-ENV:Header/><SOAP-ENV:Body"),
         "wsse:InvalidSecurity", std::string(mock::missingSecurityFaultText)},
        {"EmptyPassword", requestEnvelope("first", firstCall, &testUser, nullptr),
         "wsse:FailedAuthentication", authentication},
        {"NotXml", "this is no XML <", "soapenv:Client", "not well-formed XML"},
        {"Empty", "", "soapenv:Client", "not well-formed XML"},
        {"Truncated", requestEnvelope("test", "").substr(0, 200), "soapenv:Client",
         "not well-formed XML"},
        {"NotAnEnvelope", "<Envelope/>", "soapenv:Client", "not a SOAP 1.1 envelope"},
        {"DocumentType",
         R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa">]>)" +
             requestEnvelope("test", "").substr(21),
         "soapenv:Client", "document type declaration"},
        {"UnknownOperation", requestEnvelope("drop", ""), "soapenv:Client",
         "unknown operation 'drop'"},
        {"BrokenUtf8", requestEnvelope("first", stringParameter("queryName", "a\xC3(b")),
         "soapenv:Client", "not valid UTF-8"},
        {"UnpairedSurrogateInAParameter",
         requestEnvelope("first", stringParameter("queryName", "x&#xD83D;")), "soapenv:Client",
         "the parameter 'queryName' cannot be read: " + unpairedSurrogate},
        {"UnpairedSurrogateInParams",
         edited(requestEnvelope("first", firstCall), "<firm ",
                "<customization xsi:type=\"xsd:string\">&#xD83D;</customization><firm "),
         "soapenv:Client",
         "the parameter 'params' cannot be read: the element 'customization': " +
             unpairedSurrogate},
        {"UnpairedSurrogateInTheUserName",
         edited(requestEnvelope("test", ""), ">admin<", ">admin&#xD83D;<"), "soapenv:Client",
         "the UsernameToken cannot be read: the element 'Username': " + unpairedSurrogate},
        {"NotAnInteger",
         requestEnvelope("first", stringParameter("queryName", "KTRVItemBrowser") +
                                      "<maxCount xsi:type=\"xsd:int\">ten</maxCount>"),
         "soapenv:Client", "'maxCount' is not an integer"},
        {"DanglingReference", requestEnvelope("first", R"(<queryName href="#77"/>)"),
         "soapenv:Client", "leads nowhere"},
        {"TooDeep",
         requestEnvelope("first", std::string(200 * 3, ' ')
                                      .replace(0, 0,
                                               [] {
                                                   std::string deep;
                                                   // All 200 elements are opened before the first is
                                                   // closed, so they nest 200 deep and the XML stays
                                                   // well-formed. The 600 opening and 800 closing
                                                   // characters go in front of the 600 spaces, because
                                                   // replace(0, 0, ...) removes nothing.
                                                   for (int i = 0; i < 200; ++i) deep += "<a>";
                                                   for (int i = 0; i < 200; ++i) deep += "</a>";
                                                   return deep;
                                               }())),
         "soapenv:Client", "deeper than"},
    };
}

class RequestFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mock_ = std::make_unique<SampleMock>(); }
    // Ends the mock with the suite and not at program exit, when other static objects may already
    // be destroyed.
    static void TearDownTestSuite() { mock_.reset(); }

    // Null until SetUpTestSuite has run, and the tests use it unchecked. What a request changes in
    // the mock stays there for the tests that follow.
    static inline std::unique_ptr<SampleMock> mock_;
};

TEST_F(RequestFaults, EachBadRequestGetsAFaultAndTheServiceKeepsServing) {
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.name);
        const mock::Answer answer = mock_->service->handle(c.request);
        EXPECT_EQ(answer.status, 500);
        const auto [code, text] = decodeFault(answer.body);
        EXPECT_EQ(code, c.faultcode);
        EXPECT_NE(text.find(c.faultstringPart), std::string::npos) << text;
        // A row such as WrongUser carries the right password, so neither the log line nor the
        // answer may quote it from the request.
        EXPECT_EQ(answer.logLine.find(testPassword), std::string::npos);
        EXPECT_EQ(answer.body.find(testPassword), std::string::npos);

        const mock::Answer next = mock_->service->handle(requestEnvelope("first", firstCall));
        // Has to end the test on failure, since the next line dereferences the decoded result.
        ASSERT_EQ(next.status, 200) << next.body;
        EXPECT_EQ(primaryKeys(*decodeResult(next.body)), (std::vector<std::int32_t>{1, 2}));
    }
}

// As the peer answers (test-wrong-password.http, test-no-header.http): the code's prefix
// bound to the WS-Security namespace on the faultcode element itself.
TEST_F(RequestFaults, TheSecurityFaultsDeclareTheirPrefix) {
    const std::string secext =
        R"(<faultcode xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)";
    // Matched as raw text, because the decoded fault is just a code and a text and no longer shows
    // where the prefix was declared. The second fragment runs on into the faultstring, so it also
    // fixes the order of the two elements.
    const std::pair<std::string, std::string> cases[] = {
        {requestEnvelope("test", "", &testUser, &wrongPassword),
         secext + "wsse:FailedAuthentication</faultcode>"},
        {requestEnvelope("test", "", nullptr, nullptr),
         secext + "wsse:InvalidSecurity</faultcode><faultstring>WS-Security check failed: the "
                  "request has no wsse:Security header block</faultstring>"},
    };
    for (const auto& [request, fault] : cases) {
        const mock::Answer answer = mock_->service->handle(request);
        EXPECT_NE(answer.body.find(fault), std::string::npos) << answer.body;
        EXPECT_EQ(answer.logLine.find(wrongPassword), std::string::npos);
    }
}

// Characters beyond U+FFFF come as two surrogate references and go back as UTF-8.
TEST_F(RequestFaults, SurrogateReferencesAreTheirCharacterInTheAnswer) {
    // The pair stands for 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8,
    // the four bytes expected in the message below.
    const mock::Answer answer = mock_->service->handle(requestEnvelope(
        "first", stringParameter("queryName", "&#xD83D;&#xDE00;") + intParameter("maxCount", 2)));
    // An unknown query is no fault: the answer has status 200 and the error travels in the
    // result's errorMessage.
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(soap::firstInvalidUtf8(answer.body), std::nullopt) << answer.body;
    EXPECT_EQ(decodeResult(answer.body)->errorMessage, "Unknown query '\xF0\x9F\x98\x80'");
}

// The unequal pairs differ in the last character or in length alone, so a comparison that stopped
// at the shorter text would take "ab" for "abc".
TEST(ConstantTimeEquals, ComparesWholeTexts) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : {Case{"", "", true}, Case{"abc", "abc", true}, Case{"abc", "abd", false},
                          Case{"abc", "ab", false}, Case{"", "a", false}}) {
        EXPECT_EQ(mock::constantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

}  // namespace
