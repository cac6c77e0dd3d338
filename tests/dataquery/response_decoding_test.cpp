// Responses as real peers send them, and the rules the response reader reads them by.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dataquery/contract.h"
#include "soap/errors.h"
#include "soap/response_reader.h"
#include "support/fixtures.h"

namespace {

using namespace dataquery;
using testsupport::fixtureBody;

// Reads one body with a reader made for this call alone, so nothing the reader keeps passes from
// one test to the next. The cast is unchecked: Result has to be the class that the chosen
// operation returns, as DataQueryCountResult is for getRowCount. Null stays null through the cast,
// which is how tests recognise an answer without a result.
template <class Result = DataQueryResult>
std::shared_ptr<Result> decode(const std::string& body, Operation op = Operation::first) {
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                DataQueryService::interfaceInfo, DataQueryService::operation(op));
    return std::static_pointer_cast<Result>(reader.read(body));
}

// Pastes body in as raw markup and binds the prefixes e, xsi and xsd for it. Another ns changes
// what e stands for, so the same e:Body text can be sent in a different SOAP version.
std::string envelope(const std::string& body,
                     const std::string& ns = "http://schemas.xmlsoap.org/soap/envelope/") {
    return R"(<?xml version="1.0"?><e:Envelope xmlns:e=")" + ns +
           R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)" +
           body + "</e:Envelope>";
}

TEST(PeerCaptures, FirstTwoRowsWithScalarsAsReferences) {
    const auto result = decode(fixtureBody("first-2rows.http"));
    ASSERT_TRUE(result);
    // Type objects are compared by address, so equality means exactly this class and not a
    // subclass of it.
    EXPECT_EQ(&result->typeInfo(), &DataQueryResult::staticType);
    EXPECT_TRUE(result->successful);
    EXPECT_EQ(result->errorMessage, "");
    ASSERT_EQ(result->rows.size(), 2U);
    for (std::size_t r = 0; r < 2; ++r) {
        const auto& row = result->rows[r];
        ASSERT_TRUE(row);
        EXPECT_EQ(&row->typeInfo(), &item7::staticType);  // built as the array's element class
        EXPECT_EQ(row->primaryKey, static_cast<int>(r + 1));
        ASSERT_EQ(row->columns.size(), 3U);
        EXPECT_EQ(&row->columns[0]->typeInfo(), &item6::staticType);
        EXPECT_EQ(row->columns[0]->columnAlias, "ID");
        EXPECT_EQ(row->columns[0]->columnType, "Integer");
        EXPECT_EQ(row->columns[0]->columnValue, std::to_string(r + 1));
        EXPECT_EQ(row->columns[1]->columnAlias, "NAME");
        EXPECT_EQ(row->columns[1]->columnValue, "Item " + std::to_string(r + 1));
        EXPECT_EQ(row->columns[2]->columnAlias, "AMOUNT");
        EXPECT_EQ(row->columns[2]->columnType, "Float");
    }
}

TEST(PeerCaptures, TestAnswerHasTwoRows) {
    const auto result = decode(fixtureBody("test.http"), Operation::test);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->successful);
    EXPECT_EQ(result->rows.size(), 2U);
}

// Both answers come back as a null pointer, not as a result with no rows; the error answer further
// down does give a result object, and its rows are empty.
TEST(PeerCaptures, EmptyAndNilAnswersGiveNoResult) {
    EXPECT_FALSE(decode(fixtureBody("first-empty.http")));
    EXPECT_FALSE(decode(fixtureBody("first-nil.http")));
}

// A query error that the peer reports inside a normal answer raises nothing: callers learn of it
// from successful and errorMessage. SOAP faults, by contrast, are thrown.
TEST(PeerCaptures, ErrorAnswerCarriesMessage) {
    const auto result = decode(fixtureBody("first-error.http"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->successful);
    EXPECT_EQ(result->errorMessage, "Unknown query 'ERROR'");
    EXPECT_EQ(result->rows.size(), 0U);
}

TEST(PeerCaptures, RowCount) {
    const auto result =
        decode<DataQueryCountResult>(fixtureBody("getRowCount.http"), Operation::getRowCount);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rowCount, 50);
    EXPECT_TRUE(result->successful);
}

