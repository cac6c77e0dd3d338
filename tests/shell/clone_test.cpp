// `dataquery-client clone` against the mock in this process: the clone served by a second
// mock answers as the original does (compared with the diff command), hard values survive
// the round trip (a nil value stays nil), a browser is replaced and the others kept, and a clone
// that fails or is cancelled leaves the file as it was.
#include <QtTest>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

#include <sqlite3.h>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "shell/app/browser_clone.h"
#include "shell/app/service_session.h"
#include "shell/app/service_side.h"
#include "shell/cli/clone_command.h"
#include "shell/cli/diff_command.h"
#include "soap/errors.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::CallRun;
using shelltest::InProcessMock;

namespace {

// One text with the exit code and both streams for failure messages. Callers take c_str() of the
// temporary, which is valid only within that QVERIFY2 expression.
std::string linesOf(const CallRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\nout:\n" + run.out + "err:\n" + run.err;
}

// The first column of every row a query of the database answers.
std::vector<std::string> sqlValues(const QString& file, const std::string& sql) {
    // Stays empty when the file does not open or the SQL does not compile, which looks the same as
    // a query without rows. Callers therefore have to check the size or the whole content.
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    // Read-only, so a wrong path is an error and does not create an empty database.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(select, 0);
                // A NULL becomes the empty text here. A caller that must tell the two apart has to
                // select quote(column), as aNilValueStaysNil does.
                values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
        }
        // Comes before the close, which would be refused while a statement is still open. It
        // accepts the null pointer left by a failed prepare.
        sqlite3_finalize(select);
    }
    // Also needed after a failed open, because SQLite normally hands out a connection object even
    // then.
    sqlite3_close(db);
    return values;
}

// Covers every byte, so even a rewrite that leaves the rows equal but the file different is
// noticed. An unreadable file gives an empty array, and two of those compare equal, so the callers
// first make sure that a clone into the file succeeded.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A browser of values that break naive copies: markup, non-ASCII, empty and NULL values,
// numbers written with trailing zeros, spaces at the ends, and another column type.
const char* const awkwardBrowser = R"SQL(
CREATE TABLE awkward (id INTEGER PRIMARY KEY, label TEXT, amount TEXT, note TEXT);
INSERT INTO awkward VALUES
  (-5, '<b>&amp; "quoted"</b>', '10.50', NULL),
  (0, 'Grüße, 東京 — ok', '007', ''),
  (17, '  spaced  ', '1e3', 'line one' || char(10) || 'line two'),
  (2147483647, ']]>', '-0', 'last');
INSERT INTO dataquery_browsers VALUES ('Awkward Browser', 'AwkwardQuery', 'awkward',
  'id:Integer,label:String,amount:Decimal(10;2),note:Memo', '7|Städte & <Orte>|String|1|a;b');
)SQL";

}  // namespace

