// A response read while it arrives: whatever the pieces, the same records (shared where
// they were shared) or the same error as the body read in one piece; and the orders of
// elements a peer may choose, references before and after what they refer to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataquery/contract.h"
#include "soap/response_reader.h"
#include "support/fixtures.h"
#include "support/record_dump.h"
#include "support/response_generator.h"
#include "wsse/base64.h"

namespace {

using namespace dataquery;

// The result or the error, read in pieces that end at the given offsets.
std::string readInPieces(const std::string& body, const std::vector<std::size_t>& cuts,
                         Operation op = Operation::first) {
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                DataQueryService::interfaceInfo, DataQueryService::operation(op));
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        reader.feed(std::string_view(body).substr(at, cut - at));
        at = cut;
    }
    reader.feed(std::string_view(body).substr(at));
    try {
        const std::shared_ptr<soap::Remotable> result = reader.finish();
        return testsupport::RecordDump().of(result.get());
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

const std::string head =
    R"(<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:t="urn:dataquery.webtier.brelvo.com"><e:Body>)";
const std::string tail = "</e:Body></e:Envelope>";

std::string envelope(const std::string& body) {
    return head + body + tail;
}

// Documents whose orders and details the reader must handle alike in any pieces.
std::vector<std::string> smallDocuments() {
    return {
        // A record and a scalar kept before their references come; then a reference back
        // to the record under another class.
        envelope(
            R"(<r><return href="#r"/></r><k id="k">7</k>)"
            R"(<w id="w"><primaryKey href="#k"/><columns><c href="#p"/></columns></w>)"
            R"(<m id="r"><rows><i href="#w"/><i href="#w"/></rows><errorMessage href="#k"/></m>)"
            R"(<p id="p" xsi:type="t:DataQueryRowProperty"><columnValue>v &amp; &#xD83D;&#xDE00;</columnValue></p>)"),
        // A reference to an id that never comes reads the element that refers.
        envelope(
            R"(<r><return href="#r"/></r><m id="r"><rows><i href="#gone"><primaryKey>3</primaryKey></i>)"
            R"(<i href="#gone2"/></rows><errorMessage href="#none"> <b x="&lt;">t</b> </errorMessage></m>)"),
        // An array given by reference, an id inside a record nobody asked for, text as markup.
        envelope(
            R"(<r><return href="#r"/></r><x id="x"><inner id="in"><primaryKey>9</primaryKey></inner></x>)"
            R"(<m id="r"><rows href="#arr"/><errorMessage>a<![CDATA[<c>]]><b/>z</errorMessage></m>)"
            R"(<arr id="arr"><i href="#in"/><i xsi:nil="true"/><i><primaryKey>4</primaryKey></i></arr>)"),
        // A fault, and a document that breaks off.
        envelope(
            R"(<e:Fault><faultcode>e:Server</faultcode><faultstring>no &#xD83D;&#xDE00;</faultstring>)"
            R"(<detail><d a="&#55357;&#56832;">x</d></detail></e:Fault>)"),
        head + R"(<r><return href="#r"/></r><m id="r"><rows>)",
    };
}

TEST(StreamedResponse, ReadsTheSameInOnePieceAndCutAnywhere) {
    for (const std::string& body : smallDocuments()) {
        const std::string whole = readInPieces(body, {});
        for (std::size_t cut = 1; cut < body.size(); ++cut) {
            ASSERT_EQ(readInPieces(body, {cut}), whole) << body << "\ncut at " << cut;
        }
    }
}

// Bodies the response fuzzer found read differently in pieces, as it hands them (first byte:
// the operation, the rest: the body), in Base64.
TEST(StreamedResponse, ReadsTheFuzzersFindingsTheSameWholeAndCutAnywhere) {
    const char* const findings[] = {
        // Starts like UTF-32: the first byte alone once decided it was UTF-8, read in pieces.
        "PAAAADwAAP7/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAiIHNvYXBlbmNvZGluAADMPg==",
    };
    static constexpr Operation operations[] = {Operation::first, Operation::getRowCount,
                                               Operation::getBrowserQueryInfo};
    for (const char* finding : findings) {
        const auto input = wsse::base64Decode(finding);
        ASSERT_TRUE(input && !input->empty()) << finding;
        const Operation op = operations[input->front() % 3];
        const std::string body(input->begin() + 1, input->end());
        const std::string whole = readInPieces(body, {}, op);
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < body.size(); ++cut) {
            ASSERT_EQ(readInPieces(body, {cut}, op), whole) << finding << "\ncut at " << cut;
            everyByte.push_back(cut);
        }
        EXPECT_EQ(readInPieces(body, everyByte, op), whole) << finding;
    }
}

TEST(StreamedResponse, ReadsPeerCapturesAndLargeAnswersInRandomPieces) {
    std::vector<std::pair<std::string, Operation>> bodies{
        {testsupport::fixtureBody("first-2rows.http"), Operation::first},
        {testsupport::fixtureBody("first-nil.http"), Operation::first},
        {testsupport::fixtureBody("first-fault.http"), Operation::first},
        {testsupport::fixtureBody("getBrowserQueryInfo.http"), Operation::getBrowserQueryInfo},
        {testsupport::generateFirstResponse(300, 7), Operation::first},
    };
    std::mt19937 random(25);
    for (const auto& [body, op] : bodies) {
        const std::string whole = readInPieces(body, {}, op);
        for (int round = 0; round < 5; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = 0;;) {
                at += 1 + random() % 700;
                if (at >= body.size()) break;
                cuts.push_back(at);
            }
            EXPECT_EQ(readInPieces(body, cuts, op), whole);
        }
    }
}

TEST(StreamedResponse, ReadsWhatTheOrderOfElementsMeans) {
    const std::vector<std::string> expected{
        // The result, its two rows one shared record, the key read from the kept scalar, the
        // column of the class its type names, the pair of references one character.
        "#0DataQueryResult{errorMessage='7';rows=[#1item7{columns=[#2item6{columnAlias='';"
        "columnType='';columnValue='v & \xF0\x9F\x98\x80';},];primaryKey=7;},#1,];"
        "successful=false;}",
        // Blanks between elements are no text.
        "#0DataQueryResult{errorMessage='<b x=\"&lt;\">t</b>';rows=[#1item7{columns=[];"
        "primaryKey=3;},#2item7{columns=[];primaryKey=0;},];successful=false;}",
        "#0DataQueryResult{errorMessage='a&lt;c&gt;<b/>z';rows=[#1item7{columns=[];primaryKey=9;},"
        "null,#2item7{columns=[];primaryKey=4;},];successful=false;}",
    };
    const std::vector<std::string> documents = smallDocuments();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(readInPieces(documents[i], {}), expected[i]) << documents[i];
    }
}

TEST(StreamedResponse, RefusesBrokenBodiesWithTheNamesTheyHadAndIgnoresWhatFollowsTheEnvelope) {
    const std::string start = head + "<r><return><errorMessage>";
    const std::vector<std::pair<std::string, std::string>> cases{
        {start + "</b>", "Start-end tags mismatch at offset "},
        {start + "x", "Start-end tags mismatch at offset "},
        {start + "<b x=1/>", "Error parsing element attribute at offset "},
        {start + R"(<b x="1" x="2"/>)", "Error parsing element attribute at offset "},
        {start + "<!-- x", "Error parsing comment at offset "},
        {start + "<![CDATA[x", "Error parsing CDATA section at offset "},
        {start + "<b></b", "Error parsing end element tag at offset "},
        {start + "<>", "Error parsing start element tag at offset "},
        {"<?xml version=\"1.0\"?", "Error parsing document declaration/processing instruction"},
        {"<?xml version=\"1.0\"?> just text", "Invalid SOAP Response"},
    };
    for (const auto& [body, error] : cases) {
        for (const std::size_t cut : {std::size_t{0}, body.size() / 2, body.size() - 1}) {
            EXPECT_EQ(readInPieces(body, {cut}).rfind("error: " + error, 0), 0U)
                << body << " cut at " << cut << ": " << readInPieces(body, {cut});
        }
    }
    const std::string answer =
        envelope("<r><return><errorMessage>fine</errorMessage></return></r>");
    for (const char* trailing : {"<e:Envelope/>", "junk", "<a"}) {
        EXPECT_EQ(readInPieces(answer + trailing, {}), readInPieces(answer, {})) << trailing;
    }
}

}  // namespace
