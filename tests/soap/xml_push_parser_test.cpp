// The push parser against the document model the response reader parses with today: the
// same elements, attributes and text, whether the bytes come in one piece or in many.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "soap/errors.h"
#include "soap/internal/xml_push_parser.h"
#include "support/fixtures.h"
#include "support/response_generator.h"

namespace {

using soap::XmlPushParser;

// What the reader sees of a document, one line an event: "<name a=v ..." at a start, ">"
// at an end, "T..." for text, "C..." for a CDATA section.
using Events = std::vector<std::string>;

// The options the response reader parses with.
constexpr unsigned readerOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_doctype | pugi::parse_embed_pcdata;

std::string startLine(std::string_view name) {
    return "<" + std::string(name);
}

void walk(pugi::xml_node element, Events& out) {
    std::string start = startLine(element.name());
    for (pugi::xml_attribute a : element.attributes()) {
        start += " " + std::string(a.name()) + "=" + a.value();
    }
    out.push_back(start);
    if (*element.value()) out.push_back("T" + std::string(element.value()));
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element) walk(child, out);
        if (child.type() == pugi::node_pcdata) out.push_back("T" + std::string(child.value()));
        if (child.type() == pugi::node_cdata) out.push_back("C" + std::string(child.value()));
    }
    out.push_back(">");
}

Events domEvents(std::string text) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(text.data(), text.size(), readerOptions);
    EXPECT_TRUE(parsed) << parsed.description();
    Events out;
    for (pugi::xml_node n : document.children()) {
        if (n.type() == pugi::node_element) walk(n, out);
    }
    return out;
}

// Collects the parser's events as the document model shows them: adjacent text joined, and
// text of blanks only kept where it is an element's only content.
class Recorder : public XmlPushParser::Handler {
public:
    void startElement(std::string_view name,
                      std::span<const XmlPushParser::Attribute> attributes) override {
        flush(false);
        std::string start = startLine(name);
        for (const auto& a : attributes) {
            start += " " + std::string(a.name) + "=" + std::string(a.value);
        }
        events.push_back(start);
        hasChild_.push_back(false);
    }
    void endElement() override {
        flush(true);
        events.push_back(">");
        hasChild_.pop_back();
        if (!hasChild_.empty()) hasChild_.back() = true;
    }
    void text(std::string_view piece, bool cdata) override {
        if (cdata) {
            flush(false);
            events.push_back("C" + std::string(piece));
            if (!hasChild_.empty()) hasChild_.back() = true;
        } else {
            pending_ += piece;
        }
    }
    void documentType() override { sawDocumentType = true; }

    Events events;
    bool sawDocumentType = false;

private:
    void flush(bool atEnd) {
        if (pending_.empty()) return;
        const bool blank = pending_.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank || (atEnd && !hasChild_.empty() && !hasChild_.back())) {
            events.push_back("T" + pending_);
            if (!hasChild_.empty()) hasChild_.back() = true;
        }
        pending_.clear();
    }

    std::string pending_;
    std::vector<bool> hasChild_;
};

// The events of the text fed in pieces that end at the given offsets.
Events pushEvents(const std::string& text, const std::vector<std::size_t>& cuts) {
    Recorder recorder;
    XmlPushParser parser(recorder);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        parser.feed(std::string_view(text).substr(at, cut - at));
        at = cut;
    }
    parser.feed(std::string_view(text).substr(at));
    parser.finish();
    return recorder.events;
}

const std::string envelopeHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><e:Body>)";
const std::string envelopeTail = "</e:Body></e:Envelope>";

