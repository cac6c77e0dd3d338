// The request envelopes the peer expects, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataquery/contract.h"
#include "soap/errors.h"
#include "soap/message_encoder.h"
#include "wsse/security.h"

namespace {

using dataquery::DataQueryParams;
using dataquery::DataQueryService;
using dataquery::Operation;

// Compares complete encoded requests with text assembled by hand. The constants and paramsContent
// supply the expected bytes, while build runs the encoder on the arguments and headers of a test.
// Prefix numbers and ids run on through the whole message, so a header in front shifts those in
// the Body, and the expected strings must shift with it. The last test covers text that has to be
// refused instead of encoded.
const std::string envelopeOpen =
    R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";
const std::string encoding =
    R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")";
const std::string serviceNs = "http://dataquery.webtier.brelvo.com";
const std::string typeNs = "urn:dataquery.webtier.brelvo.com";
const std::string arrayNs = "http://localhost:9080/BrelvoWebTier/services/DataQueryService";

// The header takes the prefix NS1 and holds four records: Security, UsernameToken, Username and
// Password. In the tests that send it, the params record that follows has id 5.
const std::string securityHeader =
    "<SOAP-ENV:Header " + encoding +
    R"( xmlns:NS1="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
    R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="">)"
    R"(<NS1:Username xsi:type="NS1:Username">admin</NS1:Username>)"
    R"(<NS1:Password xsi:type="NS1:Password" Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText">secret</NS1:Password>)"
    R"(</NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>)";

// The 28 property elements of a DataQueryParams, from the table of kinds.
std::string paramsContent(int firm, int period, const std::string& arrayPrefix) {
    enum Kind { Record, ArrayKind, Text, Boolean, Integer };
    // The order is part of the expectation: the encoder writes the elements in the order of the
    // property table, so moving a row breaks the comparison. Properties at their default value are
    // written too, none is left out.
    const std::vector<std::pair<std::string, Kind>> properties = {
        {"browserFilters", Record},
        {"columnFilters", ArrayKind},
        {"customization", Text},
        {"disableAllLinks", Boolean},
        {"disableAllTerms", Boolean},
        {"disabledTableLinks", Text},
        {"disabledTerms", Text},
        {"enabledTableLinks", Text},
        {"enabledTerms", Text},
        {"firm", Integer},
        {"forceNoHint", Boolean},
        {"forceSubqueryRownum", Boolean},
        {"forceWhereRownum", Boolean},
        {"globalOrderName", Text},
        {"mainTableParams", Record},
        {"maxRowCount", Integer},
        {"negateAllTerms", Boolean},
        {"negatedTerms", Text},
        {"noJoins", Boolean},
        {"noOrder", Boolean},
        {"noSqlRowlimit", Boolean},
        {"onlyKeys", Boolean},
        {"parameterValues", ArrayKind},
        {"period", Integer},
        {"setValue", Text},
        {"tableLinksParams", ArrayKind},
        {"userOrder", Text},
        {"variableValues", ArrayKind},
    };
    std::string out;
    for (const auto& [name, kind] : properties) {
        switch (kind) {
            case Record:
                // A null record is written as nil and without a type, unlike the empty text below,
                // which keeps its type and is not nil.
                out += "<" + name + " xsi:nil=\"true\"/>";
                break;
            case ArrayKind:
                // The length stands in the type, so an empty array is item[0]. The prefix is a
                // parameter because its number depends on the header: NS4 with one, NS3 without.
                out += "<" + name + R"( xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType=")" +
                       arrayPrefix + ":item[0]\"/>";
                break;
            case Text:
                out += "<" + name + " xsi:type=\"xsd:string\"/>";
                break;
            case Boolean:
                out += "<" + name + " xsi:type=\"xsd:boolean\">false</" + name + ">";
                break;
            case Integer: {
                // The tests vary firm and period alone; the remaining integer, maxRowCount, stays
                // 0.
                const int value = name == "firm" ? firm : name == "period" ? period : 0;
                out += "<" + name + " xsi:type=\"xsd:int\">" + std::to_string(value) + "</" + name +
                       ">";
                break;
            }
        }
    }
    return out;
}

// Arguments are matched to the operation's parameters by position. The headers, and the records
// and text the arguments refer to, belong to the caller and must live until this returns.
std::string build(Operation op, std::vector<soap::Value> arguments,
                  const std::vector<soap::SoapHeader*>& headers) {
    soap::MessageEncoder encoder;
    soap::CallContext context{std::move(arguments), nullptr};
    return encoder.buildRequest(DataQueryService::interfaceInfo, DataQueryService::operation(op),
                                context, headers);
}

