// The application title and the text of the error box.
#include <QtTest>

#include <stdexcept>

#include "shell/app/app_title.h"
#include "shell/app/error_text.h"
#include "soap/errors.h"

// Tests plain functions on strings and exceptions: two tables for the title and the full stop
// rule, then the choice of message from nested exceptions.
class TextRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleFromPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The name is cut at its first full stop, not its last, so `Test` goes along with `bin`.
        QTest::newRow("two full stops") << "/opt/app/Query.Test.bin"
                                        << "Query";
        // A name in capitals throughout keeps its first letter and has the rest lowered; the
        // lower-case names below stay as they are.
        QTest::newRow("upper case") << "/opt/app/QUERYTEST.BIN"
                                    << "Querytest";
        QTest::newRow("program") << "/work/build/dataquery-client"
                                 << "dataquery-client";
        QTest::newRow("no directory") << "Query.Test.bin"
                                      << "Query";
        QTest::newRow("first keeps case") << "/x/query"
                                          << "query";
        QTest::newRow("dot in directory") << "/x.y/Tool"
                                          << "Tool";
        // The first full stop is also the first character, so nothing is left of the name.
        QTest::newRow("leading full stop") << "/x/.hidden"
                                           << "";
        // The slash, 250 letters and second slash take 252 characters, so a cut at 256 leaves
        // `ABCD` of the name, which then becomes `Abcd`.
        QTest::newRow("long path cut at 256") << "/" + QString(250, 'd') + "/ABCDEFGHIJ"
                                              << "Abcd";
    }
    void titleFromPath() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(shell::applicationTitleFromPath(path), title);
    }

    // The last character decides. Letters, digits and `?`, `:`, `>`, `/` get a full stop added;
    // after `.`, `!`, `)`, quotes, comma, hyphen or blank the text stays unchanged, as does an
    // empty one.
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Connection refused"
                                << "Connection refused.";
        QTest::newRow("digit") << "Status 500"
                               << "Status 500.";
        QTest::newRow("question mark") << "Who?"
                                       << "Who?.";
        QTest::newRow("colon") << "Reason:"
                               << "Reason:.";
        QTest::newRow("greater than") << "<a>"
                                      << "<a>.";
        // The letter takes two bytes in UTF-8, so this row shows that the rule looks at characters
        // and not at bytes.
        QTest::newRow("non-ascii letter")
            << QString::fromUtf8("Fehler \u00e4") << QString::fromUtf8("Fehler \u00e4.");
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation mark") << "Nil!"
                                          << "Nil!";
        QTest::newRow("closing parenthesis") << "(operation first)"
                                             << "(operation first)";
        QTest::newRow("quote") << "Invalid url 'x'"
                               << "Invalid url 'x'";
        QTest::newRow("double quote") << "said \"x\""
                                      << "said \"x\"";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("hyphen") << "a -"
                                << "a -";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("blank") << "a "
                               << "a ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(shell::withFullStop(message), shown);
    }

    void errorBoxTakesInnermostNonEmptyMessage() {
        std::exception_ptr error;
        try {
            try {
                throw std::runtime_error("inner reason");
            } catch (...) {
                // The outer exception carries the inner one with it, so the box has two messages
                // to choose from and must go down to the deepest.
                std::throw_with_nested(std::runtime_error("outer"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The closing full stop isn't in the thrown text; it is added on the way to the box.
        QCOMPARE(shell::errorBoxText(error), QStringLiteral("inner reason."));
    }

    void errorBoxKeepsOuterMessageWhenInnermostIsEmpty() {
        std::exception_ptr error;
        try {
            try {
                // Here the innermost exception has no text, so the search has to fall back to the
                // nearest one that does.
                throw soap::SilentAbort();
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer text"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(shell::errorBoxText(error), QStringLiteral("outer text."));
        // A silent abort wrapped in another error no longer counts as silent, so its outer message
        // is still shown.
        QVERIFY(!shell::isSilentAbort(error));
    }

    void silentAbortIsRecognised() {
        QVERIFY(shell::isSilentAbort(std::make_exception_ptr(soap::SilentAbort())));
        QVERIFY(!shell::isSilentAbort(std::make_exception_ptr(soap::SoapFault("x"))));
    }
};

// None of these functions needs an application object, so the macro without one is enough.
QTEST_APPLESS_MAIN(TextRulesTest)
#include "text_rules_test.moc"
