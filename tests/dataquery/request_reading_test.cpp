// Requests read as a service reads them, with the reader and the rules responses are read
// by: the client's own requests give back what was sent, in one piece or cut anywhere; nil
// and references mean what they mean in a response; a value that cannot be read is told
// with its value, and only what is wrong with the message itself ends the reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataquery/contract.h"
#include "soap/errors.h"
#include "soap/message_encoder.h"
#include "soap/request_reader.h"
#include "support/record_dump.h"
#include "wsse/security.h"

namespace {

using dataquery::DataQueryParams;
using dataquery::DataQueryService;
using dataquery::Operation;
namespace p = dataquery::parameters;

// Feeds envelopes to a RequestReader through readInPieces and compares the message that finish
// returns, often as the single line dump makes of it. The bodies come from the real encoder
// through clientRequest or are written by hand with firstCall. Two kinds of trouble are kept
// apart: a value that cannot be read becomes the problem of its argument, while a fault of the
// message itself ends the reading with an exception, which errorOf turns into text.
constexpr std::size_t maxDepth = 64;

// The cuts are offsets into the body and must rise. For ten bytes, cuts at 3 and 8 feed bytes 0 to
// 2, 3 to 7 and 8 to 9; with no cuts the whole body goes in one feed. A cut beyond the end makes
// substr throw, and a falling one wraps the length around, so that the piece runs to the end.
soap::RequestMessage readInPieces(std::string_view body,
                                  const std::vector<std::size_t>& cuts = {}) {
    soap::RequestReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                               DataQueryService::interfaceInfo, maxDepth);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        reader.feed(body.substr(at, cut - at));
        at = cut;
    }
    reader.feed(body.substr(at));
    return reader.finish();
}

// The error the reading ends with; empty when it ends with a request.
std::string errorOf(std::string_view body) {
    // Just the errors of the soap library become text; any other exception leaves this function
    // and fails the test.
    try {
        readInPieces(body);
    } catch (const soap::SoapError& e) {
        return e.what();
    }
    return {};
}

// The arguments run parallel to the operation's parameters, so the index found by name serves both
// lists. The operation must be known, as its pointer is used unchecked, and the reference returned
// is good as long as the request lives.
const soap::RequestArgument& argument(const soap::RequestMessage& request,
                                      const soap::ParameterInfo& parameter) {
    const auto& parameters = request.operation->parameters;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == parameter.name) return request.arguments[i];
    }
    throw std::invalid_argument("no such parameter");
}

// What the request holds, as one line: the operation, each argument, the header blocks.
std::string dump(const soap::RequestMessage& request) {
    std::string out = request.operationNamespace + " " + request.operationName + ":";
    // An operation the interface does not know leaves the pointer null, and without it there are
    // no parameter names to print.
    if (request.operation == nullptr) return out + " unknown";
    testsupport::RecordDump records;
    for (std::size_t i = 0; i < request.arguments.size(); ++i) {
        const soap::RequestArgument& a = request.arguments[i];
        out += " " + std::string(request.operation->parameters[i].name) + "=";
        // The order of these checks decides what is shown: an argument with a problem prints as
        // problem even if part of its value was read.
        if (!a.present) {
            out += "absent";
        } else if (a.problem) {
            out += "problem";
        } else if (a.nil) {
            out += "nil";
        } else if (request.operation->parameters[i].type->isRecord()) {
            // A nil record does not come out as nil but as a null record pointer, so the expected
            // lines read params=null beside queryName=nil.
            out += records.of(a.record.get());
        } else {
            out += "'" + a.text + "'" + (a.markup ? "(markup)" : "");
        }
        // Added to the value instead of replacing it: a reference to a missing id 77 prints as an
        // empty text followed by (unresolved #77).
        if (a.unresolved) out += "(unresolved " + a.reference + ")";
    }
    for (const soap::RequestHeaderBlock& block : request.headerBlocks) {
        out += " header " + records.of(block.record.get());
    }
    return out;
}

std::string clientRequest(Operation op, std::vector<soap::Value> arguments) {
    // The accented letter takes two bytes, C3 A9. The literal is split after them because the hex
    // escape would otherwise swallow the c that follows.
    const auto security = wsse::makeUsernameTokenHeader("admin",
                                                        "s\xC3\xA9"
                                                        "cret");
    soap::MessageEncoder encoder;
    soap::CallContext context{std::move(arguments), nullptr};
    const std::vector<soap::SoapHeader*> headers{security.get()};
    return encoder.buildRequest(DataQueryService::interfaceInfo, DataQueryService::operation(op),
                                context, headers);
}