TEST(RequestEnvelope, WorkedExampleATestWithSecurityHeader) {
    const auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    const DataQueryParams params;
    // Prefixes are numbered NS1 for the security header, NS2 for the operation, NS3 for the types
    // and NS4 for the arrays. The Body tag already declares NS3 and NS4, ahead of NS2 in the text.
    // The record does not stand inside the operation: params is a reference to #5, and the element
    // with that id follows the operation within the Body.
    const std::string expected =
        envelopeOpen + securityHeader + "<SOAP-ENV:Body " + encoding + " xmlns:NS3=\"" + typeNs +
        "\" xmlns:NS4=\"" + arrayNs + "\"><NS2:test xmlns:NS2=\"" + serviceNs +
        "\"><params href=\"#5\"/></NS2:test>" +
        R"(<NS3:DataQueryParams id="5" xsi:type="NS3:DataQueryParams">)" +
        paramsContent(0, 0, "NS4") + "</NS3:DataQueryParams></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(build(Operation::test, {&params}, {security.get()}), expected);
}

TEST(RequestEnvelope, WorkedExampleBFirstAfterFirmAndPeriodSet) {
    const auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    DataQueryParams params;
    params.firm = 1;
    params.period = 1;
    const std::string expected =
        envelopeOpen + securityHeader + "<SOAP-ENV:Body " + encoding + " xmlns:NS3=\"" + typeNs +
        "\" xmlns:NS4=\"" + arrayNs + "\"><NS2:first xmlns:NS2=\"" + serviceNs + "\">" +
        R"(<queryName xsi:type="xsd:string">KTRVItemBrowser</queryName><params href="#5"/>)" +
        R"(<maxCount xsi:type="xsd:int">10</maxCount><reverse xsi:type="xsd:boolean">false</reverse>)" +
        "</NS2:first>" + R"(<NS3:DataQueryParams id="5" xsi:type="NS3:DataQueryParams">)" +
        paramsContent(1, 1, "NS4") + "</NS3:DataQueryParams></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Parameter order is queryName, params, maxCount, reverse. The scalars are written in place
    // with their type, and just the record goes by reference.
    EXPECT_EQ(build(Operation::first, {std::string_view("KTRVItemBrowser"), &params, 10, false},
                    {security.get()}),
              expected);
}

TEST(RequestEnvelope, WithoutHeaderIdsStartAtOneAndOperationTakesNS1) {
    const DataQueryParams params;
    // Without the header each prefix number drops by one: the operation takes NS1, the types NS2
    // and the arrays NS3. The record's id drops from 5 to 1.
    const std::string expected =
        envelopeOpen + "<SOAP-ENV:Body " + encoding + " xmlns:NS2=\"" + typeNs + "\" xmlns:NS3=\"" +
        arrayNs + "\"><NS1:test xmlns:NS1=\"" + serviceNs + "\"><params href=\"#1\"/></NS1:test>" +
        R"(<NS2:DataQueryParams id="1" xsi:type="NS2:DataQueryParams">)" +
        paramsContent(0, 0, "NS3") + "</NS2:DataQueryParams></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(build(Operation::test, {&params}, {}), expected);
}

// Text XML cannot carry never reaches the wire: the request is refused, naming where the
// text stood and never quoting it (it may be the password).
TEST(RequestEnvelope, TextThatXmlCannotCarryIsRefused) {
    struct Case {
        std::string queryName;
        std::string password;
        std::string message;
    };
    // EF BF BF is well-formed UTF-8 for U+FFFF, a character XML excludes, while E9 opens a
    // three-byte sequence that never comes. The password literal is split because the hex escape
    // would otherwise take the c of cret as a further digit.
    const std::vector<Case> cases = {
        {"Q\x01", "secret", "The text of queryName holds the control character U+0001"},
        {"Q\xef\xbf\xbf", "secret", "The text of queryName holds the noncharacter U+FFFF"},
        {"caf\xe9", "secret", "The text of queryName is not valid UTF-8"},
        {"Q",
         "se\x1f"
         "cret",
         "The text of Password holds the control character U+001F"},
    };
    const DataQueryParams params;
    for (const Case& c : cases) {
        // Made outside the try, since the refusal is expected from the encoding and not from
        // making the header.
        const auto security = wsse::makeUsernameTokenHeader("admin", c.password);
        try {
            build(Operation::first, {std::string_view(c.queryName), &params, 10, false},
                  {security.get()});
            // Reached when nothing was thrown; it records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const soap::SoapMessageError& error) {
            // rfind from position 0 can match at the very start alone, so this is a prefix check;
            // whatever the message adds after it is left open.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0U) << error.what();
            // Both passwords, the good one and the bad one, end in cret, so one search shows that
            // neither was quoted.
            EXPECT_EQ(std::string(error.what()).find("cret"), std::string::npos);
        }
    }
    // Tab, line feed and carriage return are text like any other.
    EXPECT_NO_THROW(
        build(Operation::first, {std::string_view("a\tb\nc\rd"), &params, 10, false}, {}));
}

}  // namespace