// One mock, original_, is the service for most tests, and the commands reach it through
// environment variables set in initTestCase. A test clones into a database in folder_, opens a
// second mock on that file and lets the diff command compare the two. The tests use different file
// names in the shared folder, so none depends on what another left there.
class CloneTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;
    QTemporaryDir folder_;
    // Held by pointer because it can only be made in initTestCase, after the types are registered.
    std::unique_ptr<InProcessMock> original_;

    // Calls the command's function in this process. Whatever the arguments leave out, such as the
    // endpoint and the password, comes from the environment.
    CallRun clone(const QStringList& arguments) {
        return shelltest::runInProcess(&shell::runCloneCommand, arguments);
    }
    // The order of the endpoints matters: "only left" and the first value of a changed pair belong
    // to the left one. Exit code 0 means no difference, 1 that some were found.
    CallRun diff(const std::string& left, const std::string& right, const QStringList& arguments) {
        return shelltest::runInProcess(
            &shell::runDiffCommand,
            QStringList{QString::fromStdString(left), QString::fromStdString(right)} + arguments);
    }

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(configHome_.isValid());
        QVERIFY(folder_.isValid());
        // These variables hold for the whole process and are inherited by the client that
        // aTerminalSeesTheProgressLine starts. The directory keeps the tests away from the user's
        // own settings.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        // A profile chosen in the caller's session could otherwise bring in its own settings.
        qunsetenv("DATAQUERY_PROFILE");
        qputenv("DATAQUERY_BROWSER", "KTRVItemBrowser");
        qputenv("DATAQUERY_USER", InProcessMock::user);
        qputenv("DATAQUERY_PASSWORD", InProcessMock::password);
        original_ = std::make_unique<InProcessMock>(awkwardBrowser);
        // Set last, since the endpoint is known only once the mock runs.
        qputenv("DATAQUERY_ENDPOINT", original_->endpoint().c_str());
    }

    void cleanupTestCase() { original_.reset(); }

    void theCloneAnswersAsTheOriginal() {
        const QString file = folder_.filePath("sample-clone.db");
        const CallRun run = clone({"KTRVItemBrowser", "KTRVCustomerBrowser", "KTRVOrderBrowser",
                                   "Awkward Browser", "--to", file});
        QVERIFY2(run.exitCode == 0, linesOf(run).c_str());
        QVERIFY2(run.out.find("Cloned KTRVItemBrowser (query KTRVItemBrowserQuery): 300 rows\n") !=
                     std::string::npos,
                 linesOf(run).c_str());
        // Not a terminal: no progress line.
        QVERIFY2(run.err.empty(), linesOf(run).c_str());
        // The raw bytes are searched, so the password would be found in any table and in any
        // leftover page of the database.
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY2(!written.readAll().contains(InProcessMock::password), "the password in the file");

        // The Database argument makes this mock serve the file just written, whereas original_ was
        // given SQL to add to its data.
        const InProcessMock served(InProcessMock::Database{file.toStdString()});
        const std::string left = original_->endpoint();
        const std::string right = served.endpoint();
        // Four queries in four ways give 16 comparisons. With pages of 7, the 300 items take 43
        // requests for rows, the last with 6, so an error in continuing from a key shows up many
        // times over.
        for (const char* query : {"KTRVItemBrowserQuery", "KTRVCustomerBrowserQuery",
                                  "KTRVOrderBrowserQuery", "AwkwardQuery"}) {
            // Pages of 7 so that paging from a key is compared too, and backwards.
            for (const QStringList& how : {QStringList{"--walk", query, "--max", "7"},
                                           QStringList{"--walk", query, "--max", "7", "--reverse"},
                                           QStringList{"getRowCount", "--query", query},
                                           QStringList{"last", "--query", query, "--max", "3"}}) {
                const CallRun compared = diff(left, right, how);
                QVERIFY2(compared.exitCode == 0,
                         (how.join(' ').toStdString() + "\n" + linesOf(compared)).c_str());
            }
        }
        // Equal rows do not prove that the description of a browser was kept, so that is compared
        // as well.
        for (const char* browser :
             {"KTRVItemBrowser", "KTRVCustomerBrowser", "KTRVOrderBrowser", "Awkward Browser"}) {
            const CallRun compared =
                diff(left, right, {"getBrowserQueryInfo", "--browser-name", browser});
            QVERIFY2(compared.exitCode == 0, linesOf(compared).c_str());
        }
    }

    void aBrowserIsReplacedAndTheOthersKept() {
        const QString file = folder_.filePath("replace.db");
        QCOMPARE(clone({"KTRVItemBrowser", "KTRVCustomerBrowser", "--to", file}).exitCode, 0);
        // The limit of 5 makes the replacement visible: with all 300 rows again, a second clone
        // that did nothing would pass too.
        const CallRun again = clone({"KTRVItemBrowser", "--to", file, "--max-rows", "5"});
        QVERIFY2(again.exitCode == 0, linesOf(again).c_str());
        const InProcessMock served(InProcessMock::Database{file.toStdString()});
        const CallRun items = diff(original_->endpoint(), served.endpoint(),
                                   {"--walk", "KTRVItemBrowserQuery", "--max", "50"});
        // Of the 300 original items the 5 cloned ones are unchanged and 295 exist only on the
        // left. Exit code 1 is the expected result here, as there are differences.
        QVERIFY2(items.exitCode == 1 &&
                     items.out.find("5 rows unchanged, 0 changed, 295 only left, 0 only right.") !=
                         std::string::npos,
                 linesOf(items).c_str());
        // The second clone did not name the customers, so they must still be complete from the
        // first.
        const CallRun customers =
            diff(original_->endpoint(), served.endpoint(), {"--walk", "KTRVCustomerBrowserQuery"});
        QVERIFY2(customers.exitCode == 0, linesOf(customers).c_str());
    }

    // Each case: what makes the clone fail after the first browser is on its way.
    void aFailedCloneLeavesTheFileAsItWas_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The first name is valid and the second is not, so a copy that has already begun must be
        // undone.
        QTest::newRow("an unknown browser") << QStringList{"KTRVCustomerBrowser", "NoSuchBrowser"}
                                            << "browser 'NoSuchBrowser': the service says: "
                                               "Unknown browser 'NoSuchBrowser'";
        QTest::newRow("an unreachable service")
            << QStringList{"KTRVCustomerBrowser", "--endpoint", "http://127.0.0.1:1/x"}
            << "Couldn't connect";
    }
    void aFailedCloneLeavesTheFileAsItWas() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString file = folder_.filePath("earlier.db");
        // The rows of the table share this file name, so each starts by removing what the one
        // before left.
        QFile::remove(file);
        QCOMPARE(clone({"KTRVItemBrowser", "--to", file}).exitCode, 0);
        const QByteArray before = fileHash(file);
        // Names a browser that the file does not hold yet; if the part done before the failure
        // were kept, the hash would change.
        const CallRun run = clone(arguments + QStringList{"--to", file});
        QVERIFY2(run.exitCode == 1, linesOf(run).c_str());
        QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, linesOf(run).c_str());
        // The message must also tell the user that the earlier file still stands.
        QVERIFY2(run.err.find("is as it was") != std::string::npos, linesOf(run).c_str());
        QCOMPARE(fileHash(file), before);

        // Where there was no file, none is left.
        const QString fresh = folder_.filePath("fresh.db");
        QCOMPARE(clone(arguments + QStringList{"--to", fresh}).exitCode, 1);
        QVERIFY(!QFile::exists(fresh));
    }

    // Calls cloneBrowsers directly instead of the command, because the test needs the cancel flag,
    // the progress callback and a small page size in its own hands.
    void aCancelledCloneLeavesTheFileAsItWas() {
        const QString file = folder_.filePath("cancelled.db");
        QCOMPARE(clone({"KTRVOrderBrowser", "--to", file}).exitCode, 0);
        const QByteArray before = fileHash(file);

        // Declared before the session and the options, which both keep its address, so it outlives
        // them. Being atomic, it may be read from another thread.
        std::atomic<bool> cancelled{false};
        shell::ServiceSession side(shell::resolveSideSettings(original_->endpoint(), {}),
                                   {"the service", &cancelled, {}});
        shell::CloneOptions options;
        // The orders are listed first and are copied in full before the cancel. Their new copy has
        // to be dropped too, not only the half-done items.
        options.browsers = {"KTRVOrderBrowser", "KTRVItemBrowser"};
        options.file = file.toStdString();
        options.pageSize = 20;
        std::int64_t seen = 0;
        // Cancelled once some rows of the second browser are written.
        options.progress = [&](const std::string& browser, std::int64_t rows,
                               std::optional<std::int32_t> total) {
            seen = rows;
            // A missing total becomes -1 and fails. Inside the lambda a failed QCOMPARE returns
            // from the lambda only: the failure is recorded, but the clone goes on.
            QCOMPARE(total.value_or(-1), browser == "KTRVItemBrowser" ? 300 : 120);
            if (browser == "KTRVItemBrowser" && rows >= 40) cancelled = true;
        };
        options.cancelled = &cancelled;
        QVERIFY_THROWS_EXCEPTION(soap::SilentAbort, shell::cloneBrowsers(side, options));
        // Rows are counted per browser: after 120 orders come 20 and then 40 items, where the flag
        // is set. Any later page would have raised this to 60 or more.
        QCOMPARE(seen, 40);
        QCOMPARE(fileHash(file), before);
    }

    void aCapturedPeerSurvivesTheRoundTrip() {
        // The real peer's answers: prefixes, multiRef layout, upper-case aliases, an ID
        // column that is the key.
        shelltest::TestServer peer;
        // The peer has one fixed answer per operation. --max-rows 2 keeps the clone to the two
        // rows that the answer for first holds.
        peer.answer("getBrowserQueryInfo", shelltest::fixtureAnswer("getBrowserQueryInfo.http"));
        peer.answer("getRowCount", shelltest::fixtureAnswer("getRowCount.http"));
        peer.answer("first", shelltest::fixtureAnswer("first-2rows.http"));
        const QString file = folder_.filePath("peer.db");
        const QString endpoint = QString::fromStdString(peer.endpoint());
        const CallRun run =
            clone({"KTRVItemBrowser", "--to", file, "--max-rows", "2", "--endpoint", endpoint});
        QVERIFY2(run.exitCode == 0, linesOf(run).c_str());
        const InProcessMock served(InProcessMock::Database{file.toStdString()});
        // Both calls are ones the peer can answer. The rows are asked for with the same limit of
        // 2, and then the description of the browser.
        for (const QStringList& how :
             {QStringList{"first", "--query", "KTRVItemBrowserQuery", "--max", "2"},
              QStringList{"getBrowserQueryInfo", "--browser-name", "KTRVItemBrowser"}}) {
            const CallRun compared = diff(peer.endpoint(), served.endpoint(), how);
            QVERIFY2(compared.exitCode == 0, linesOf(compared).c_str());
        }
    }

    // A nil value stays nil through the clone: kept as NULL (the empty text as ''), and
    // served as nil, so a diff of the original against its clone tells them apart.
    void aNilValueStaysNil() {
        const QString file = folder_.filePath("nil.db");
        const CallRun run = clone({"Awkward Browser", "--to", file});
        QVERIFY2(run.exitCode == 0, linesOf(run).c_str());
        // The clone chooses the name of the data table itself, so it is looked up by the browser's
        // name.
        const std::vector<std::string> tables = sqlValues(
            file,
            "SELECT table_name FROM dataquery_browsers WHERE browser_name = 'Awkward Browser'");
        // Guards the front() below, which is undefined for an empty vector; a failed comparison
        // leaves the test first.
        QCOMPARE(tables.size(), 1U);
        const std::string& table = tables.front();
        // quote(): NULL as NULL, the empty text as ''.
        const std::vector<std::string> notes =
            sqlValues(file, "SELECT quote(note) FROM \"" + table + "\" ORDER BY id");
        // In the order of the ids -5, 0, 17 and 2147483647. The third value holds a real line
        // break, from char(10) in the SQL.
        QCOMPARE(notes, (std::vector<std::string>{"NULL", "''", "'line one\nline two'", "'last'"}));

        // The peer's nil, as it writes one, through a clone and back.
        shelltest::TestServer peer;
        peer.answer("getBrowserQueryInfo", shelltest::fixtureAnswer("getBrowserQueryInfo.http"));
        peer.answer("getRowCount", shelltest::fixtureAnswer("getRowCount.http"));
        shelltest::Answer rows = shelltest::fixtureAnswer("first-2rows.http");
        const std::string value = "<columnValue xsi:type=\"soapenc:string\">Item 2</columnValue>";
        const std::size_t at = rows.body.find(value);
        // If the fixture changes and the text is no longer there, the test fails here and does not
        // go on with rows that contain no nil.
        QVERIFY(at != std::string::npos);
        rows.body.replace(at, value.size(),
                          "<columnValue xsi:type=\"soapenc:string\" xsi:nil=\"true\"/>");
        peer.answer("first", rows);
        const QString peerFile = folder_.filePath("peer-nil.db");
        const CallRun cloned = clone({"KTRVItemBrowser", "--to", peerFile, "--max-rows", "2",
                                      "--endpoint", QString::fromStdString(peer.endpoint())});
        QVERIFY2(cloned.exitCode == 0, linesOf(cloned).c_str());
        const InProcessMock served(InProcessMock::Database{peerFile.toStdString()});
        const QStringList call{"first", "--query", "KTRVItemBrowserQuery", "--max", "2"};
        // Nil on both sides counts as equal.
        const CallRun same = diff(peer.endpoint(), served.endpoint(), call);
        QVERIFY2(same.exitCode == 0, linesOf(same).c_str());
        // Against the captured peer, whose name there is a text.
        shelltest::TestServer capture;
        capture.answer("first", shelltest::fixtureAnswer("first-2rows.http"));
        // The counterpart of the comparison above: it proves that the diff tells nil from a text,
        // without which the exit code 0 there would say nothing. The text is on the left and nil
        // on the right.
        const CallRun differs = diff(capture.endpoint(), served.endpoint(), call);
        QVERIFY2(differs.exitCode == 1 &&
                     differs.out.find("  key 2, NAME: \"Item 2\" | nil\n") != std::string::npos,
                 linesOf(differs).c_str());
    }

    void aTerminalSeesTheProgressLine() {
        // The program on a pseudo-terminal of script(1): rows so far, of the count.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty()) QSKIP("no script(1) to give the program a terminal");
        const QString file = folder_.filePath("progress.db");
        QProcess run;
        // With -e, script returns the exit code of the client, which is checked below; -c takes
        // the command as one string, so the paths are quoted for the shell. Both are filled in by
        // a single arg() call, so a percent sign in the first path is not taken for a placeholder.
        run.start(script, {"-qec",
                           QStringLiteral("'%1' clone KTRVCustomerBrowser --to '%2'")
                               .arg(QStringLiteral(DQ_CLIENT_PATH), file),
                           "/dev/null"});
        QVERIFY(run.waitForFinished(30000));
        const QString shown = QString::fromUtf8(run.readAllStandardOutput());
        QCOMPARE(run.exitCode(), 0);
        // The carriage return shows that the line is rewritten in place. Output and error streams
        // both go to the terminal, so both arrive here as one text, and the password check below
        // covers both.
        QVERIFY2(shown.contains(QStringLiteral("\rKTRVCustomerBrowser: 40 of 40 rows")),
                 qPrintable(shown));
        QVERIFY2(!shown.contains(QString::fromLatin1(InProcessMock::password)), "the password");
    }

    // The arguments are refused before any work, with exit code 2 and not the 1 of a failed clone.
    // So B need not exist as a browser, and x.db is only a name.
    void badArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no browser") << QStringList{"--to", "x.db"} << "at least one BROWSER";
        QTest::newRow("no file") << QStringList{"KTRVItemBrowser"} << "needs --to FILE.db";
        QTest::newRow("bad count") << QStringList{"B", "--to", "x.db", "--max-rows", "-1"}
                                   << "bad number '-1' for --max-rows";
        QTest::newRow("unknown option")
            << QStringList{"B", "--to", "x.db", "--frobnicate"} << "unknown argument --frobnicate";
    }
    void badArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const CallRun run = clone(arguments);
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, linesOf(run).c_str());
    }
};

QTEST_GUILESS_MAIN(CloneTest)
#include "clone_test.moc"
