// Hostile and broken peers: every case ends in a clear error or the correct result,
// never a crash, a hang without end, or memory out of proportion to the input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "dataquery/proxy_factory.h"
#include "soap/errors.h"
#include "soap/service_proxy.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"

namespace {

using dataquery::DataQueryResult;
using testing::HasSubstr;
using testsupport::RawHttpServer;

// Feeds malformed, oversized or self-referring answers to the client through a raw loopback server
// and checks what one call makes of them. The body cases wrap their records in a SOAP envelope, go
// through answer and callFirst, and end in an Outcome that holds a result or an error text. The
// BadPeers tests spoil the HTTP exchange instead, by wrong lengths, early closes, stalls or size
// limits. An empty error text stands for a call that returned, and the checks rely on that.
const std::string envelopeOpen =
    R"(<?xml version="1.0" encoding="utf-8"?><e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:t="urn:dataquery.webtier.brelvo.com">)"
    "<e:Body><r><return href=\"#r\"/></r>";
const std::string envelopeClose = "</e:Body></e:Envelope>";

// The opening part already holds the response element, whose return value points to #r. The record
// with id r is therefore the call's result, and every other record counts only when something
// refers to it.
std::string envelope(const std::string& records) {
    return envelopeOpen + records + envelopeClose;
}

// One `first` call against a peer that answers with `reply`.
struct Outcome {
    std::shared_ptr<DataQueryResult> result;
    std::string error;  // empty when the call returned
    std::chrono::milliseconds took{};
};

// The proxy is made here and handed to the factory so that its transport options can be set before
// the call. The server is given a single reply. Any std::exception ends up as text in the outcome;
// other exceptions pass through to the test.
Outcome callFirst(const RawHttpServer::Reply& reply, long receiveTimeoutMs = 1000) {
    RawHttpServer server({reply});
    auto proxy = std::make_shared<soap::HttpServiceProxy>();
    proxy->transport().options().receiveTimeout = receiveTimeoutMs;
    auto service = dataquery::createDataQueryServiceProxy(false, server.url(), proxy);
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
        outcome.result = service->first("Q", nullptr, 10, false);
    } catch (const std::exception& error) {
        outcome.error = error.what();
        // A message may really be empty, as for a fault without a faultstring. The placeholder
        // keeps such a failure apart from a call that returned.
        if (outcome.error.empty()) outcome.error = "(empty message)";
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return outcome;
}

Outcome answer(const std::string& body) {
    return callFirst(RawHttpServer::ok(body));
}

struct BadBodyCase {
    const char* name;
    std::function<std::string()> body;
    std::string errorPart;  // empty: the call must return a result, checked below
    std::function<void(const DataQueryResult&)> check;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadBodyCase& c, std::ostream* os) {
    *os << c.name;
}

class BadBodies : public testing::TestWithParam<BadBodyCase> {};

// A case with an errorPart must fail with that text and give no result; a case without one must
// return a result, which its check then inspects.
TEST_P(BadBodies, EndInAClearErrorOrTheCorrectResult) {
    const BadBodyCase& c = GetParam();
    const Outcome outcome = answer(c.body());
    if (!c.errorPart.empty()) {
        EXPECT_THAT(outcome.error, HasSubstr(c.errorPart));
        EXPECT_FALSE(outcome.result);
        return;
    }
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.result);
    // Cases given nullptr as their check hold an empty std::function, and calling one would throw.
    if (c.check) c.check(*outcome.result);
}

std::string repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// errorMessage is a text field, so the markup nested in it is expected back as text. With depth 2
// the content is <a><a>x</a></a>.
std::string deepNesting(std::size_t depth) {
    return envelope("<m id=\"r\"><errorMessage>" + repeat("<a>", depth) + "x" +
                    repeat("</a>", depth) + "</errorMessage></m>");
}

// The declared size goes in as text, so a case can state a negative, empty or huge count. The
// tests expect the number of rows to follow the items present, whatever is declared.
std::string rowsArray(const std::string& arrayType, const std::string& items) {
    return envelope(R"(<m id="r"><rows SOAP-ENC:arrayType="t:DataQueryResultRow[)" + arrayType +
                    R"(]" xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)" + items +
                    "</rows></m>");
}

const std::string twoRows = "<i><primaryKey>1</primaryKey></i><i><primaryKey>2</primaryKey></i>";

