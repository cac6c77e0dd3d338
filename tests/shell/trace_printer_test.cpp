// The trace's text: messages indented for reading as they always were, the password masked
// in Password elements, in head lines and wherever else it shows, and peer text of any
// depth or length read without recursion or backtracking.
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/password_tag_masker.h"
#include "shell/app/streaming_trace.h"
#include "shell/app/trace_printer.h"
#include "shell/app/xml_stream_indenter.h"
#include "support/fixtures.h"

namespace {

std::string repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

std::string nested(std::size_t depth, const std::string& inner) {
    return repeat("<a>", depth) + inner + repeat("</a>", depth);
}

// The parser's own indented output: what the trace printed for ordinary messages before
// it walked them itself.
std::string indentedByTheParser(const std::string& body) {
    pugi::xml_document document;
    document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_declaration,
                         pugi::encoding_utf8);
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);
    return text.str();
}

// The body through the streaming indenter, handed over in pieces of `pieceSize` bytes.
std::string streamed(const std::string& body, std::size_t pieceSize) {
    std::string text;
    shell::XmlStreamIndenter indenter([&text](std::string_view piece) { text += piece; });
    for (std::size_t at = 0; at < body.size(); at += pieceSize) {
        indenter.write(std::string_view(body).substr(at, pieceSize));
    }
    indenter.finish();
    return text;
}

constexpr std::size_t pieceSizes[] = {1, 2, 3, 7, 4096, std::size_t(-1)};

// What the streaming trace writes for the events, each body in pieces of `pieceSize` bytes.
std::string streamedTrace(const std::vector<std::pair<soap::TraceEvent, std::string>>& events,
                          const shell::Redactor& redactor, std::size_t pieceSize) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    {
        shell::StreamingTrace trace(stream, redactor);
        for (const auto& [event, data] : events) {
            const bool body =
                event == soap::TraceEvent::RequestBody || event == soap::TraceEvent::ResponseBody;
            for (std::size_t at = 0; at < data.size(); at += body ? pieceSize : data.size()) {
                trace.onEvent(event,
                              std::string_view(data).substr(at, body ? pieceSize : data.size()));
            }
        }
        trace.finish();
    }
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

const std::string passwordOpen =
    R"(<e:Envelope xmlns:e="urn:e" xmlns:w="urn:w"><e:Header><w:Password Type="t">)";
const std::string passwordClose = "</w:Password></e:Header></e:Envelope>";

// Every peer capture's body, and a message with the other shapes a peer may send, as rows.
void addOrdinaryMessages() {
    for (const char* fixture :
         {"test.http", "first-2rows.http", "first-empty.http", "first-nil.http", "first-error.http",
          "first-fault.http", "getRowCount.http", "getBrowserQueryInfo.http", "test-no-header.http",
          "test-wrong-password.http"}) {
        QTest::newRow(fixture) << QByteArray::fromStdString(testsupport::fixtureBody(fixture));
    }
    QTest::newRow("mixed content, empty elements, CDATA, quotes") << QByteArray(
        "<?xml version=\"1.0\"?><a x=\"1\" y='q\"'><b/><c>t</c>mixed<d/>"
        "<![CDATA[x<y]]><e><f>1 &amp; 2</f></e><g>t<h/></g></a>");
}

}  // namespace

class TracePrinterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordinaryMessagesLookAsBefore_data() {
        QTest::addColumn<QByteArray>("body");
        addOrdinaryMessages();
    }
    void ordinaryMessagesLookAsBefore() {
        QFETCH(QByteArray, body);
        QCOMPARE(shell::readableBody(body.toStdString()), indentedByTheParser(body.toStdString()));
    }

    // The trace writes a body as it arrives, without a tree: for a well-formed message, the
    // same text as the indented whole, however the pieces fall.
    void streamingLooksAsTheWhole_data() {
        QTest::addColumn<QByteArray>("body");
        addOrdinaryMessages();
        QTest::newRow("control characters as references")
            << QByteArray("<a b=\"&#1;\">&#27;[2J<![CDATA[x\x01y]]></a>");
        QTest::newRow("surrogate references as their character")
            << QByteArray("<a v=\"&#xD83D;&#xDE00;\">&#55357;&#56832;</a>");
        QTest::newRow("an unpaired surrogate as the reference it came as")
            << QByteArray("<a v=\"&#xDE00;\">&#xD83D;x</a>");
        QTest::newRow("Password elements hold the mask alone")
            << QByteArray(R"(<a><w:Password Type="t"><x/>secret</w:Password><b/><Password/></a>)");
        QTest::newRow("line ends, blanks, comments, instructions, a document type") << QByteArray(
            "<!DOCTYPE a [<!ENTITY e \"x\">]>\r\n<a>\r\n  <b>x\r\ny\rz </b> <!-- c -->"
            "<?pi x?><c a=\"1\r\n2\t3\"> </c><d>&unknown; &amp &#x41;&#66;</d></a>\n");
        QTest::newRow("attributes in single quotes, blanks around =")
            << QByteArray("<a  x = 'it&apos;s \"so\"'  y=\"&lt;&gt;\"/>");
        QTest::newRow("200 levels deep") << QByteArray::fromStdString(nested(200, "x"));
    }
    void streamingLooksAsTheWhole() {
        QFETCH(QByteArray, body);
        const std::string whole = shell::readableBody(body.toStdString());
        for (const std::size_t pieceSize : pieceSizes) {
            QCOMPARE(QByteArray::fromStdString(streamed(body.toStdString(), pieceSize)),
                     QByteArray::fromStdString(whole));
        }
    }

    // The trace of an exchange: the same text as each message made readable whole, with the
    // secrets masked also where a piece ends inside one.
    void streamingTraceLooksAsTheWhole() {
        const std::string secret = "Zq9-never-Shown-7";
        const shell::Redactor redactor = shell::Redactor::ofSecrets({secret});
        const std::string requestHead =
            "POST /service HTTP/1.1\r\nAuthorization: Basic dTpw\r\nContent-Type: text/xml\r\n\r\n";
        const std::string requestBody = passwordOpen + secret + passwordClose;
        const std::vector<std::string> responseHead = {"HTTP/1.1 200 OK\r\n",
                                                       "Content-Type: text/xml\r\n", "\r\n"};
        const std::string responseBody =
            testsupport::fixtureBody("first-2rows.http") + "<!-- " + secret + " -->";
        using soap::TraceEvent;
        std::vector<std::pair<TraceEvent, std::string>> events = {
            {TraceEvent::RequestHead, requestHead}, {TraceEvent::RequestBody, requestBody}};
        std::string joinedHead;
        for (const std::string& line : responseHead) {
            events.emplace_back(TraceEvent::ResponseHead, line);
            joinedHead += line;
        }
        events.emplace_back(TraceEvent::ResponseBody, responseBody);
        const std::string expected =
            "--- request ---\n" + shell::readableMessage(requestHead, requestBody, redactor) +
            "--- response ---\n" + shell::readableMessage(joinedHead, responseBody, redactor);
        for (const std::size_t pieceSize : pieceSizes) {
            const std::string text = streamedTrace(events, redactor, pieceSize);
            QCOMPARE(QByteArray::fromStdString(text), QByteArray::fromStdString(expected));
            QVERIFY(text.find(secret) == std::string::npos);
        }
    }

    // A request sent again starts a new message; a body that is no XML goes out as it came; a
    // message without a body is its head alone.
    void streamingTraceMessages() {
        using soap::TraceEvent;
        const std::vector<std::pair<TraceEvent, std::string>> events = {
            {TraceEvent::RequestHead, "POST / HTTP/1.1\r\n\r\n"},
            {TraceEvent::RequestBody, "<r/>"},
            {TraceEvent::ResponseHead, "HTTP/1.1 401 Unauthorized\r\n"},
            {TraceEvent::ResponseHead, "\r\n"},
            {TraceEvent::ResponseBody, "  no <b>XML</b>"},
            {TraceEvent::RequestHead, "POST / HTTP/1.1\r\n\r\n"},
            {TraceEvent::RequestBody, "<r/>"},
            {TraceEvent::ResponseHead, "HTTP/1.1 204 No Content\r\n\r\n"}};
        for (const std::size_t pieceSize : pieceSizes) {
            QCOMPARE(QByteArray::fromStdString(streamedTrace(events, {}, pieceSize)),
                     QByteArray("--- request ---\nPOST / HTTP/1.1\n\n<r />\n"
                                "--- response ---\nHTTP/1.1 401 Unauthorized\n\n  no <b>XML</b>\n"
                                "--- request ---\nPOST / HTTP/1.1\n\n<r />\n"
                                "--- response ---\nHTTP/1.1 204 No Content\n"));
        }
    }

    // What arrives is written before the rest comes: nothing of the body waits for its end.
    void streamingWritesAsTheBytesArrive() {
        std::string body = "<e:Envelope xmlns:e=\"urn:e\"><e:Body><rows>";
        while (body.size() < 4000000)
            body += "<row><id>12345</id><name>some text &amp; more</name></row>";
        std::size_t written = 0;
        shell::XmlStreamIndenter indenter(
            [&written](std::string_view piece) { written += piece.size(); });
        for (std::size_t at = 0; at < body.size(); at += 16384) {
            indenter.write(std::string_view(body).substr(at, 16384));
        }
        // The indented text is longer than the body; all but the last few kilobytes are out.
        QVERIFY2(written > body.size(), qPrintable(QString::number(written)));
        indenter.finish();
    }

    void streamingMasksPasswords_data() { passwordMasks_data(); }
    void streamingMasksPasswords() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, hidden);
        for (const std::size_t pieceSize : {std::size_t(1), std::size_t(5), std::size_t(-1)}) {
            const QByteArray text =
                QByteArray::fromStdString(streamed(body.toStdString(), pieceSize));
            QVERIFY2(!text.contains(hidden), text.left(2000).constData());
            QVERIFY2(text.contains("********"), text.left(2000).constData());
        }
    }

    // A body that is no XML goes out as it came, the content of its Password elements masked
    // as in a whole text the parser refused, however the pieces fall.
    void rawBodiesMaskAsTheWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("no XML <w:Password Type=\"t\">secret</w:Password> x");
        QTest::newRow("end tag with blanks") << QByteArray("x<w:Password>a&b</w:Password ><b></a>");
        QTest::newRow("empty elements swallow nothing")
            << QByteArray("x<Password/><Password />x<w:Password Type=\"t\">pw<b>");
        QTest::newRow("cut off inside") << QByteArray("x<a><Password>secret</Pass");
        QTest::newRow("cut off in the start tag") << QByteArray("x<Password Type=\"t");
        QTest::newRow("other names")
            << QByteArray("x<PasswordHint>h</PasswordHint><Nonce>n</x:Nonce>");
        QTest::newRow("a tag inside") << QByteArray("x<Nonce><</Nonce><a></ Nonce></Nonce>y");
    }
    void rawBodiesMaskAsTheWhole() {
        QFETCH(QByteArray, text);
        const std::string whole = shell::maskPasswordTags(text.toStdString());
        for (const std::size_t pieceSize : pieceSizes) {
            std::string out;
            shell::PasswordTagMasker masker([&out](std::string_view piece) { out += piece; });
            const std::string body = text.toStdString();
            for (std::size_t at = 0; at < body.size(); at += pieceSize) {
                masker.write(std::string_view(body).substr(at, pieceSize));
            }
            masker.finish();
            QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString(whole));
        }
    }

    // A request body that does not start as XML, or that the indenter cannot read, still has
    // its Password element masked.
    void streamingTraceMasksABrokenBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("elementAsWritten");  // the masked element shows as it came
        QTest::newRow("no XML")
            << QByteArray("/docs\"<>NS1:Security><NS1:Password Type=\"t\">Zq9</NS1:Password></x>")
            << true;
        // The fuzzer's find (base64): an end tag cut short by the Password's start tag, in a
        // request with other broken markup before it.
        QTest::newRow("an end tag cut short")
            << QByteArray::fromBase64(
                   "PD94bWwgdmVyc2lvbj0iMS4wIj8+"
                   "PFNPQVAtRU5WOkVudmVsb3BlIHhtbG5zOlNPQVAtRU5WPSJodHRwOi8v"
                   "c2NoZW1hcy54bWxzb2FwLm9yZy9zb2FwL2VudmVsb3BlLyIgeG1sbnM6eHNkPSJodHRwOi8vd3d3Lnc"
                   "zLm9n"
                   "IiB4c2k6bmlsPSJ0cnVlIi8+"
                   "PGZpbHRlcnMgc29hcGVuYzphcnJheVR5cGU9Im5zMjpEYXRhUXVlcnlCcm93"
                   "c2VyRmlsdGVyWzJdIiB4c2k6dHlwZT0ic29hcGVuYzpBcnJheSI+"
                   "PGZpbHRlcnMgaHJlZj0iI2lkMCIvPjxm"
                   "aWx0ZXJzIGhyZWYsPSIjaWQyIi8+"
                   "PC9maWx0ZXJzPjxxdWVyeU5hbWUgeHNpOnR5cGU9InNvYXBlbmM6c3Ry"
                   "aW5nIj5LVFJWSXRlbUJyb3dzZXJRdWVyeTwvcXVlcnlOYW1lPjxzdWNjZXNzZnVsIGhyZWY9IiNpZDM"
                   "iLz48"
                   "L211bHRpUmVmPjxtdWx0aVJlY2VTdWJxdWVyeVJvd251bSB4c2k6dHlwZT0ieHNkOmJvb2xlYW4iPmZ"
                   "hbHNl"
                   "PC9mb3JjZVN1YnF1ZXJ5Um88IS0xOmdldEJyb3dzZXJRdWVyeUluZm9SZXNwb25zZSBzb2FwZW52OmV"
                   "uY29k"
                   "aW5nU3R5bGU9Imh0dHA6Ly9zY2hlbWFzLnhtbHNvYXAub3JnL3NvYXAvZW5jb2RpbmcvIiB4bWxuczp"
                   "uczE9"
                   "Imh0dHA6Ly9kYXRhcXVlcnkuPE5TMTpQYXNzd29yZCB4c2k6dHlwZT0iTlMxOlBhc3N3b3JkIiBUeXB"
                   "lPSJo"
                   "dHRwOi8vZG9jcy5vYXNpcy1vcGVuLm9yZy93c3MvMjAwNC8wMS9vYXNpcy0yMDA0MDEtd3NzLXVzZXJ"
                   "uYW1l"
                   "LXRva2VuLXByb2ZpbGUtMS4wI1Bhc3N3b3JkVGV4dCI+WnE5PC9OUzE6UGFzc3dvcmQ+"
                   "d2VidGllci5icmVs"
                   "dm8uY29tIj48Z3NkHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw"
                   "cHBwc"
                   "HBwcHBwcHDpib29sZWFuIj5mYWxzZTwvZm9yY2VOb0hpbnQ+"
                   "PGZvcmNlU3VicXVlcnlSb3dudW0geHNpOnR5"
                   "cGU9InhzZDpib29sZWFuIj5mYWxzZTwvZm9yY2VTdWJxdWVyeVJvPCEtMTpnZXRCcm93c2VyUXVlcnl"
                   "JbmZv"
                   "UmVzcG9uc2Ugc29hcGVudjplbmNvZGluZ1N0eWxlPSJodHRwOi8vc2NoZW1hcy54bWxzb2FwLm9yZy9"
                   "zb2Fw"
                   "L2VuY29kaW5nLyIgeG1sbnM6bnMxPSJodHRwOi8vZGF0YXF1ZXJ5LndlYnRpZXIuYnJlbHZvLmNvbSI"
                   "+PGdl"
                   "dEJyb3dzZXJRdWVyeUluZm9SZXR1cm4gaHJlYj0iI2lkMCIvPjwvbnMxOmdldEJyb3dzZXJRdWVyeUl"
                   "uZm9S"
                   "ZXNwb25zZT48bXVsdGlSZWYgaWQ9Pg==")
            << false;
    }
    void streamingTraceMasksABrokenBody() {
        QFETCH(QByteArray, body);
        QFETCH(bool, elementAsWritten);
        using soap::TraceEvent;
        const std::vector<std::pair<TraceEvent, std::string>> events = {
            {TraceEvent::RequestHead, "POST / HTTP/1.1\r\n\r\n"},
            {TraceEvent::RequestBody, body.toStdString()}};
        for (const std::size_t pieceSize : pieceSizes) {
            const std::string text = streamedTrace(events, {}, pieceSize);
            QVERIFY2(text.find("Zq9") == std::string::npos, text.c_str());
            if (!elementAsWritten) continue;
            QVERIFY2(
                text.find("<NS1:Password Type=\"t\">********</NS1:Password>") != std::string::npos,
                text.c_str());
        }
    }

    void renderings_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("control characters as references")
            << QByteArray("<a b=\"&#1;\">&#27;[2J<![CDATA[x\x01y]]></a>")
            << QByteArray("<a b=\"&#1;\">&#27;[2J<![CDATA[x]]>&#1;<![CDATA[y]]></a>\n");
        QTest::newRow("surrogate references as their character")
            << QByteArray("<a v=\"&#xD83D;&#xDE00;\">&#55357;&#56832;</a>")
            << QByteArray("<a v=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</a>\n");
        QTest::newRow("an unpaired surrogate as the reference it came as")
            << QByteArray("<a v=\"&#xDE00;\">&#xD83D;x</a>")
            << QByteArray("<a v=\"&#xDE00;\">&#xD83D;x</a>\n");
        QTest::newRow("a Password element holds the mask alone")
            << QByteArray(R"(<a><w:Password Type="t"><x/>secret</w:Password><b/></a>)")
            << QByteArray("<a>\n  <w:Password Type=\"t\">********</w:Password>\n  <b />\n</a>\n");
        QTest::newRow("an empty Password element too")
            << QByteArray("<a><Password/></a>")
            << QByteArray("<a>\n  <Password>********</Password>\n</a>\n");
        QTest::newRow("cut off: as it came, masked to the end")
            << QByteArray("<a><Password>secret</Pass") << QByteArray("<a><Password>********");
        QTest::newRow("unparseable: masked up to the end tag")
            << QByteArray("<a><w:Password>a&b</w:Password ><b></a>")
            << QByteArray("<a><w:Password>********</w:Password ><b></a>");
        QTest::newRow("unparseable: an empty Password element swallows nothing")
            << QByteArray("<Password/><Password />x<w:Password Type=\"t\">pw<b>")
            << QByteArray("<Password/><Password />x<w:Password Type=\"t\">********");
    }
    void renderings() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(shell::readableBody(body.toStdString())), text);
    }

    void passwordMasks_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("hidden");
        QTest::newRow("plain") << QByteArray::fromStdString(passwordOpen + "secret" + passwordClose)
                               << QByteArray("secret");
        QTest::newRow("escaped ampersand")
            << QByteArray::fromStdString(passwordOpen + "a&amp;b" + passwordClose)
            << QByteArray("a&");
        QTest::newRow("escaped angle brackets")
            << QByteArray::fromStdString(passwordOpen + "&lt;pw&gt;" + passwordClose)
            << QByteArray("pw");
        QTest::newRow("character reference")
            << QByteArray::fromStdString(passwordOpen + "p&#x41;ss" + passwordClose)
            << QByteArray("pA");
        QTest::newRow("CDATA") << QByteArray::fromStdString(passwordOpen + "<![CDATA[x<y]]>" +
                                                            passwordClose)
                               << QByteArray("x<y");
        QTest::newRow("no prefix")
            << QByteArray("<Password>secret</Password>") << QByteArray("secret");
        QTest::newRow("cut off") << QByteArray::fromStdString(passwordOpen + "secret</w:Pass")
                                 << QByteArray("secret");
        QTest::newRow("unparseable")
            << QByteArray("<a><w:Password>a&b</w:Password><b></a>") << QByteArray("a&b");
        QTest::newRow("200000 levels deep inside")
            << QByteArray::fromStdString(passwordOpen + nested(200000, "secret") + passwordClose)
            << QByteArray("secret");
        QTest::newRow("cut off after 200 KB")
            << QByteArray::fromStdString(passwordOpen + "secret" + std::string(200000, 'x'))
            << QByteArray("secret");
        // A digest request: the digest is the Password's content; the Nonce, with Created,
        // would let the password be guessed offline.
        const std::string digestHeader =
            R"(<e:Envelope xmlns:e="urn:e" xmlns:w="urn:w" xmlns:u="urn:u"><e:Header>)"
            R"(<w:Password Type="urn:t#PasswordDigest">AK5sCAPaZWO5ULjLWbg6UdUe6eE=</w:Password>)"
            R"(<w:Nonce EncodingType="urn:t#Base64Binary">AAECAwQFBgcICQoLDA0ODw==</w:Nonce>)"
            R"(<u:Created>2026-12-15T21:00:00Z</u:Created></e:Header></e:Envelope>)";
        QTest::newRow("digest") << QByteArray::fromStdString(digestHeader)
                                << QByteArray("AK5sCAPa");
        QTest::newRow("nonce") << QByteArray::fromStdString(digestHeader) << QByteArray("AAECAwQF");
        QTest::newRow("nonce cut off")
            << QByteArray("<a><w:Nonce>AAECAwQFBgcICQoLDA0ODw") << QByteArray("AAECAwQF");
        QTest::newRow("after 20000 empty start tags")
            << QByteArray::fromStdString(repeat("<Password ", 20000) + "/>" + passwordOpen +
                                         "secret")
            << QByteArray("secret");
    }
    void passwordMasks() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, hidden);
        const QByteArray text = QByteArray::fromStdString(shell::readableBody(body.toStdString()));
        QVERIFY2(!text.contains(hidden), text.left(2000).constData());
        QVERIFY2(text.contains("********"), text.left(2000).constData());
    }

    void otherElementsKeepTheirText() {
        const std::string text =
            shell::readableBody("<a><Username>admin</Username><PasswordHint>h</PasswordHint></a>");
        QCOMPARE(QString::fromStdString(text),
                 QStringLiteral("<a>\n  <Username>admin</Username>\n"
                                "  <PasswordHint>h</PasswordHint>\n</a>\n"));
    }

    // Indented to a depth, then on one line: the same text, and not the square of it.
    void deepDocumentsKeepTheirText() {
        const std::string body = nested(200000, "x");
        const std::string text = shell::readableBody(body);
        QVERIFY(text.starts_with("<a>\n  <a>\n    <a>\n"));
        std::string squeezed;
        for (const char c : text) {
            if (c != ' ' && c != '\n') squeezed += c;
        }
        QVERIFY(squeezed == body);
        QVERIFY2(text.size() < 2 * body.size(), qPrintable(QString::number(text.size())));
    }

    void heads_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("request") << QByteArray(
                                        "POST / HTTP/1.1\r\nAuthorization: Basic dTpw\r\n\r\n")
                                 << QByteArray("POST / HTTP/1.1\nAuthorization: Basic ********\n");
        QTest::newRow("proxy, any letter case, blanks kept")
            << QByteArray("GET / HTTP/1.1\r\nproxy-AUTHORIZATION:  Digest a=1, b=2\r\n")
            << QByteArray("GET / HTTP/1.1\nproxy-AUTHORIZATION:  Digest ********\n");
        QTest::newRow("200 KB of credentials")
            << QByteArray::fromStdString("HTTP/1.1 200 OK\r\nAuthorization: Basic " +
                                         std::string(200000, 'A') + "\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK\nAuthorization: Basic ********\n");
        QTest::newRow("a carriage return inside") << QByteArray("Authorization: Basic ab\rcd\r\n")
                                                  << QByteArray("Authorization: Basic ********\n");
        QTest::newRow("scheme alone")
            << QByteArray("Authorization: Basic\r\n") << QByteArray("Authorization: Basic\n");
        QTest::newRow("other headers") << QByteArray("X-Authorization: Basic ab\nHost: h\n")
                                       << QByteArray("X-Authorization: Basic ab\nHost: h\n");
        QTest::newRow("blank") << QByteArray("\r\n") << QByteArray();
    }
    void heads() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(shell::readableHead(head.toStdString())), text);
    }

    void scrubbing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("scrubbed");
        QTest::newRow("too short to mask")
            << QByteArray("x a&b a&amp;b y") << QByteArray("a&b") << QByteArray("x a&b a&amp;b y");
        QTest::newRow("plain and escaped") << QByteArray("x p&ss p&amp;ss y") << QByteArray("p&ss")
                                           << QByteArray("x ******** ******** y");
        QTest::newRow("escaped as an attribute value")
            << QByteArray("<a v=\"p&quot;w&#10;x\">p\"w\nx</a>") << QByteArray("p\"w\nx")
            << QByteArray("<a v=\"********\">********</a>");
        QTest::newRow("an escaped form that holds the plain one")
            << QByteArray("abcd&amp; abcd&") << QByteArray("abcd&")
            << QByteArray("******** ********");
        QTest::newRow("side by side")
            << QByteArray("pwpwpwpw") << QByteArray("pwpw") << QByteArray("****************");
    }
    void scrubbing() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, scrubbed);
        const shell::Redactor redactor = shell::Redactor::ofSecrets({password.toStdString()});
        QCOMPARE(QByteArray::fromStdString(redactor(text.toStdString())), scrubbed);
    }
};

QTEST_GUILESS_MAIN(TracePrinterTest)
#include "trace_printer_test.moc"
