// `dataquery-client diff` against mock services in this process: identical services, each
// kind of difference the comparison names (a cell only one row has, nil against the empty
// text), the walk across pages, the ignore options, the reports, a side that fails (exit 2
// whatever the other side answers), and trouble on one side (exit 2, the side named). The
// row matching on its own for the key order.
#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "shell/app/json_output.h"
#include "shell/cli/diff_command.h"
#include "shell/compare/row_matcher.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::CallRun;
using shelltest::InProcessMock;

namespace {

CallRun diff(const QStringList& arguments) {
    return shelltest::runInProcess(&shell::runDiffCommand, arguments);
}

std::string linesOf(const CallRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\nout:\n" + run.out + "err:\n" + run.err;
}

std::shared_ptr<dataquery::item7> row(std::int32_t key, const std::string& name) {
    auto record = std::make_shared<dataquery::item7>();
    record->primaryKey = key;
    auto column = std::make_shared<dataquery::item6>();
    column->columnAlias = "name";
    column->columnType = "String";
    column->columnValue = name;
    record->columns.push_back(column);
    return record;
}

}  // namespace

class DiffTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;
    std::unique_ptr<InProcessMock> left_;

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        qunsetenv("DATAQUERY_PROFILE");
        qunsetenv("DATAQUERY_ENDPOINT");
        qputenv("DATAQUERY_BROWSER", "KTRVItemBrowser");
        qputenv("DATAQUERY_USER", InProcessMock::user);
        qputenv("DATAQUERY_PASSWORD", InProcessMock::password);
        left_ = std::make_unique<InProcessMock>();
    }

    void cleanupTestCase() { left_.reset(); }

    // Each case: the right service's change to the sample, the diff's arguments after LEFT
    // RIGHT, the exit code and what the report must say.
    void reportsWhatDiffers_data() {
        QTest::addColumn<QString>("rightSql");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("identical services")
            << ""
            << "first --max 10" << 0
            << QStringList{"first: 10 rows left, 10 right, the same",
                           "10 rows unchanged, 0 changed, 0 only left, 0 only right.", "The same."};
        QTest::newRow("a changed cell")
            << "UPDATE ktrv_items SET name = 'Item seven' WHERE id = 7"
            << "first --max 10" << 1
            << QStringList{"  key 7, name: \"Item 7\" | \"Item seven\"",
                           "9 rows unchanged, 1 changed, 0 only left, 0 only right.", "Different."};
        QTest::newRow("a cell with a line break and a tab")
            << "UPDATE ktrv_items SET name = 'a' || char(10) || 'b' || char(9) || 'c' WHERE id = 5"
            << "first --max 10" << 1 << QStringList{"  key 5, name: \"Item 5\" | \"a\\nb\\tc\"\n"};
        QTest::newRow("an added and a removed row")
            << "DELETE FROM ktrv_items WHERE id = 3; INSERT INTO ktrv_items VALUES "
               "(0, 'Item 0', 0.5, '2024-01-01')"
            << "first --max 10" << 1
            << QStringList{"rows only left (1): keys 3\n", "rows only right (1): keys 0\n",
                           "9 rows unchanged, 0 changed, 1 only left, 1 only right."};
        QTest::newRow("a different column set")
            << "UPDATE dataquery_browsers SET columns = 'id:Integer,name:Text,amount:Float' "
               "WHERE browser_name = 'KTRVItemBrowser'"
            << "first --max 3" << 1
            << QStringList{"column name: \"String\" | \"Text\"", "column posted: \"Date\" | (none)",
                           "  key 1, posted: \"2024-01-02\" | (none)\n",
                           "0 rows unchanged, 3 changed, 0 only left, 0 only right."};
        // Nothing is unchanged that was not compared: each cell is a difference of its row.
        QTest::newRow("column aliases in another letter case")
            << "UPDATE dataquery_browsers SET columns = 'ID:Integer,NAME:String,AMOUNT:Float' "
               "WHERE browser_name = 'KTRVItemBrowser'"
            << "first --max 3" << 1
            << QStringList{"column ID: (none) | \"Integer\"",
                           "column id: \"Integer\" | (none)",
                           "  key 1, id: \"1\" | (none)\n",
                           "  key 1, ID: (none) | \"1\"\n",
                           "  key 3, posted: \"2024-01-04\" | (none)\n",
                           "0 rows unchanged, 3 changed, 0 only left, 0 only right."};
        QTest::newRow("aliases matched without regard to case")
            << "UPDATE dataquery_browsers SET columns = 'ID:Integer,NAME:String,AMOUNT:Float,"
               "POSTED:Date' WHERE browser_name = 'KTRVItemBrowser'; UPDATE ktrv_items SET "
               "name = 'Café 7 €' WHERE id = 7"
            << "first --max 10 --ignore-case-columns" << 1
            << QStringList{"  key 7, name: \"Item 7\" | \"Café 7 €\"\n",
                           "9 rows unchanged, 1 changed, 0 only left, 0 only right."};
        QTest::newRow("an ignored column in another case")
            << "UPDATE dataquery_browsers SET columns = 'ID:Integer,NAME:String,AMOUNT:Float,"
               "POSTED:Date' WHERE browser_name = 'KTRVItemBrowser'; UPDATE ktrv_items SET "
               "name = 'Café 7 €' WHERE id = 7"
            << "first --max 10 --ignore-case-columns --ignore-column Name" << 0
            << QStringList{"10 rows unchanged, 0 changed, 0 only left, 0 only right.", "The same."};
        QTest::newRow("every column ignored")
            << "UPDATE ktrv_items SET name = 'Item seven' WHERE id = 2"
            << "first --max 2 --ignore-column id --ignore-column name --ignore-column amount "
               "--ignore-column posted"
            << 0
            << QStringList{
                   "0 rows unchanged, 0 changed, 0 only left, 0 only right, 2 matched "
                   "with no column compared."};
        // A side that fails is trouble, whatever the other side answers.
        QTest::newRow("an unsuccessful side")
            << "UPDATE dataquery_browsers SET browser_name = 'Other', query_name = 'OtherQuery' "
               "WHERE browser_name = 'KTRVItemBrowser'"
            << "first --query KTRVItemBrowserQuery --max 3" << 2
            << QStringList{"first: 3 rows left, 0 right, the right side failed\n",
                           "  right side failed: unsuccessful, errorMessage \"Unknown query "
                           "'KTRVItemBrowserQuery'\"\n",
                           "  successful: \"true\" | \"false\"",
                           "  errorMessage: \"\" | \"Unknown query 'KTRVItemBrowserQuery'\"",
                           "rows only left (3): keys 1, 2, 3",
                           "Trouble: a side failed.\n"};
        QTest::newRow("a walk of a query neither side knows")
            << ""
            << "--walk NoSuchQuery --max 10" << 2
            << QStringList{"page 1: 0 rows left, 0 right, both sides failed\n",
                           "Trouble: a side failed.\n"};
        QTest::newRow("a walk of a query neither side knows, with --same-errors")
            << ""
            << "--walk NoSuchQuery --max 10 --same-errors" << 0
            << QStringList{"page 1: 0 rows left, 0 right, the same\n", "The same.\n"};
        QTest::newRow("a count") << "DELETE FROM ktrv_items WHERE id > 250"
                                 << "getRowCount" << 1
                                 << QStringList{"getRowCount:", "  rowCount: \"300\" | \"250\""};
        QTest::newRow("a description")
            << "UPDATE dataquery_browsers SET filters = '1|Firm|Integer|0|' WHERE browser_name "
               "= 'KTRVItemBrowser'"
            << "getBrowserQueryInfo" << 1
            << QStringList{"  filter 2 caption: \"Posting date\" | (none)",
                           "  filter 2 range: \"true\" | (none)"};
        QTest::newRow("an ignored column")
            << "UPDATE ktrv_items SET name = 'Item seven' WHERE id = 7"
            << "first --max 10 --ignore-column name" << 0
            << QStringList{"10 rows unchanged, 0 changed, 0 only left, 0 only right."};
        QTest::newRow("a walk with its difference on the second page")
            << "UPDATE ktrv_items SET name = 'changed' WHERE id = 15"
            << "--walk KTRVItemBrowserQuery --max 10 --max-rows 35" << 1
            << QStringList{"page 1: 10 rows left, 10 right, the same",
                           "page 2: 10 rows left, 10 right\n",
                           "  key 15, name: \"Item 15\" | \"changed\"",
                           "page 4: 5 rows left, 5 right, the same",
                           "34 rows unchanged, 1 changed, 0 only left, 0 only right."};
        QTest::newRow("a walk where one side has more pages")
            << "DELETE FROM ktrv_items WHERE id > 12"
            << "--walk KTRVItemBrowserQuery --max 10" << 1
            << QStringList{"page 2: 10 rows left, 2 right", "page 3: 10 rows left, 0 right",
                           "12 rows unchanged, 0 changed, 288 only left, 0 only right."};
    }
    void reportsWhatDiffers() {
        QFETCH(QString, rightSql);
        QFETCH(QString, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, reported);
        const InProcessMock right(rightSql.toStdString());
        const CallRun run = diff(QStringList{QString::fromStdString(left_->endpoint()),
                                             QString::fromStdString(right.endpoint())} +
                                 arguments.split(' '));
        QVERIFY2(run.exitCode == exitCode, linesOf(run).c_str());
        for (const QString& line : reported) {
            QVERIFY2(run.out.find(line.toStdString()) != std::string::npos,
                     ("missing: " + line.toStdString() + "\n" + linesOf(run)).c_str());
        }
        QVERIFY2(run.out.find(InProcessMock::password) == std::string::npos, "the password");
    }

    // Each side: "mock" (the sample), "fault" (the peer's wrong-password fault), "error"
    // (the peer's unsuccessful result, "Unknown query 'ERROR'"). A side that fails is
    // trouble; the same unsuccessful result on both sides is the same only when asked.
    void aFailingSideIsTrouble_data() {
        QTest::addColumn<QString>("leftSide");
        QTest::addColumn<QString>("rightSide");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("reported");
        const QString fault =
            "fault code \"ns1:FailedAuthentication\", fault text \"WS-Security "
            "check failed: wrong user name or password\"\n";
        const QString unknown = "unsuccessful, errorMessage \"Unknown query 'NoSuchQuery'\"\n";
        QTest::newRow("a fault on one side")
            << "mock"
            << "fault"
            << "--max 2" << 2
            << QStringList{"first: 2 rows left, 0 right, the right side failed\n",
                           "  right side failed: " + fault, "  outcome: \"rows\" | \"fault\"\n",
                           "  fault code: (none) | \"", "Trouble: a side failed.\n"};
        QTest::newRow("the same fault on both sides")
            << "fault"
            << "fault"
            << "" << 2
            << QStringList{"first: both sides failed\n", "  left side failed: " + fault,
                           "  right side failed: " + fault, "Trouble: a side failed.\n"};
        QTest::newRow("the same fault on both sides with --same-errors")
            << "fault"
            << "fault"
            << "--same-errors" << 2 << QStringList{"Trouble: a side failed.\n"};
        QTest::newRow("the same unsuccessful result on both sides")
            << "mock"
            << "mock"
            << "--query NoSuchQuery" << 2
            << QStringList{"first: 0 rows left, 0 right, both sides failed\n",
                           "  left side failed: " + unknown, "  right side failed: " + unknown,
                           "Trouble: a side failed.\n"};
        QTest::newRow("the same unsuccessful result on both sides with --same-errors")
            << "mock"
            << "mock"
            << "--query NoSuchQuery --same-errors" << 0
            << QStringList{"first: 0 rows left, 0 right, the same\n",
                           "  left side failed: " + unknown, "The same.\n"};
        QTest::newRow("two unsuccessful results that differ, with --same-errors")
            << "error"
            << "mock"
            << "--query NoSuchQuery --same-errors" << 2
            << QStringList{
                   "  errorMessage: \"Unknown query 'ERROR'\" | \"Unknown query "
                   "'NoSuchQuery'\"\n",
                   "Trouble: a side failed.\n"};
        QTest::newRow("an unsuccessful result on one side, with --same-errors")
            << "mock"
            << "error"
            << "--max 2 --same-errors" << 2
            << QStringList{
                   "  right side failed: unsuccessful, errorMessage \"Unknown query "
                   "'ERROR'\"\n",
                   "Trouble: a side failed.\n"};
    }
    void aFailingSideIsTrouble() {
        QFETCH(QString, leftSide);
        QFETCH(QString, rightSide);
        QFETCH(QString, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, reported);
        shelltest::TestServer servers[2];
        QStringList sides;
        for (int i = 0; i < 2; ++i) {
            const QString& side = i == 0 ? leftSide : rightSide;
            if (side == "mock") {
                sides << QString::fromStdString(left_->endpoint());
                continue;
            }
            servers[i].answer("first",
                              shelltest::fixtureAnswer(side == "fault" ? "test-wrong-password.http"
                                                                       : "first-error.http"));
            sides << QString::fromStdString(servers[i].endpoint());
        }
        const CallRun run =
            diff(sides + QStringList{"first"} + arguments.split(' ', Qt::SkipEmptyParts));
        QVERIFY2(run.exitCode == exitCode, linesOf(run).c_str());
        for (const QString& line : reported) {
            QVERIFY2(run.out.find(line.toStdString()) != std::string::npos,
                     ("missing: " + line.toStdString() + "\n" + linesOf(run)).c_str());
        }
        if (exitCode != 0) {
            QVERIFY2(run.out.find("The same.") == std::string::npos, linesOf(run).c_str());
        }
    }

    // A CI server reads the JSON or the JUnit report: both show each side's fault.
    void failuresInTheJsonAndJunitReports() {
        shelltest::TestServer one;
        shelltest::TestServer two;
        for (auto* server : {&one, &two}) {
            server->answer("first", shelltest::fixtureAnswer("test-wrong-password.http"));
        }
        QTemporaryDir folder;
        const QString junit = folder.filePath("diff.xml");
        const CallRun run =
            diff({QString::fromStdString(one.endpoint()), QString::fromStdString(two.endpoint()),
                  "first", "--json", "--junit", junit});
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        const auto report = nlohmann::json::parse(run.out);
        QCOMPARE(report["same"], false);
        QCOMPARE(report["verdict"], "trouble");
        QCOMPARE(report["cases"][0]["same"], false);
        QCOMPARE(report["cases"][0]["troubled"], true);
        for (const char* side : {"leftFailure", "rightFailure"}) {
            QCOMPARE(report["cases"][0][side]["kind"], "fault");
            QCOMPARE(report["cases"][0][side]["code"], "ns1:FailedAuthentication");
            QCOMPARE(report["cases"][0][side]["text"],
                     "WS-Security check failed: wrong user name or password");
        }
        QFile file(junit);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        QVERIFY2(xml.contains("left side failed: fault code &quot;ns1:FailedAuthentication&quot;, "
                              "fault text &quot;WS-Security check failed"),
                 qPrintable(xml));
        QVERIFY2(xml.contains("right side failed: fault code"), qPrintable(xml));
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(DQ_JUNIT_COUNTS_SCRIPT), junit});
        QVERIFY(reader.waitForFinished(30000));
        const QString said = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, qPrintable(said + reader.readAllStandardError()));
        QVERIFY2(said.contains("first | errors | a side failed"), qPrintable(said));
        QVERIFY2(said.contains(" 2 0 1 0\n"), qPrintable(said));
    }

    // An ignored column neither side has is refused: a misspelt name would ignore nothing.
    void ignoredColumnsNeitherSideHas_data() {
        QTest::addColumn<QString>("rightSql");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such column")
            << ""
            << "--ignore-column nosuch" << 2
            << "dataquery-client diff: --ignore-column nosuch: neither side has a column nosuch\n";
        QTest::newRow("another letter case")
            << ""
            << "--ignore-column NAME" << 2 << "--ignore-column NAME: neither side";
        QTest::newRow("another letter case, aliases without case")
            << ""
            << "--ignore-column NAME --ignore-case-columns" << 0 << "";
        QTest::newRow("a column only the right side has")
            << "ALTER TABLE ktrv_items ADD COLUMN extra TEXT; UPDATE dataquery_browsers SET "
               "columns = 'id:Integer,name:String,amount:Float,posted:Date,extra:String' WHERE "
               "browser_name = 'KTRVItemBrowser'"
            << "--ignore-column extra" << 0 << "";
    }
    void ignoredColumnsNeitherSideHas() {
        QFETCH(QString, rightSql);
        QFETCH(QString, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const InProcessMock right(rightSql.toStdString());
        const CallRun run =
            diff(QStringList{QString::fromStdString(left_->endpoint()),
                             QString::fromStdString(right.endpoint()), "first", "--max", "3"} +
                 arguments.split(' '));
        QVERIFY2(run.exitCode == exitCode, linesOf(run).c_str());
        QVERIFY2(run.err.find(error.toStdString()) != std::string::npos, linesOf(run).c_str());
    }

    // A nil value (NULL in the mock's database) is no empty text: shown as nil, "" quoted,
    // and null in the JSON report.
    void nilIsNotTheEmptyText_data() {
        QTest::addColumn<QString>("leftName");  // of the row of key 7, as SQL
        QTest::addColumn<QString>("rightName");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reported");
        QTest::newRow("the empty text against nil") << "''"
                                                    << "NULL" << 1 << "  key 7, name: \"\" | nil\n";
        QTest::newRow("nil against a text")
            << "NULL"
            << "'Item 7'" << 1 << "  key 7, name: nil | \"Item 7\"\n";
        QTest::newRow("nil on both sides") << "NULL"
                                           << "NULL" << 0 << "10 rows unchanged, 0 changed";
        QTest::newRow("the empty text on both sides")
            << "''"
            << "''" << 0 << "10 rows unchanged, 0 changed";
    }
    void nilIsNotTheEmptyText() {
        QFETCH(QString, leftName);
        QFETCH(QString, rightName);
        QFETCH(int, exitCode);
        QFETCH(QString, reported);
        const auto sql = [](const QString& name) {
            return "UPDATE ktrv_items SET name = " + name.toStdString() + " WHERE id = 7";
        };
        const InProcessMock left(sql(leftName));
        const InProcessMock right(sql(rightName));
        const QStringList sides{QString::fromStdString(left.endpoint()),
                                QString::fromStdString(right.endpoint()), "first", "--max", "10"};
        const CallRun run = diff(sides);
        QVERIFY2(run.exitCode == exitCode, linesOf(run).c_str());
        QVERIFY2(run.out.find(reported.toStdString()) != std::string::npos, linesOf(run).c_str());
        const CallRun json = diff(sides + QStringList{"--json"});
        QVERIFY2(json.exitCode == exitCode, linesOf(json).c_str());
        const auto cells = nlohmann::json::parse(json.out)["cases"][0]["cells"];
        QCOMPARE(cells.size(), exitCode == 0 ? 0U : 1U);
        if (exitCode != 0) {
            QCOMPARE(cells[0]["left"].is_null(), leftName == "NULL");
            QCOMPARE(cells[0]["right"].is_null(), rightName == "NULL");
        }
    }

    void aPeerWhosePagingNeverEndsIsTrouble() {
        // `next` answers the first page again: the walk would go round for ever.
        shelltest::TestServer looping;
        for (const char* operation : {"first", "next"}) {
            looping.answer(operation, shelltest::fixtureAnswer("first-2rows.http"));
        }
        const CallRun run = diff({QString::fromStdString(left_->endpoint()),
                                  QString::fromStdString(looping.endpoint()), "--walk",
                                  "KTRVItemBrowserQuery", "--max", "2"});
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        QVERIFY2(run.err.find("The right side (") != std::string::npos &&
                     run.err.find("does not advance past the key 2") != std::string::npos,
                 linesOf(run).c_str());
    }

    void aCapturedPeerAgainstItselfIsTheSame() {
        // The real peer's prefixes and multiRef layout, on both sides.
        shelltest::TestServer one;
        shelltest::TestServer two;
        for (auto* server : {&one, &two}) {
            server->answer("first", shelltest::fixtureAnswer("first-2rows.http"));
        }
        const CallRun run = diff({QString::fromStdString(one.endpoint()),
                                  QString::fromStdString(two.endpoint()), "first"});
        QVERIFY2(run.exitCode == 0, linesOf(run).c_str());
        QVERIFY2(run.out.find("2 rows unchanged") != std::string::npos, linesOf(run).c_str());
    }

    void troubleOnASideNamesIt_data() {
        QTest::addColumn<QString>("leftSide");
        QTest::addColumn<QString>("rightSide");
        QTest::addColumn<QString>("message");
        const QString mock = QString::fromStdString(left_->endpoint());
        QTest::newRow("unreachable right") << mock << "http://127.0.0.1:1/unreachable"
                                           << "The right side (http://127.0.0.1:1/unreachable)";
        QTest::newRow("unreachable left") << "http://127.0.0.1:1/unreachable" << mock
                                          << "The left side (http://127.0.0.1:1/unreachable)";
        QTest::newRow("unknown profile") << mock << "nosuchprofile"
                                         << "the right side (nosuchprofile): There is no profile";
        QTest::newRow("a result past the cell limit") << mock << mock + " --max-cells 5"
                                                      << "The left side (";
        QTest::newRow("a URL's password is not shown")
            << mock << "http://someone:Url-Secret-9@127.0.0.1:1/x"
            << "The right side (http://127.0.0.1:1/x)";
    }
    void troubleOnASideNamesIt() {
        QFETCH(QString, leftSide);
        QFETCH(QString, rightSide);
        QFETCH(QString, message);
        const QStringList sides = rightSide.split(' ');
        const CallRun run =
            diff(QStringList{leftSide} + sides + QStringList{"first", "--max", "2"});
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, linesOf(run).c_str());
        QVERIFY2(run.err.find("Url-Secret-9") == std::string::npos, linesOf(run).c_str());
        QVERIFY2(run.err.find(InProcessMock::password) == std::string::npos, "the password");
    }

    // A side that cannot be called still gets its reports, saying so: a gate that reads them
    // must find neither none nor an earlier run's.
    void aSideThatCannotBeCalledStillWritesTheReports_data() {
        QTest::addColumn<QString>("leftSide");
        QTest::addColumn<QString>("rightSide");
        QTest::addColumn<bool>("leftFails");
        QTest::addColumn<bool>("rightFails");
        const QString mock = QString::fromStdString(left_->endpoint());
        const QString nowhere = QStringLiteral("http://127.0.0.1:1/unreachable");
        QTest::newRow("right") << mock << nowhere << false << true;
        QTest::newRow("left") << nowhere << mock << true << false;
        QTest::newRow("both") << nowhere << nowhere << true << true;
    }
    void aSideThatCannotBeCalledStillWritesTheReports() {
        QFETCH(QString, leftSide);
        QFETCH(QString, rightSide);
        QFETCH(bool, leftFails);
        QFETCH(bool, rightFails);
        QTemporaryDir folder;
        const QString json = folder.filePath("diff.json");
        const QString junit = folder.filePath("diff.xml");
        for (const QString& path : {json, junit}) {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("an earlier run's report");
        }
        const CallRun run = diff({leftSide, rightSide, "first", "--json", json, "--junit", junit});
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        QVERIFY2(run.err.find("could not be called") != std::string::npos, linesOf(run).c_str());
        QFile jsonFile(json);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const auto report = nlohmann::json::parse(jsonFile.readAll().toStdString());
        QCOMPARE(report["verdict"], "trouble");
        const auto& compared = report["cases"][0];
        QCOMPARE(compared["name"], "first");
        QCOMPARE(compared["leftFailure"].is_null(), !leftFails);
        QCOMPARE(compared["rightFailure"].is_null(), !rightFails);
        for (const char* side : {"leftFailure", "rightFailure"}) {
            if (compared[side].is_null()) continue;
            QCOMPARE(compared[side]["kind"], "error");
            QVERIFY(compared[side]["text"].get<std::string>().find("127.0.0.1:1") !=
                    std::string::npos);
        }
        QFile junitFile(junit);
        QVERIFY(junitFile.open(QIODevice::ReadOnly));
        const QByteArray xml = junitFile.readAll();
        QVERIFY2(xml.contains("<error") && !xml.contains("an earlier run"), xml.constData());
    }

    void badArgumentsAreTrouble_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no sides") << "first"
                                  << "diff needs LEFT and RIGHT";
        QTest::newRow("no operation") << "a b"
                                      << "diff needs an OPERATION or --walk QUERY";
        QTest::newRow("operation and walk") << "a b first --walk Q"
                                            << "no OPERATION with it";
        QTest::newRow("max rows without walk") << "a b first --max-rows 3"
                                               << "--max-rows applies to --walk only";
        QTest::newRow("an unknown operation") << "a b frist"
                                              << "unknown operation frist";
        QTest::newRow("an option the operation does not take")
            << "a b getRowCount --ref 3"
            << "--ref does not apply to getRowCount";
        QTest::newRow("trace") << "a b first --trace"
                               << "unknown argument --trace";
    }
    void badArgumentsAreTrouble() {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        const CallRun run = diff(arguments.split(' '));
        QVERIFY2(run.exitCode == 2, linesOf(run).c_str());
        QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, linesOf(run).c_str());
    }

    void profilesNameTheSides() {
        const InProcessMock right("UPDATE ktrv_items SET name = 'Item one' WHERE id = 1");
        QFile file(configHome_.filePath("dataquery-client/settings.ini"));
        QVERIFY(QDir().mkpath(configHome_.filePath("dataquery-client")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[Profile.test]\nEndpointURL=" + left_->endpoint() +
                    "\n[Profile.production]\nEndpointURL=" + right.endpoint() + "\n")
                       .c_str());
        file.close();
        const CallRun run = diff({"test", "production", "first", "--max", "2"});
        file.remove();
        QVERIFY2(run.exitCode == 1, linesOf(run).c_str());
        QVERIFY2(run.out.find("left:  test\nright: production\n") != std::string::npos,
                 linesOf(run).c_str());
        QVERIFY2(run.out.find("key 1, name: \"Item 1\" | \"Item one\"") != std::string::npos,
                 linesOf(run).c_str());
    }

    void jsonAndJunitReportsSayTheSame() {
        const InProcessMock right("UPDATE ktrv_items SET name = 'x' WHERE id = 12");
        QTemporaryDir folder;
        const QString junit = folder.filePath("diff.xml");
        const CallRun run =
            diff({QString::fromStdString(left_->endpoint()),
                  QString::fromStdString(right.endpoint()), "--walk", "KTRVItemBrowserQuery",
                  "--max", "10", "--max-rows", "20", "--json", "--junit", junit});
        QVERIFY2(run.exitCode == 1, linesOf(run).c_str());
        const auto report = nlohmann::json::parse(run.out);
        QCOMPARE(report["same"], false);
        QCOMPARE(report["cases"].size(), 2U);
        QCOMPARE(report["cases"][0]["same"], true);
        QCOMPARE(report["cases"][1]["cells"][0]["key"], 12);
        QCOMPARE(report["cases"][1]["cells"][0]["right"], "x");
        QCOMPARE(report["rows"]["unchanged"], 19);
        QFile file(junit);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        QVERIFY2(xml.contains("tests=\"3\" failures=\"2\""), qPrintable(xml));
        QVERIFY2(xml.contains("name=\"page 1\"/>"), qPrintable(xml));
        QVERIFY2(xml.contains("key 12, name: &quot;Item 12&quot; | &quot;x&quot;"),
                 qPrintable(xml));
        QCOMPARE(run.out, shell::jsonDocument(report));
        // As a CI server reads it: the suite's counts agree with its cases.
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(DQ_JUNIT_COUNTS_SCRIPT), junit});
        QVERIFY(reader.waitForFinished(30000));
        const QString said = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, qPrintable(said + reader.readAllStandardError()));
        QVERIFY2(said.contains("page 2 | failures | the two sides differ"), qPrintable(said));
        QVERIFY2(said.contains(" 3 2 0 0\n"), qPrintable(said));
    }

    // "--junit -" puts the JUnit report on standard output, alone.
    void aJunitReportOnStandardOutput() {
        const CallRun run = diff({QString::fromStdString(left_->endpoint()),
                                  QString::fromStdString(left_->endpoint()), "first", "--max", "3",
                                  "--junit", "-"});
        QVERIFY2(run.exitCode == 0, linesOf(run).c_str());
        QVERIFY2(run.out.rfind("<?xml", 0) == 0, linesOf(run).c_str());
        QVERIFY2(run.out.find("tests=\"2\" failures=\"0\"") != std::string::npos,
                 linesOf(run).c_str());
        QVERIFY2(run.out.find("The same.") == std::string::npos, linesOf(run).c_str());
    }

    // The order of the keys both sides have, whatever rows only one side has.
    void keyOrder_data() {
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<QList<int>>("right");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("order");  // empty: the same order
        QTest::newRow("same") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << 2 << "";
        QTest::newRow("swapped") << QList<int>{1, 2, 3} << QList<int>{1, 3, 2} << 3
                                 << "key 2 | key 3";
        QTest::newRow("swapped across pages")
            << QList<int>{1, 2, 3, 4} << QList<int>{1, 3, 2, 4} << 2 << "key 2 | key 3";
        QTest::newRow("a row only left is no change of order")
            << QList<int>{1, 2, 3} << QList<int>{1, 3} << 1 << "";
        QTest::newRow("a row only right, then a swap")
            << QList<int>{1, 2, 3} << QList<int>{9, 1, 3, 2} << 2 << "key 2 | key 3";
    }
    void keyOrder() {
        QFETCH(QList<int>, left);
        QFETCH(QList<int>, right);
        QFETCH(int, pageSize);
        QFETCH(QString, order);
        for (const bool ignoreOrder : {false, true}) {
            shell::CompareOptions options;
            options.ignoreOrder = ignoreOrder;
            shell::RowMatcher matcher(options);
            std::vector<std::shared_ptr<dataquery::item7>> rows;
            const auto page = [&](const QList<int>& keys, qsizetype from) {
                std::vector<const dataquery::item7*> part;
                for (qsizetype i = from; i < keys.size() && i < from + pageSize; ++i) {
                    rows.push_back(row(keys[i], "same"));
                    part.push_back(rows.back().get());
                }
                return part;
            };
            shell::ComparedCase compared;
            for (qsizetype from = 0; from < std::max(left.size(), right.size()); from += pageSize) {
                matcher.add(page(left, from), page(right, from), compared);
            }
            shell::RowsSummary summary;
            matcher.finish(summary);
            QVERIFY(compared.cells.empty());
            const QString found =
                summary.order
                    ? QString::fromStdString(summary.order->left + " | " + summary.order->right)
                    : QString();
            QCOMPARE(found, ignoreOrder ? QString() : order);
        }
    }
};

QTEST_GUILESS_MAIN(DiffTest)
#include "diff_test.moc"