TEST(RequestReading, ReadsWhatTheClientSentInOnePieceAndCutAnywhere) {
    DataQueryParams params;
    params.firm = 7;
    params.period = 3;
    // The last character takes four bytes in UTF-8, so a cut of the body can fall inside a
    // character as well as between two.
    params.customization = "x \xF0\x9F\x98\x80";
    // The values follow the parameter order: queryName, params, maxCount, reverse, refPrimaryKey,
    // searchComparison.
    const std::string body = clientRequest(
        Operation::search, {std::string_view("KTRVItemBrowser"), &params, 25, true, -4, 2});
    const soap::RequestMessage request = readInPieces(body);
    // An ASSERT, because argument uses the operation pointer without a check.
    ASSERT_NE(request.operation, nullptr);
    EXPECT_EQ(request.operation->name, "search");
    EXPECT_EQ(request.operationNamespace, "http://dataquery.webtier.brelvo.com");
    EXPECT_EQ(argument(request, p::queryName).text, "KTRVItemBrowser");
    // Scalars stay the text that stood on the wire; the reader has not turned 25 into a number
    // here.
    EXPECT_EQ(argument(request, p::maxCount).text, "25");
    EXPECT_EQ(argument(request, p::reverse).text, "true");
    EXPECT_EQ(argument(request, p::refPrimaryKey).text, "-4");
    EXPECT_EQ(argument(request, p::searchComparison).text, "2");
    // The client sends params as a reference to an element after the operation, so the record is
    // there only if that reference was resolved.
    const auto sent =
        std::static_pointer_cast<DataQueryParams>(argument(request, p::params).record);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->firm, 7);
    EXPECT_EQ(sent->period, 3);
    EXPECT_EQ(sent->customization, "x \xF0\x9F\x98\x80");

    // The block is looked up by its record type, which is what makes the unchecked cast to
    // Security below correct.
    const soap::RequestHeaderBlock* block = request.headerBlock(wsse::Security::staticType);
    ASSERT_NE(block, nullptr);
    const auto& token = static_cast<const wsse::Security&>(*block->record).usernameToken();
    ASSERT_TRUE(token && token->username() && token->password());
    EXPECT_EQ(token->username()->text(), "admin");
    EXPECT_EQ(token->password()->text(),
              "s\xC3\xA9"
              "cret");
    EXPECT_TRUE(token->password()->typeSpecified());

    const std::string whole = dump(request);
    // Offsets 1, 8, 15 and so on carry the cut through tags, attributes and text with a seventh of
    // the readings that trying each offset would take. The ASSERT stops at the first bad cut
    // instead of repeating the failure for the rest.
    for (std::size_t cut = 1; cut < body.size(); cut += 7) {
        ASSERT_EQ(dump(readInPieces(body, {cut})), whole) << "cut at " << cut;
    }
}

// Declares three generations of the schema instance namespace, which the nil cases need, and
// leaves the Body open for the caller to close.
const std::string envelopeOpen =
    R"(<?xml version="1.0"?><E:Envelope xmlns:E="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:x99="http://www.w3.org/1999/XMLSchema-instance" )"
    R"(xmlns:x00="http://www.w3.org/2000/10/XMLSchema-instance" )"
    R"(xmlns:t="urn:dataquery.webtier.brelvo.com"><E:Body>)";

// The text in after lands behind the operation but still inside the Body, where the elements that
// parameters refer to by href can stand.
std::string firstCall(const std::string& parameters, const std::string& after = "") {
    return envelopeOpen + R"(<s:first xmlns:s="http://dataquery.webtier.brelvo.com">)" +
           parameters + "</s:first>" + after + "</E:Body></E:Envelope>";
}

