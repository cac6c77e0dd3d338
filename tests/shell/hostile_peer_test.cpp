// Hostile answers against the program itself, as a separate process: `call test --trace`,
// `call first --json` and `--check` each end with exit code 0 or 1 (never a signal), say
// clearly what happened, and never print the password.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "soap/text_encoding.h"
#include "support/raw_http_server.h"

using testsupport::RawHttpServer;

namespace {

const QString password = QStringLiteral("Hq4-hostile-pw");
const std::string passwordText = password.toStdString();

const std::string envelopeOpen =
    R"(<?xml version="1.0" encoding="utf-8"?><e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/">)";
// Leaves the Password element open: the nesting case closes it with headerClose, the cut-off case
// never does.
const std::string header =
    R"(<e:Header><w:Security xmlns:w="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"><w:Password>)";
const std::string headerClose = "</w:Password></w:Security></e:Header>";

// A result record whose errorMessage holds `text`, returned by any operation.
std::string answerWith(const std::string& text, const std::string& headerBlock = {}) {
    // The text goes in unescaped, so a case can pass tags, character references or broken bytes as
    // they are. The record is reached by reference: the href of return names the element whose id
    // is r.
    return envelopeOpen + headerBlock + "<e:Body><r><return href=\"#r\"/></r><m id=\"r\">" +
           "<errorMessage>" + text + "</errorMessage></m></e:Body></e:Envelope>";
}

std::string repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// At depth 200000 this makes 1.4 MB of tags, 7 bytes a level. A reader that called itself once per
// level could use up its stack and end by a signal.
std::string nested(std::size_t depth, const std::string& inner) {
    return repeat("<a>", depth) + inner + repeat("</a>", depth);
}

std::string ok(const std::string& body) {
    return RawHttpServer::ok(body).bytes;
}

// The answer is a function, so a large body is built when its row runs and not when the rows are
// listed.
struct HostileCase {
    const char* name;
    std::function<std::string()> answer;  // the whole HTTP answer: status line, head, body
    int exitCode;
    // Written by every mode: the error for exit code 1; for 0, looked for in the JSON.
    std::string expected;
};

const std::vector<HostileCase>& hostileCases() {
    // Two surrogate references make one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 +
    // 0x200 = U+1F600, and 55357 and 56832 are the same pair in decimal. Half a pair is no
    // character and must end in an error.
    static const std::vector<HostileCase> cases{
        {"nesting 200000 deep", [] { return ok(answerWith(nested(200000, "x"))); }, 0,
         R"("errorMessage": "<a><a><a>)"},
        {"nesting 200000 deep in a Password element",
         [] { return ok(answerWith("fine", header + nested(200000, passwordText) + headerClose)); },
         0, R"("errorMessage": "fine")"},
        {"Password cut off after 200 KB",
         [] { return ok(envelopeOpen + header + passwordText + std::string(200000, 'p')); }, 1,
         "at offset"},
        {"Authorization answer header of 90 KB",
         [] {
             const std::string body = answerWith("fine");
             return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nAuthorization: Basic " +
                    passwordText + std::string(90000, 'A') +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
         },
         0, R"("errorMessage": "fine")"},
        {"entity expansion",
         [] {
             // substr(38) cuts the 38-character XML declaration off the envelope, because this
             // document brings its own and one may stand only at the very start. The entity b
             // would expand to just 100 characters, so the refusal is for the declaration of the
             // document type, not for size.
             return ok(R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaaaaaaaa">)"
                       R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)" +
                       answerWith("&b;").substr(38));
         },
         1, "document type declaration"},
        {"broken UTF-8", [] { return ok(answerWith("a\xC3(b")); }, 1, "Invalid UTF-8"},
        {"a character beyond the BMP as two surrogate references",
         [] { return ok(answerWith("smile &#xD83D;&#xDE00; &#55357;&#56832;")); }, 0,
         "\"errorMessage\": \"smile \xF0\x9F\x98\x80 \xF0\x9F\x98\x80\""},
        {"a lone surrogate reference", [] { return ok(answerWith("half &#xD83D; only")); }, 1,
         "surrogate"},
    };
    return cases;
}