TEST(PeerCaptures, BrowserInfoWithFiltersAndNonAsciiText) {
    const auto info = decode<DataQueryBrowserInfo>(fixtureBody("getBrowserQueryInfo.http"),
                                                   Operation::getBrowserQueryInfo);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->successful);
    EXPECT_EQ(info->queryName, "KTRVItemBrowserQuery");
    ASSERT_EQ(info->filters.size(), 2U);
    EXPECT_EQ(&info->filters[0]->typeInfo(), &item8::staticType);
    EXPECT_EQ(info->filters[0]->caption, "Firm");
    EXPECT_EQ(info->filters[0]->type_, "Integer");  // "type" on the wire
    EXPECT_EQ(info->filters[1]->caption, "Posting date");
    EXPECT_EQ(info->filters[1]->list, "today;this week;this month");
    EXPECT_EQ(info->filters[1]->type_, "Date");
}

// The code is compared with its prefix as sent, such as ns1:InvalidSecurity. hasDetail says
// whether faultDetail must be filled or must be empty.
struct FaultCase {
    const char* fixture;
    const char* message;
    const char* code;
    bool hasDetail;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.fixture;
}

class PeerFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(PeerFaults, BecomeSoapFaults) {
    const FaultCase& c = GetParam();
    try {
        decode(fixtureBody(c.fixture));
        FAIL() << "no fault raised";
    } catch (const soap::SoapFault& fault) {
        EXPECT_STREQ(fault.what(), c.message);
        EXPECT_EQ(fault.faultCode, c.code);
        EXPECT_EQ(!fault.faultDetail.empty(), c.hasDetail);
        if (c.hasDetail) {
            EXPECT_TRUE(fault.faultDetail.starts_with("<detail>")) << fault.faultDetail;
            EXPECT_TRUE(fault.faultDetail.ends_with("</detail>"));
            EXPECT_NE(fault.faultDetail.find("FAULT</dq:forcedFault>"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, PeerFaults,
    testing::Values(
        FaultCase{"first-fault.http",
                  "DataQueryService: forced fault for the query 'FAULT' (operation first)",
                  "soapenv:Server", true},
        FaultCase{"test-wrong-password.http",
                  "WS-Security check failed: wrong user name or password",
                  "ns1:FailedAuthentication", false},
        FaultCase{"test-no-header.http",
                  "WS-Security check failed: the request has no wsse:Security header block",
                  "ns1:InvalidSecurity", false}));

// Responses that decode to a result or to none, without an error.
struct ReturnCase {
    // Also becomes the test's name through the lambda at the end of the suite, so it must be
    // unique and hold only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string body;
    // False means a null pointer. A result with default values, as for a reference to a missing
    // id, counts as true.
    bool hasResult;
    std::string errorMessage;  // of the result, when there is one
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

// Stands beside the response element in the Body and is reached through href "#a". Its text
// "picked" shows that the reader followed the reference instead of building a default record.
const std::string resultRecord =
    R"(<r id="a" xsi:type="ns:DataQueryResult" xmlns:ns="urn:dataquery.webtier.brelvo.com">)"
    R"(<errorMessage>picked</errorMessage></r>)";

class ReturnChoice : public testing::TestWithParam<ReturnCase> {};

TEST_P(ReturnChoice, Decodes) {
    const ReturnCase& c = GetParam();
    const auto result = decode(c.body);
    // When a result is expected but none comes, this check fails and the condition below keeps the
    // null pointer from being used.
    EXPECT_EQ(static_cast<bool>(result), c.hasResult);
    if (result) {
        EXPECT_EQ(result->errorMessage, c.errorMessage);
    }
}

// The response element's own name does not matter. An only child is the return value whatever it
// is called; among several, one called return in any letter case is chosen, while two children
// called one and two give no result. A Fault that comes second in the Body is ignored. An href
// without a target still gives a record, with default values, but a nil return gives null. Ids
// match without regard to letter case, so "#A" finds "a".
INSTANTIATE_TEST_SUITE_P(
    Responses, ReturnChoice,
    testing::Values(
        ReturnCase{"OnlyChildAnyNameFollowsHref",
                   envelope("<e:Body><x:anything xmlns:x=\"urn:x\"><whatever href=\"#a\"/>"
                            "</x:anything>" +
                            resultRecord + "</e:Body>"),
                   true, "picked"},
        ReturnCase{"TwoChildrenNeitherResultNorReturn",
                   envelope("<e:Body><resp><one href=\"#a\"/><two href=\"#a\"/></resp>" +
                            resultRecord + "</e:Body>"),
                   false, ""},
        ReturnCase{"ReturnInCapitalsIsChosen",
                   envelope("<e:Body><resp><one/><RETURN href=\"#a\"/></resp>" + resultRecord +
                            "</e:Body>"),
                   true, "picked"},
        ReturnCase{"ResponseWithoutChildren", envelope("<e:Body><resp/></e:Body>"), false, ""},
        ReturnCase{"BodyWithOnlyWhitespace", envelope("<e:Body>  \n </e:Body>"), false, ""},
        ReturnCase{"EnvelopeWithoutBody", envelope("<e:Other/>"), false, ""},
        ReturnCase{"NilReturn",
                   envelope("<e:Body><resp><return xsi:nil=\"true\"/></resp></e:Body>"), false, ""},
        ReturnCase{
            "Soap12Envelope",
            envelope("<e:Body><resp><return href=\"#a\"/></resp>" + resultRecord + "</e:Body>",
                     "http://www.w3.org/2003/05/soap-envelope"),
            true, "picked"},
        ReturnCase{"FaultNotFirstIsNoFault",
                   envelope("<e:Body><resp><return><errorMessage>first</errorMessage></return>"
                            "</resp><e:Fault><faultstring>x</faultstring></e:Fault></e:Body>"),
                   true, "first"},
        ReturnCase{
            "HeaderAfterBodyWithPrefixedMustUnderstand",
            envelope("<e:Body><resp/></e:Body><e:Header><h e:mustUnderstand=\"1\"/></e:Header>"),
            false, ""},
        ReturnCase{"HrefToMissingIdGivesDefaults",
                   envelope("<e:Body><resp><return href=\"#nowhere\"/></resp></e:Body>"), true, ""},
        ReturnCase{
            "IdsCompareWithoutLetterCase",
            envelope("<e:Body><resp><return href=\"#A\"/></resp>" + resultRecord + "</e:Body>"),
            true, "picked"}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

// half is the code unit as four capital hex digits, however the reference was written: the decimal
// 55357 is reported as D83D.
std::string loneSurrogate(const std::string& half) {
    return "Unpaired surrogate U+" + half +
           " in a character reference: a character beyond U+FFFF is written as a high "
           "surrogate followed by a low one";
}

// message is the full text of what(), not a part of it. An empty message still expects an error,
// one that carries no text, as for a fault without a faultstring.
struct ErrorCase {
    const char* name;
    std::string body;
    std::string message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ResponseErrors : public testing::TestWithParam<ErrorCase> {};

// Catches std::exception and compares the text alone, so the class of the error plays no part in
// these cases.
TEST_P(ResponseErrors, RaiseWithExactText) {
    const ErrorCase& c = GetParam();
    try {
        decode(c.body);
        FAIL() << "no error raised";
    } catch (const std::exception& error) {
        EXPECT_EQ(error.what(), c.message);
    }
}

// Near twins among the texts differ: an Envelope with no children says "SOAP request", repeated
// Bodies or Headers say "SOAP response", and an empty body says "SOAP Response" with a capital. An
// unhandled mustUnderstand header raises with or without a Body and is named without its prefix. A
// boolean accepts neither "yes" nor nil. For surrogates the message names the half at which
// pairing fails: in the order DE00, D83D that is DE00, and a blank between two halves leaves the
// first one alone.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseErrors,
    testing::Values(
        ErrorCase{"EmptyBody", "", "Invalid SOAP Response"},
        ErrorCase{"WrongRootNamespace", R"(<Envelope xmlns="urn:other"/>)",
                  "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
                  "urn:other:Envelope found"},
        ErrorCase{"WrongRootName",
                  R"(<a:Letter xmlns:a="http://schemas.xmlsoap.org/soap/envelope/"/>)",
                  "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
                  "http://schemas.xmlsoap.org/soap/envelope/:Letter found"},
        ErrorCase{"EnvelopeWithoutChildren", envelope(""), "Invalid SOAP request"},
        ErrorCase{"TwoBodies", envelope("<e:Body/><e:Body/>"), "Invalid SOAP response"},
        ErrorCase{"TwoHeaders", envelope("<e:Header/><e:Header/><e:Body/>"),
                  "Invalid SOAP response"},
        ErrorCase{"MustUnderstandOne", envelope("<e:Header><Sec mustUnderstand=\"1\"/></e:Header>"),
                  "Soap header Sec with attribute 'mustUnderstand' set to true was not handled"},
        ErrorCase{
            "MustUnderstandTrueInCapitals",
            envelope("<e:Header><w:Security xmlns:w=\"urn:w\" mustUnderstand=\"TRUE\"/>"
                     "</e:Header><e:Body/>"),
            "Soap header Security with attribute 'mustUnderstand' set to true was not handled"},
        ErrorCase{"FaultWithoutFaultstring",
                  envelope("<e:Body><e:Fault><faultcode>x:Client</faultcode></e:Fault></e:Body>"),
                  ""},
        ErrorCase{"BooleanThatIsNoBoolean",
                  envelope("<e:Body><r><return><successful>yes</successful></return></r></e:Body>"),
                  "Invalid property element: "},
        ErrorCase{
            "NilBoolean",
            envelope("<e:Body><r><return><successful xsi:nil=\"true\"/></return></r></e:Body>"),
            "Invalid property element: "},
        ErrorCase{"LoneHighSurrogateReference",
                  envelope("<e:Body><r><return><errorMessage>a&#xD83D;b</errorMessage></return>"
                           "</r></e:Body>"),
                  loneSurrogate("D83D")},
        ErrorCase{"LowSurrogateReferenceFirst",
                  envelope("<e:Body><r><return><errorMessage>&#xDE00;&#xD83D;</errorMessage>"
                           "</return></r></e:Body>"),
                  loneSurrogate("DE00")},
        ErrorCase{"TwoHighSurrogateReferences",
                  envelope("<e:Body><r><return><errorMessage>&#55357;&#55357;</errorMessage>"
                           "</return></r></e:Body>"),
                  loneSurrogate("D83D")},
        ErrorCase{"SurrogateReferencesApart",
                  envelope("<e:Body><r><return><errorMessage>&#xD83D; &#xDE00;</errorMessage>"
                           "</return></r></e:Body>"),
                  loneSurrogate("D83D")},
        ErrorCase{"LoneSurrogateReferenceInAFault",
                  envelope("<e:Body><e:Fault><faultcode>e:Server</faultcode>"
                           "<faultstring>&#xDFFF;</faultstring></e:Fault></e:Body>"),
                  loneSurrogate("DFFF")}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Needs a test of its own because the cases above compare text only, while the code is a member of
// SoapFault.
TEST(ResponseErrors, MustUnderstandFaultCode) {
    try {
        decode(envelope("<e:Header><Sec mustUnderstand=\"true\"/></e:Header>"));
        FAIL();
    } catch (const soap::SoapFault& fault) {
        EXPECT_EQ(fault.faultCode, "mustUnderstandFlag");
    }
}

TEST(ResponseErrors, IntegersOutsideThe32BitRangeOrMalformedAreConversionErrors) {
    // The first two lie one past each end of the int range. The empty text, a hex prefix and a
    // double sign are refused as well, so nothing is read as 0 or cut off at the first bad
    // character.
    for (const std::string text : {"2147483648", "-2147483649", "12a", "", "0x10", "+-1"}) {
        const std::string body =
            envelope("<e:Body><r><return><rowCount>" + text + "</rowCount></return></r></e:Body>");
        try {
            decode<DataQueryCountResult>(body, Operation::getRowCount);
            ADD_FAILURE() << text;
        } catch (const soap::ConversionError& error) {
            // The message puts two single quotes on each side of the text, so the empty text shows
            // as four quotes in a row.
            EXPECT_EQ(error.what(), "''" + text + "'' is not a valid integer value");
        }
    }
    // Both ends of the range are accepted, as are a plus sign and blanks or line ends around the
    // digits. The smallest int is written as a difference because 2147483648 by itself does not
    // fit a 32-bit int.
    for (const auto& [text, value] :
         std::vector<std::pair<std::string, int>>{{"2147483647", 2147483647},
                                                  {"-2147483648", -2147483647 - 1},
                                                  {"+7", 7},
                                                  {" 42\n", 42}}) {
        const auto result = decode<DataQueryCountResult>(
            envelope("<e:Body><r><return><rowCount>" + text + "</rowCount></return></r></e:Body>"),
            Operation::getRowCount);
        EXPECT_EQ(result->rowCount, value) << text;
    }
}

// Peers write a character beyond U+FFFF as references to its two surrogate halves.
TEST(PeerText, SurrogateReferencesGiveTheirCharacter) {
    // Each pair holds the element's content on the wire and the expected UTF-8. For D83D and DE00
    // the character is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, in UTF-8 F0 9F 98 80. Halves may
    // come in decimal or in hex of either letter case. D7FF and E000, the neighbours of the
    // surrogate range, must pass unchanged as characters of their own.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"smile &#xD83D;&#xDE00;!", "smile \xF0\x9F\x98\x80!"},
        {"&#55357;&#56832;&#xd83d;&#xde00;", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {"&#xD800;&#xDC00;", "\xF0\x90\x80\x80"},  // U+10000, the first
        {"&#xDBFF;&#xDFFF;", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last
        {"\xED\x9F\xBF&#xD7FF;\xEE\x80\x80",
         "\xED\x9F\xBF\xED\x9F\xBF\xEE\x80\x80"},  // around them
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // sent as UTF-8
    };
    for (const auto& [wire, text] : cases) {
        const auto result = decode(envelope("<e:Body><r><return><errorMessage>" + wire +
                                            "</errorMessage></return></r></e:Body>"));
        EXPECT_EQ(result->errorMessage, text) << wire;
    }
    try {
        // A fault's texts go through the same joining of halves: in the code, the string, the
        // actor and, inside the detail, in attribute values as well as text.
        decode(
            envelope("<e:Body><e:Fault><faultcode>e:&#xD83D;&#xDE00;</faultcode>"
                     "<faultstring>&#xD83D;&#xDE00;</faultstring><faultactor>&#xD83D;&#xDE00;"
                     "</faultactor><detail><d a=\"&#xD83D;&#xDE00;\">&#xD83D;&#xDE00;</d></detail>"
                     "</e:Fault></e:Body>"));
        FAIL() << "no fault raised";
    } catch (const soap::SoapFault& fault) {
        EXPECT_STREQ(fault.what(), "\xF0\x9F\x98\x80");
        EXPECT_EQ(fault.faultCode, "e:\xF0\x9F\x98\x80");
        EXPECT_EQ(fault.faultActor, "\xF0\x9F\x98\x80");
        EXPECT_EQ(fault.faultDetail,
                  "<detail><d a=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</d></detail>");
    }
}

TEST(ResponseErrors, MalformedXmlGivesParserText) {
    EXPECT_THROW(decode(envelope("<e:Body><r></e:Body>")), soap::XmlParseError);
}

TEST(ResponseErrors, DocumentTypeDeclarationIsRefused) {
    // substr(21) cuts off the XML declaration that envelope writes, which is 21 characters long,
    // since a second declaration is not allowed after the DOCTYPE. The entities are declared but
    // never used: the declaration alone is enough for the refusal.
    const std::string body =
        R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)" +
        envelope("<e:Body/>").substr(21);
    EXPECT_THROW(decode(body), soap::SoapMessageError);
}

// Text read as the peer wrote it, whether an element holds only text, text mixed with
// elements, or CDATA; the same when it stands in a fault's detail.
TEST(ResponseText, TextAloneMixedOrInCdataReadsAsWritten) {
    // With child elements the value is their markup. Without any it is plain text, so entities and
    // CDATA are resolved: "a", the CDATA content and "b" join to one string with bare angle
    // brackets.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a<b>x</b>c", "a<b>x</b>c"},
        {"<b>x</b>tail", "<b>x</b>tail"},
        {"a<![CDATA[<x>]]>b", "a<x>b"},
        {"&lt;&amp;", "<&"},
    };
    for (const auto& [wire, text] : cases) {
        const auto result = decode(envelope("<e:Body><r><return><errorMessage>" + wire +
                                            "</errorMessage></return></r></e:Body>"));
        EXPECT_EQ(result->errorMessage, text) << wire;
    }
    try {
        decode(
            envelope("<e:Body><e:Fault><faultstring>f</faultstring><detail>lead<d>x</d>"
                     "&amp;</detail></e:Fault></e:Body>"));
        FAIL() << "no fault raised";
    } catch (const soap::SoapFault& fault) {
        // Detail remains XML, so the ampersand keeps its escape here, unlike the one in an
        // errorMessage that holds only text.
        EXPECT_EQ(fault.faultDetail, "<detail>lead<d>x</d>&amp;</detail>");
    }
    // An Envelope that holds only text has children all the same: no error, no result.
    EXPECT_EQ(decode(envelope("text")), nullptr);
    // Even a single blank counts as a child, whereas the fully empty Envelope in the cases above
    // is an error.
    EXPECT_EQ(decode(envelope(" ")), nullptr);
}

}  // namespace
