// The trace's text: messages indented for reading as they always were, the password masked
// in Password elements, in head lines and wherever else it shows, and peer text of any
// depth or length read without recursion or backtracking.
#include <QtTest>

#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "shell/app/trace_printer.h"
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

const std::string passwordOpen =
    R"(<e:Envelope xmlns:e="urn:e" xmlns:w="urn:w"><e:Header><w:Password Type="t">)";
const std::string passwordClose = "</w:Password></e:Header></e:Envelope>";

}  // namespace

class TracePrinterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordinaryMessagesLookAsBefore_data() {
        QTest::addColumn<QByteArray>("body");
        for (const char* fixture :
             {"test.http", "first-2rows.http", "first-empty.http", "first-nil.http",
              "first-error.http", "first-fault.http", "getRowCount.http",
              "getBrowserQueryInfo.http", "test-no-header.http", "test-wrong-password.http"}) {
            QTest::newRow(fixture) << QByteArray::fromStdString(testsupport::fixtureBody(fixture));
        }
        QTest::newRow("mixed content, empty elements, CDATA, quotes") << QByteArray(
            "<?xml version=\"1.0\"?><a x=\"1\" y='q\"'><b/><c>t</c>mixed<d/>"
            "<![CDATA[x<y]]><e><f>1 &amp; 2</f></e><g>t<h/></g></a>");
    }
    void ordinaryMessagesLookAsBefore() {
        QFETCH(QByteArray, body);
        QCOMPARE(shell::readableBody(body.toStdString()), indentedByTheParser(body.toStdString()));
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