TEST(RequestReading, ReadsParametersByTheRulesResponsesAreReadBy) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    // Ends in the operation name and a colon, just as dump begins its line.
    const std::string ns = "http://dataquery.webtier.brelvo.com first:";
    // Nil counts in all three instance namespaces, as 1 or true, and also as NULL with TRUE in
    // capitals; a nil attribute of a foreign namespace is ignored and the text q is kept. The
    // reference #Q finds the id q, and an id in the Header serves as well as one after the
    // operation. An unpaired surrogate spoils queryName alone, and maxCount is still read as 3.
    const std::vector<Case> cases{
        {"NothingSent", firstCall(""),
         ns + " queryName=absent params=absent maxCount=absent reverse=absent"},
        {"NilInEachInstanceNamespace",
         firstCall(R"(<queryName xsi:nil="true"/><params x99:nil="1"/>)"
                   R"(<maxCount x00:nil="true"/><reverse xsi:NULL="TRUE"/>)"),
         ns + " queryName=nil params=null maxCount=nil reverse=nil"},
        {"NilOfAnotherNamespaceIsNoNil",
         firstCall(R"(<queryName xmlns:o="urn:o" o:nil="true">q</queryName>)"),
         ns + " queryName='q' params=absent maxCount=absent reverse=absent"},
        {"ScalarsByReferenceToIdsAnywhereBeforeOrAfter",
         std::string(R"(<E:Envelope xmlns:E="http://schemas.xmlsoap.org/soap/envelope/" )"
                     R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
                     R"(<E:Header><k id="k">5</k></E:Header><E:Body>)"
                     R"(<s:first xmlns:s="http://dataquery.webtier.brelvo.com">)"
                     R"(<maxCount href="#k"/><queryName href="#Q"/><reverse href="#r"/></s:first>)"
                     R"(<q id="q">name</q><b id="r" xsi:nil="true"/></E:Body></E:Envelope>)"),
         ns + " queryName='name' params=absent maxCount='5' reverse=nil"},
        {"TheFirstElementOfANameCountsAndUnknownNamesAreNotRead",
         firstCall("<queryName>a</queryName><queryName>b</queryName><other>c</other>"),
         ns + " queryName='a' params=absent maxCount=absent reverse=absent"},
        {"ElementsInAScalarAreItsMarkup", firstCall("<queryName><b>x</b></queryName>"),
         ns + " queryName='<b>x</b>'(markup) params=absent maxCount=absent reverse=absent"},
        {"AReferenceThatLeadsNowhere", firstCall(R"(<queryName href="#77"/>)"),
         ns + " queryName=''(unresolved #77) params=absent maxCount=absent reverse=absent"},
        {"AnUnpairedSurrogateIsAProblemOfItsValueOnly",
         firstCall("<queryName>&#xD83D;</queryName><maxCount>3</maxCount>"),
         ns + " queryName=problem params=absent maxCount='3' reverse=absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(readInPieces(c.body)), c.expected);
    }
}

TEST(RequestReading, AParamsPropertyThatCannotBeReadIsTheProblemOfTheParamsOnly) {
    // firm holds a word where an integer belongs, yet the reading goes on to period, whose
    // reference to n gives 2. The record is therefore kept beside the problem, partly filled, and
    // queryName is not affected.
    const soap::RequestMessage request =
        readInPieces(firstCall(R"(<queryName>q</queryName><params href="#p"/>)",
                               R"(<t:DataQueryParams id="p"><firm>one</firm><period href="#n"/>)"
                               R"(</t:DataQueryParams><n id="n">2</n>)"));
    EXPECT_FALSE(argument(request, p::queryName).problem);
    const soap::RequestArgument& params = argument(request, p::params);
    ASSERT_TRUE(params.problem);
    ASSERT_TRUE(params.record);
    EXPECT_EQ(std::static_pointer_cast<DataQueryParams>(params.record)->period, 2);
    // The problem carries the exception itself, so rethrowing it shows the kind of error and not
    // just its text.
    EXPECT_THROW(std::rethrow_exception(params.problem.error), soap::ConversionError);
}

TEST(RequestReading, RefusesWhatIsWrongWithTheMessageItself) {
    // The tags are balanced, so depth is the one thing wrong: Envelope, Body and first add three
    // levels to the 70, which makes 73 against a limit of 64.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<a>";
    for (int i = 0; i < 70; ++i) deep += "</a>";
    // The first 150 characters end inside the Envelope start tag. C3 calls for a continuation
    // byte, which an opening parenthesis is not. substr(21) drops the 21 characters of the XML
    // declaration, so that the document type can stand between a declaration and the envelope. A
    // Body without the prefix is outside the envelope's namespace and does not count as its Body.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "the request is not well-formed XML: "},
        {firstCall("<queryName>").substr(0, 150), "the request is not well-formed XML: "},
        {firstCall("<queryName>a\xC3(</queryName>"), "the request is not valid UTF-8 at offset "},
        {R"(<?xml version="1.0"?><!DOCTYPE E [<!ENTITY a "aa">]>)" + firstCall("").substr(21),
         "the request has a document type declaration, which is refused"},
        {"<Envelope/>", "the request is not a SOAP 1.1 envelope"},
        {R"(<E:Envelope xmlns:E="http://www.w3.org/2003/05/soap-envelope"><E:Body/></E:Envelope>)",
         "the request is not a SOAP 1.1 envelope"},
        {R"(<E:Envelope xmlns:E="http://schemas.xmlsoap.org/soap/envelope/"><Body/></E:Envelope>)",
         "the envelope has no Body"},
        {envelopeOpen + " </E:Body></E:Envelope>", "the Body holds no operation element"},
        {firstCall(deep), "the request nests elements deeper than 64 levels"},
    };
    for (const auto& [body, error] : cases) {
        // Compares the beginning alone, because some messages go on with the parser's own words or
        // an offset.
        EXPECT_EQ(errorOf(body).substr(0, error.size()), error) << body;
    }
    // The counterpart to the cases above: the same envelope with an operation and no parameters is
    // read without an error.
    EXPECT_EQ(errorOf(firstCall("")), "");
}

}  // namespace