INSTANTIATE_TEST_SUITE_P(
    Peer, BadBodies,
    testing::Values(
        BadBodyCase{
            "BillionLaughs",
            [] {
                // The entities would grow tenfold at each level: a is 10 characters, b is 100 and
                // c is 1000. The document must be refused for its declaration, before any
                // expansion matters. substr(38) drops the XML declaration of envelope(), which is
                // exactly 38 characters long, because a document may have only one and it must
                // come first.
                return std::string(R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaaaaaaaa">)"
                                   R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
                                   R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)") +
                       envelope("<m id=\"r\"><errorMessage>&c;</errorMessage></m>").substr(38);
            },
            "document type declaration", nullptr},
        BadBodyCase{
            "ExternalEntity",
            [] {
                // The refusal names the document type declaration itself, so the outcome does not
                // depend on whether the file exists.
                return std::string(
                           R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY x SYSTEM "file:///etc/passwd">]>)") +
                       envelope("<m id=\"r\"><errorMessage>&x;</errorMessage></m>").substr(38);
            },
            "document type declaration", nullptr},
        BadBodyCase{"Nesting200000Deep", [] { return deepNesting(200000); }, "",
                    [](const DataQueryResult& r) {
                        // Each level adds 3 characters for <a> and 4 for </a>, and the x in the
                        // middle adds one: 1400001 in all. A reader or writer recursing once per
                        // level could exhaust the stack here.
                        EXPECT_EQ(r.errorMessage.size(), 200000U * 7 + 1);
                        EXPECT_TRUE(r.errorMessage.starts_with("<a><a>"));
                    }},
        BadBodyCase{
            "RecordReferringToItself",
            [] { return envelope(R"(<m id="r"><rows><i href="#r"/><i href="#r"/></rows></m>)"); },
            "",
            [](const DataQueryResult& r) {
                // Both items point back to the result record that contains them, and reading must
                // still end.
                ASSERT_EQ(r.rows.size(), 2U);
                EXPECT_EQ(r.rows[0], r.rows[1]);  // one row record, read afresh as a row
            }},
        BadBodyCase{"HrefCycleBetweenTwoRecords",
                    [] {
                        return envelope(
                            R"(<m id="r"><rows><i href="#a"/></rows></m>)"
                            R"(<a id="a"><columns><c href="#r"/><c href="#a"/></columns></a>)");
                    },
                    "",
                    [](const DataQueryResult& r) {
                        // Record a lists the result and itself as its columns. The cycle must end
                        // the descent, yet both column entries have to be there.
                        ASSERT_EQ(r.rows.size(), 1U);
                        EXPECT_EQ(r.rows[0]->columns.size(), 2U);
                    }},
        BadBodyCase{
            "HrefToMissingIdAndDuplicateIds",
            [] {
                return envelope(
                    R"(<m id="r"><rows><i href="#missing"/><i href="#d"/></rows></m>)"
                    R"(<d id="d"><primaryKey>1</primaryKey></d><d id="d"><primaryKey>2</primaryKey></d>)");
            },
            "",
            [](const DataQueryResult& r) {
                ASSERT_EQ(r.rows.size(), 2U);
                // The reference without a target still yields a row, with its key left at 0. Of
                // the two records with id d, the first one wins.
                EXPECT_EQ(r.rows[0]->primaryKey, 0);
                EXPECT_EQ(r.rows[1]->primaryKey, 1);
            }},
        BadBodyCase{"OneRecordReferencedAMillionTimes",
                    [] {
                        return envelope("<m id=\"r\"><rows>" + repeat("<i href=\"#x\"/>", 1000000) +
                                        "</rows></m><x id=\"x\"><primaryKey>5</primaryKey></x>");
                    },
                    "",
                    [](const DataQueryResult& r) {
                        ASSERT_EQ(r.rows.size(), 1000000U);
                        // Comparing addresses shows that the first and last entries are one
                        // object, not equal copies.
                        EXPECT_EQ(r.rows.begin()->get(), r.rows[999999].get());
                        // The count equals the number of rows, so nothing but the list still owns
                        // the row once the call has returned. A reader that kept its own reference
                        // would make it 1000001.
                        EXPECT_EQ(r.rows[0].use_count(), 1000000);
                    }},
        BadBodyCase{
            "IdOfOneClassReferencedAsAnother",
            [] {
                // The text field refers to the whole result record, and record c is used both as a
                // row and as a column of itself. The class must follow from the place of the
                // reference: the same c is read as item7 in rows and as item6 in columns, whatever
                // its xsi:type says.
                return envelope(
                    R"(<m id="r"><errorMessage href="#r"/><rows><i href="#c"/></rows></m>)"
                    R"(<c id="c" xsi:type="t:DataQueryRowProperty"><columns><x href="#c"/></columns></c>)");
            },
            "",
            [](const DataQueryResult& r) {
                ASSERT_EQ(r.rows.size(), 1U);
                EXPECT_EQ(&r.rows[0]->typeInfo(), &dataquery::item7::staticType);
                EXPECT_EQ(&r.rows[0]->columns[0]->typeInfo(), &dataquery::item6::staticType);
            }},
        BadBodyCase{"ArrayDeclaredHuge", [] { return rowsArray("2147483647", twoRows); }, "",
                    [](const DataQueryResult& r) { EXPECT_EQ(r.rows.size(), 2U); }},
        BadBodyCase{"ArrayDeclaredNegative", [] { return rowsArray("-1", twoRows); }, "",
                    [](const DataQueryResult& r) { EXPECT_EQ(r.rows.size(), 2U); }},
        BadBodyCase{"ArrayDeclaredEmpty", [] { return rowsArray("", twoRows); }, "",
                    [](const DataQueryResult& r) { EXPECT_EQ(r.rows.size(), 2U); }},
        BadBodyCase{"ArrayWithFewerItemsThanDeclared", [] { return rowsArray("5", ""); }, "",
                    [](const DataQueryResult& r) { EXPECT_EQ(r.rows.size(), 0U); }},
        BadBodyCase{
            "IntegerOutOfRange",
            [] {
                // The value is above 2147483647, the largest 32-bit integer. It must be reported,
                // not wrapped or cut to fit.
                return envelope(
                    "<m id=\"r\"><rows><i><primaryKey>99999999999</primaryKey></i></rows></m>");
            },
            "''99999999999'' is not a valid integer value", nullptr},
        BadBodyCase{"InvalidUtf8",
                    [] { return envelope("<m id=\"r\"><errorMessage>a\xC3(b</errorMessage></m>"); },
                    "Invalid UTF-8", nullptr},
        BadBodyCase{
            "Utf16WithByteOrderMark",
            [] {
                // The declaration is cut off because it names utf-8, which would contradict the
                // encoding built below.
                const std::string text =
                    envelope("<m id=\"r\"><errorMessage>\xC3\xA9t\xC3\xA9</errorMessage></m>")
                        .substr(38);
                std::string utf16 = "\xFF\xFE";  // little-endian, ASCII plus two é
                for (std::size_t i = 0; i < text.size(); ++i) {
                    // This handles only the characters used here. ASCII bytes gain a zero high
                    // byte, and the UTF-8 pair C3 A9 becomes the single unit 00E9, low byte first;
                    // the extra increment skips the second byte of the pair.
                    if (static_cast<unsigned char>(text[i]) == 0xC3) {
                        utf16 += "\xE9";
                        // Added as a char, because appending the literal "\0" would add nothing: a
                        // C string ends at its first zero.
                        utf16 += '\0';
                        ++i;
                    } else {
                        utf16 += text[i];
                        utf16 += '\0';
                    }
                }
                return utf16;
            },
            "", [](const DataQueryResult& r) { EXPECT_EQ(r.errorMessage, "\xC3\xA9t\xC3\xA9"); }},
        BadBodyCase{
            "Latin1Declaration",
            [] {
                // The new declaration replaces the one cut off. Byte E9 is é in ISO-8859-1 and
                // must arrive as the UTF-8 pair C3 A9.
                return R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
                       envelope("<m id=\"r\"><errorMessage>caf\xE9</errorMessage></m>").substr(38);
            },
            "", [](const DataQueryResult& r) { EXPECT_EQ(r.errorMessage, "caf\xC3\xA9"); }},
        BadBodyCase{
            "BodyCutOffMidElement",
            [] {
                // The first 200 bytes end before the record begins, so the parser meets the end of
                // input inside the markup. Its message is expected to give an offset.
                return envelope("<m id=\"r\"><errorMessage>x</errorMessage></m>").substr(0, 200);
            },
            "offset", nullptr},
        BadBodyCase{"FaultWithoutFaultstring",
                    [] {
                        // The fault has a code but no text, so the exception's message is empty
                        // and callFirst puts its placeholder in the outcome.
                        return std::string(
                            R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/">)"
                            "<e:Body><e:Fault><faultcode>e:Server</faultcode></e:Fault></e:Body></"
                            "e:Envelope>");
                    },
                    "(empty message)", nullptr},
        BadBodyCase{"TwentyMegabyteTextNode",
                    [] {
                        return envelope("<m id=\"r\"><errorMessage>" + std::string(20 << 20, 'z') +
                                        "</errorMessage></m>");
                    },
                    "",
                    [](const DataQueryResult& r) { EXPECT_EQ(r.errorMessage.size(), 20U << 20); }}),
    [](const testing::TestParamInfo<BadBodyCase>& info) { return std::string(info.param.name); });

// A well-formed answer that decodes without error. Where a test below sends it and expects a
// failure, the cause must therefore lie in the HTTP exchange and not in the XML. It is built
// during static initialisation, so it has to stay after envelopeOpen and envelopeClose.
const std::string goodBody =
    envelope("<m id=\"r\"><errorMessage>fine</errorMessage><successful>true</successful></m>");

TEST(BadPeers, ContentLengthFarLargerThanTheBody) {
    // The head promises 1000000 bytes and the body ends far earlier. Although the part received is
    // a complete document, the call must fail and not decode it.
    RawHttpServer::Reply reply{
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000000\r\n\r\n" + goodBody,
        true};
    const Outcome outcome = callFirst(reply);
    EXPECT_THAT(outcome.error, HasSubstr(" - URL:"));
}

TEST(BadPeers, ConnectionClosedMidBody) {
    RawHttpServer::Reply reply = RawHttpServer::ok(goodBody);
    // The finished reply is halved, after ok() has built it, so the head is not adjusted to the
    // shorter body.
    reply.bytes.resize(reply.bytes.size() / 2);
    reply.close = true;
    EXPECT_THAT(callFirst(reply).error, HasSubstr(" - URL:"));
}

TEST(BadPeers, ServerThatNeverAnswersFailsWithinTheTimeout) {
    RawHttpServer::Reply reply;
    reply.stall = true;
    const Outcome outcome = callFirst(reply, 1000);
    EXPECT_THAT(outcome.error, HasSubstr(" - URL:"));
    // The limit is deliberately loose, fifteen times the receive timeout: it rules out a hang
    // without depending on exact timing.
    EXPECT_LT(outcome.took, std::chrono::seconds(15));
}

TEST(BadPeers, TrickledAnswerIsReadWholeAndNotCutOff) {
    RawHttpServer::Reply reply = RawHttpServer::ok(goodBody);
    reply.trickleBytes = 3;
    reply.trickleDelayMs = 1000;  // a byte per second
    const Outcome outcome = callFirst(reply, 1000);
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.result->errorMessage, "fine");
    // Three delays of one second add up to about 3 seconds, well over the receive timeout of 1
    // second. Success therefore shows that the timeout does not limit the whole exchange; 2500 ms
    // leaves room for timer tolerance.
    EXPECT_GE(outcome.took, std::chrono::milliseconds(2500));
}

TEST(BadPeers, MalformedStatusLine) {
    const Outcome outcome = callFirst({"HTP/9 abc\r\n\r\n" + goodBody, true});
    EXPECT_THAT(outcome.error, HasSubstr(" - URL:"));
}

TEST(BadPeers, ResponseLargerThanMaxResponseSizeEndsTheExchange) {
    RawHttpServer server({RawHttpServer::ok(goodBody)});
    // Not done through callFirst, since the size limit has to be set on the transport and the
    // exception is checked by its type and status code, which an Outcome does not keep.
    auto proxy = std::make_shared<soap::HttpServiceProxy>();
    proxy->transport().options().maxResponseSize = 100;
    auto service = dataquery::createDataQueryServiceProxy(false, server.url(), proxy);
    try {
        service->first("Q", nullptr, 10, false);
        FAIL() << "no error";
    } catch (const soap::HttpTransportError& error) {
        EXPECT_THAT(error.what(), HasSubstr("maxResponseSize (100 bytes)"));
        // Zero, since the exchange was ended by the client's own limit and not by an HTTP error
        // status.
        EXPECT_EQ(error.statusCode(), 0);
    }
}

}  // namespace