// Little-endian UTF-16 with its byte-order mark, from Latin-1 text.
std::string utf16(std::string_view latin1) {
    std::string out = "\xFF\xFE";
    for (const char c : latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

// Documents whose every detail the reader depends on.
const std::vector<std::string>& smallDocuments() {
    static const std::vector<std::string> documents{
        envelopeHead +
            "<r><return href=\"#a\"/></r><m id=\"a\" xsi:type=\"x:T\" xmlns:x=\"urn:x\">"
            "<v>1</v></m>" +
            envelopeTail,
        envelopeHead +
            "<r><t>a<b>x</b>c</t><u>a<![CDATA[<x>]]>b</u><w>&lt;&amp;&gt;&quot;</w></r>" +
            envelopeTail,
        envelopeHead + "<r>\n  <t>  </t>\n  <u> <v/> </u><c><!-- note -->x<?pi y?></c></r>" +
            envelopeTail,
        envelopeHead + "<r a=\"1&#10;2\" b='&lt;\t3' xmlns=\"urn:d\" c=\"&#xE9;\">\r\n&#233;</r>" +
            envelopeTail,
        envelopeHead + "<r><t>caf\xC3\xA9 \xF0\x9F\x98\x80</t></r>" + envelopeTail,
        R"(<?xml version="1.0" encoding="ISO-8859-1"?><r a="\xE9">caf\xE9</r>)",
        "<r><t>smile &#xD83D;&#xDE00; &#55357;&#56832;!</t><u>&#xDFFF;&amp;&lt;</u><v>a&#xD800;</v>"
        "<w b=\"&lt;&#65;\">&nbsp;x&unknown;&gt;</w></r>",
        R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaa">]><r>&a;&amp;</r>)",
        utf16("<r a=\"b\">t\xE9</r>"),
    };
    return documents;
}

TEST(XmlPushParser, ShowsWhatTheDocumentModelShowsInOnePieceAndCutAnywhere) {
    for (const std::string& text : smallDocuments()) {
        const Events expected = domEvents(text);
        EXPECT_EQ(pushEvents(text, {}), expected) << text;
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            ASSERT_EQ(pushEvents(text, {cut}), expected) << text << " cut at " << cut;
        }
    }
}

TEST(XmlPushParser, ReadsPeerCapturesAndLargeAnswersInRandomPieces) {
    std::vector<std::string> texts;
    for (const char* name : {"first-2rows.http", "test.http", "first-fault.http",
                             "getBrowserQueryInfo.http", "first-nil.http"}) {
        texts.push_back(testsupport::fixtureBody(name));
    }
    texts.push_back(testsupport::generateFirstResponse(200, 5));
    std::mt19937 random(25);
    for (const std::string& text : texts) {
        const Events expected = domEvents(text);
        EXPECT_EQ(pushEvents(text, {}), expected);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0;;) {
            at += 1 + random() % 3000;
            if (at >= text.size()) break;
            cuts.push_back(at);
        }
        EXPECT_EQ(pushEvents(text, cuts), expected);
    }
}

TEST(XmlPushParser, ReportsADocumentTypeDeclaration) {
    Recorder recorder;
    XmlPushParser parser(recorder);
    parser.feed(R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaa">]><e>x</e>)");
    parser.finish();
    EXPECT_TRUE(recorder.sawDocumentType);
}

TEST(XmlPushParser, RefusesBrokenDocumentsWithTheParsersTextAndTheOffsetCutAnywhere) {
    // The last: bytes the declared encoding cannot hold stop the parser without a word
    // through its error channel.
    for (const std::string& text :
         {envelopeHead + "<r></e:Body>", envelopeHead + "<r>", std::string("<a><b></a>"),
          std::string(R"(<?xml version="1.0" encoding="utf.8"?><so2apenv:EnF\xFF\xFF-1>)")}) {
        // In one piece, in pieces of one to eight bytes, and in pieces of random size.
        for (std::size_t size = 0; size <= 9; ++size) {
            std::vector<std::size_t> cuts;
            std::minstd_rand random(0x73747564);
            for (std::size_t at = 0; size > 0;) {
                at += size == 9 ? 1 + random() % 64 : size;
                if (at >= text.size()) break;
                cuts.push_back(at);
            }
            try {
                pushEvents(text, cuts);
                ADD_FAILURE() << text << " in pieces of " << size;
            } catch (const soap::XmlParseError& error) {
                EXPECT_NE(std::string(error.what()).find(" at offset "), std::string::npos)
                    << error.what();
            }
        }
    }
}

}  // namespace