enum class Mode { Trace, Json, Check };

// The defaults describe a failed run: run() returns them unchanged on a timeout, and the first
// check of the test then fails.
struct Run {
    bool exitedNormally = false;
    int exitCode = -1;
    QString out;
    QString err;
};

}  // namespace

class HostilePeerTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;

    Run run(Mode mode, const std::string& endpoint) {
        const QString url = QString::fromStdString(endpoint);
        const QStringList arguments =
            mode == Mode::Trace  ? QStringList{"call", "test", "--trace", "--endpoint", url}
            : mode == Mode::Json ? QStringList{"call", "first", "--json", "--endpoint", url}
                                 : QStringList{"--check", "--endpoint", url};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program inherits the tester's environment, where these variables could change the
        // outcome. The config folder is redirected below for the same reason.
        for (const char* name : {"DATAQUERY_ENDPOINT", "DATAQUERY_USER", "DATAQUERY_BROWSER",
                                 "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        env.insert("XDG_CONFIG_HOME", configHome_.path());
        env.insert("DATAQUERY_PASSWORD", password);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(DQ_CLIENT_PATH), arguments);
        Run result;
        if (!process.waitForFinished(60000)) {
            // The second wait lets the killed process end before its QProcess is destroyed.
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitedNormally = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(configHome_.isValid()); }

    void endsCleanlyWithoutThePassword_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        const std::pair<Mode, const char*> modes[] = {
            {Mode::Trace, "call test --trace"},
            {Mode::Json, "call first --json"},
            {Mode::Check, "--check"},
        };
        // Eight cases in three modes give 24 rows, each with a server and a process of its own.
        for (std::size_t i = 0; i < hostileCases().size(); ++i) {
            for (const auto& [mode, label] : modes) {
                const std::string row = std::string(hostileCases()[i].name) + ", " + label;
                QTest::newRow(row.c_str()) << int(i) << int(mode);
            }
        }
    }
    void endsCleanlyWithoutThePassword() {
        QFETCH(int, index);
        QFETCH(int, mode);
        const HostileCase& c = hostileCases()[static_cast<std::size_t>(index)];
        const std::string answer = c.answer();
        RawHttpServer server({RawHttpServer::Reply{answer, false}});
        const Run result = run(Mode(mode), server.url());

        // Comes before the exit code, which means nothing after a crash.
        QVERIFY2(result.exitedNormally, "ended by a signal");
        QCOMPARE(result.exitCode, c.exitCode);
        const QString expected = QString::fromStdString(c.expected);
        // An error is looked for on standard error in all three modes. With exit code 0 only the
        // JSON is searched for the expected text; --check must print exactly its two lines.
        if (c.exitCode != 0) {
            QVERIFY2(result.err.contains(expected), qPrintable(result.err.right(2000)));
        } else if (Mode(mode) == Mode::Json) {
            QVERIFY2(result.out.contains(expected), qPrintable(result.out.left(2000)));
        } else if (Mode(mode) == Mode::Check) {
            QCOMPARE(result.out, QStringLiteral("Done for test method.\nDone for first method.\n"));
        }
        for (const QString* text : {&result.out, &result.err}) {
            QVERIFY2(!text->contains(password), "the password was printed");
            // An answer in UTF-8 is printed in UTF-8: no surrogate goes out as three bytes.
            if (!soap::firstInvalidUtf8(answer)) {
                // run() decodes the output with fromUtf8(), which turns invalid bytes into U+FFFD.
                // The broken UTF-8 case is exempt, since its answer holds a bad byte itself.
                QVERIFY2(!text->contains(QChar::ReplacementCharacter),
                         qPrintable(text->left(2000)));
            }
        }
        if (Mode(mode) == Mode::Trace) {
            // Holds for exit code 1 as well: request and answer have to be shown even when the
            // answer is then refused.
            QVERIFY2(result.err.startsWith("--- request ---\n"), qPrintable(result.err.left(500)));
            QVERIFY(result.err.contains("\n--- response ---\n"));
        }
    }
};

QTEST_GUILESS_MAIN(HostilePeerTest)
#include "hostile_peer_test.moc"
