// Suites run against the mock service in the test's own process, through the run command:
// every kind of expectation met and unmet, variables, walks (one over a paging that repeats a
// key), data rows, faults, errors, exit codes, the Nagios line, and the JUnit report as a real
// reader reads it. No report or output holds the password.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "shell/app/json_output.h"
#include "shell/cli/call_command.h"
#include "shell/cli/run_command.h"
#include "support/raw_http_server.h"
#include "support/response_generator.h"
#include "wsse/registration.h"

using shelltest::InProcessMock;

namespace {

// initTestCase unsets these names, so that settings in the shell that starts the tests cannot
// reach the commands. A test that brings in another setting through the environment needs its name
// here too.
const char* const settingsVariables[] = {
    "DATAQUERY_ENDPOINT",      "DATAQUERY_USER",  "DATAQUERY_PASSWORD",  "DATAQUERY_BROWSER",
    "DATAQUERY_PASSWORD_TYPE", "DATAQUERY_NONCE", "DATAQUERY_TIMESTAMP", "DATAQUERY_PROFILE"};

// Takes over the file: it is closed here, which also deletes a std::tmpfile, so the caller must
// not use or close it afterwards. The rewind is needed because the command that wrote it left the
// position at the end. The loop stops when fread returns 0, and text with zero bytes in it is kept
// whole.
std::string readAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// A file that cannot be opened gives an empty string, not an error. A report that was never
// written therefore shows up later, as a search that finds nothing or as a JSON parse that throws.
std::string fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// What one command left behind. The exit code starts at -1, which no test here expects, so a Run
// that was never filled in cannot pass for a finished one.
struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A table with a key that comes twice: a page of four holds it twice.
const char* const repeatingKeySql =
    "CREATE TABLE twice (id INTEGER, label TEXT);\n"
    "INSERT INTO twice VALUES (1, 'a'), (2, 'b'), (3, 'c'), (3, 'c again'), (4, 'd'), (5, 'e');\n"
    "INSERT INTO dataquery_browsers VALUES ('TwiceBrowser', 'TwiceQuery', 'twice', "
    "'label:String', '');\n";

}  // namespace

// A test writes a YAML suite into folder_, hands its path to run or jsonRun, and checks the exit
// code, the two streams and the report files. The command runs inside this process, so the tests
// share its environment, its current directory and the mock. A test that changes one of these puts
// it back before its first check, because a failed QVERIFY or QCOMPARE leaves the function at
// once. Qt Test calls initTestCase first and feeds a slot from the slot of the same name ending in
// _data.
class SuiteRunTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    // Created in initTestCase, once the environment is set. It is the endpoint run uses when a
    // test names none. Declared after folder_, it is destroyed before the folder is removed.
    std::unique_ptr<InProcessMock> mock_;

    // Returns the full path, so a suite is found whatever the current directory is. An existing
    // file of that name is replaced, and the bytes go out unchanged, line ends included. The QFile
    // closes as the function returns, so the text is on disk before a command opens it.
    QString write(const QString& name, const std::string& text) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }

    // Runs the command with the test's arguments first and the connection options after them; an
    // empty endpoint means the shared mock. The password is not among the arguments: it comes from
    // DATAQUERY_PASSWORD, which a test may change around the call. Both streams go to temporary
    // files, which readAll reads back and closes.
    Run run(QStringList arguments, const std::string& endpoint = {}) {
        arguments << QStringLiteral("--endpoint")
                  << QString::fromStdString(endpoint.empty() ? mock_->endpoint() : endpoint)
                  << QStringLiteral("--user") << QStringLiteral("admin");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Run result;
        result.exitCode = shell::runRunCommand(arguments, out, err);
        result.out = readAll(out);
        result.err = readAll(err);
        // QVERIFY2 leaves its function with a plain return, which does not compile in one that
        // returns a Run. The lambda gives it a void function to leave. A failure is still recorded
        // against the running test, while run itself goes on and returns its result.
        [&] {
            QVERIFY2(result.out.find(InProcessMock::password) == std::string::npos, "password");
            QVERIFY2(result.err.find(InProcessMock::password) == std::string::npos, "password");
        }();
        return result;
    }

    // The run's JSON report: each case's status and failures by name.
    nlohmann::json jsonRun(const QString& suite, QStringList more = {}) {
        // The tests that come through here share this one file name. Removing the old file first
        // means a run that writes no report ends in a parse error, instead of handing back the
        // previous test's results.
        const QString report = folder_.filePath(QStringLiteral("report.json"));
        QFile::remove(report);
        // The exit code is dropped, so this also serves suites whose cases are meant to fail. A
        // test that cares about the code calls run itself.
        run(QStringList{suite, QStringLiteral("--json"), report} + more);
        const std::string text = fileText(report);
        // A lambda for the same reason as in run. The parse uses ordered_json because plain json
        // sorts an object's keys: the text dumped again would then differ from the file even if
        // nothing but the order had changed.
        [&] {
            QVERIFY2(text.find(InProcessMock::password) == std::string::npos, "password");
            // Written in pieces, it reads as the one JSON set-up dumps a whole document.
            QCOMPARE(text, shell::jsonDocument(nlohmann::ordered_json::parse(text)));
        }();
        return nlohmann::json::parse(text);
    }

    // Returns a pointer into the report, so the report must be a named variable that outlives it,
    // not a temporary. The first match over all suites wins, and null means no such case. A case
    // made from a data row has its row in the name, as in "pages [row 2]".
    static const nlohmann::json* caseNamed(const nlohmann::json& report, const std::string& name) {
        for (const auto& suite : report["suites"]) {
            for (const auto& item : suite["cases"]) {
                if (item["name"] == name) return &item;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    // Runs once, before the tests. The order matters: the loop unsets DATAQUERY_PASSWORD along
    // with the rest, so the password is set after it. XDG_CONFIG_HOME points into the temporary
    // folder, which keeps the user's own configuration directory out of the tests.
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(folder_.isValid());
        for (const char* name : settingsVariables) qunsetenv(name);
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("DATAQUERY_PASSWORD", InProcessMock::password);
        // The extra SQL adds TwiceBrowser next to the mock's own browsers. Its table holds six
        // rows but only five different keys, which the walk tests count on.
        mock_ = std::make_unique<InProcessMock>(repeatingKeySql);
    }

    // The cases lean on each other through saved variables. The first page holds keys 1 to 5, so
    // ${last} is 5 and the next page starts at 6; ${first} is 1, and nothing comes before it,
    // hence 0 rows. The walk with max 70 needs five pages for 300 rows: four full ones make 280
    // and the fifth brings 20.
    void everyExpectationMetPasses() {
        const QString suite = write(QStringLiteral("pass.yaml"), R"(name: passing
cases:
  - name: first page
    call: first
    args: {query: KTRVItemBrowser, max: 5}
    expect:
      successful: true
      rows: 5
      min-rows: 1
      max-rows: 5
      keys: [1, 2, 3, 4, 5]
      cells: {3: {name: "Item 3", amount: {min: 30, max: 31}, posted: {match: "^20"}}}
      error: ""
      max-ms: 60000
    save: {last: last-key, first: first-key}
  - name: next page
    call: next
    args: {query: KTRVItemBrowser, max: 5, ref: "${last}"}
    expect: {keys: [6, 7, 8, 9, 10]}
  - name: the page before the next
    call: previous
    args: {query: KTRVItemBrowser, max: 2, ref: "${first}"}
    expect: {rows: 0}
  - name: unknown query
    call: first
    args: {query: NoSuchQuery}
    expect: {successful: false, error: {match: "Unknown"}}
  - name: counts
    call: getRowCount
    args: {query: KTRVItemBrowser}
    expect: {count: 300, min-count: 1, max-count: 300}
    save: {total: count}
  - name: walk
    walk: KTRVItemBrowser
    args: {max: 70}
    expect: {rows: 300, cells: {299: {name: "Item 299"}}}
  - name: walk backwards
    walk: KTRVCustomerBrowser
    args: {max: 7, reverse: true}
    expect: {min-rows: 1}
  - name: each
    call: getRowCount
    each: [{query: KTRVItemBrowser}, {query: KTRVCustomerBrowser}]
    expect: {min-count: 1}
)");
        // The eight entries make 9 cases, since the last one lists two argument sets under each.
        // With 4 jobs the result must stay the same, although two cases use variables saved by the
        // first page and so cannot go ahead of it.
        for (const QString& jobs : {QStringLiteral("1"), QStringLiteral("4")}) {
            const Run result = run({suite, QStringLiteral("--jobs"), jobs});
            QVERIFY2(result.exitCode == 0, result.out.c_str());
            QVERIFY2(result.out.find("9 cases: 9 passed, 0 failed, 0 errors, 0 skipped") !=
                         std::string::npos,
                     result.out.c_str());
        }
        // The pattern is anchored at both ends, so the output must be this one line and nothing
        // more. The escaped bar stands for the character that parts a Nagios plugin's message from
        // its performance data.
        const Run nagios = run({suite, QStringLiteral("--format"), QStringLiteral("nagios")});
        QCOMPARE(nagios.exitCode, 0);
        QVERIFY2(QString::fromStdString(nagios.out)
                     .contains(QRegularExpression(QStringLiteral(
                         "^DATAQUERY OK - 9 of 9 cases passed \\| cases=9;; failed=0;; "
                         "time=\\d+\\.\\d{3}s\\n$"))),
                 nagios.out.c_str());
    }

    // The rows are judged against one and the same page, the first three items with keys 1, 2 and
    // 3. Each row breaks a single expectation, and its message is looked for as part of the
    // output, so a row may give just the telling end of it.
    void eachUnmetExpectationSaysWhatCameInstead_data() {
        QTest::addColumn<QString>("expect");
        QTest::addColumn<QString>("message");
        QTest::newRow("successful") << "{successful: false}"
                                    << "successful: expected false, got true";
        QTest::newRow("rows") << "{rows: 4}"
                              << "rows: expected 4, got 3";
        QTest::newRow("min-rows") << "{min-rows: 4}"
                                  << "rows: expected at least 4, got 3";
        QTest::newRow("max-rows") << "{max-rows: 2}"
                                  << "rows: expected at most 2, got 3";
        QTest::newRow("keys") << "{keys: [1, 2, 4]}"
                              << "keys: expected [1, 2, 4], got [1, 2, 3]";
        QTest::newRow("cell value") << "{cells: {2: {name: Item 3}}}"
                                    << "cell 2 name: expected \"Item 3\", got \"Item 2\"";
        QTest::newRow("cell match") << "{cells: {2: {name: {match: \"^x\"}}}}"
                                    << "cell 2 name: expected a match of /^x/, got \"Item 2\"";
        // The cell is text but is compared as a number: "20.5" is below 100, and the message shows
        // the cell's own text.
        QTest::newRow("cell range")
            << "{cells: {2: {amount: {min: 100}}}}"
            << "cell 2 amount: expected a number of at least 100, got \"20.5\"";
        QTest::newRow("cell of no row") << "{cells: {9: {name: x}}}"
                                        << "got no row with key 9";
        QTest::newRow("cell of no column") << "{cells: {2: {colour: x}}}"
                                           << "got no such column";
        QTest::newRow("error") << "{error: {match: boom}}"
                               << "error: expected a match of /boom/, got \"\"";
        // A page has no count, even though it has 3 rows: count is for getRowCount, and rows is
        // the expectation for a page.
        QTest::newRow("count of a page") << "{count: 3}"
                                         << "count: expected a count, got none";
        // The call succeeds here, so there is no fault text to match; the message says that a
        // result came instead. This is a failed expectation, with exit code 1, and not an error.
        QTest::newRow("fault that did not come") << "{fault: {match: x}}"
                                                 << "fault: expected a match of /x/, got a result";
    }
    // The fetched text goes in after "expect: " on the same line, so a data row has to be a YAML
    // mapping in braces.
    void eachUnmetExpectationSaysWhatCameInstead() {
        QFETCH(QString, expect);
        QFETCH(QString, message);
        const QString suite = write(QStringLiteral("fail.yaml"),
                                    "cases:\n  - name: c\n    call: first\n"
                                    "    args: {query: KTRVItemBrowser, max: 3}\n    expect: " +
                                        expect.toStdString() + "\n");
        const QString junit = folder_.filePath(QStringLiteral("fail.xml"));
        const Run result = run({suite, QStringLiteral("--junit"), junit});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(QString::fromStdString(result.out).contains(QStringLiteral("FAIL ")),
                 result.out.c_str());
        QVERIFY2(QString::fromStdString(result.out).contains(message), result.out.c_str());
        // The report of a failed case carries the exchange, password masked.
        const std::string report = fileText(junit);
        // The exchange sits in the report as escaped text, so the password element is searched for
        // as &lt;NS1:Password. Finding the element and the stars shows that the message is there
        // with its value masked; the absence of the password alone would also hold for a report
        // without any exchange.
        QVERIFY(report.find("<failure message=") != std::string::npos);
        QVERIFY(report.find("&lt;NS1:Password") != std::string::npos);
        QVERIFY(report.find("********") != std::string::npos);
        QVERIFY(report.find(InProcessMock::password) == std::string::npos);
    }

    // TwiceBrowser's keys are 1, 2, 3, 3, 4, 5. With max 4 the first page is 1, 2, 3, 3 and shows
    // the repeat itself. With max 1 the page after key 3 begins at 4, so the walk reads 1, 2, 3,
    // 4, 5: no key comes twice, and only the comparison with getRowCount, 5 against 6, gives it
    // away. The first two cases have no expect at all, so these checks belong to a walk itself.
    void walksCheckThatThePagingHoldsTogether() {
        const QString suite = write(QStringLiteral("walks.yaml"), R"(cases:
  - name: repeated key
    walk: TwiceBrowser
    args: {max: 4}
  - name: sound
    walk: TwiceBrowser
    args: {max: 1}
  - name: capped
    walk: KTRVItemBrowser
    args: {max: 10}
    expect: {max-rows: 25}
)");
        const nlohmann::json report = jsonRun(suite);
        // Dumps the case's whole list of failures as JSON text, so a message is found wherever it
        // stands in the list. Quotes inside a message would appear escaped here. The name must
        // exist in the report, because the pointer is used unchecked.
        const auto failuresOf = [&](const char* name) {
            return QString::fromStdString(caseNamed(report, name)->at("failures").dump());
        };
        QVERIFY2(failuresOf("repeated key").contains(QStringLiteral("keys: 3 came twice (page 1)")),
                 qPrintable(failuresOf("repeated key")));
        // Paged one by one, the repeated key is skipped: the count tells.
        QVERIFY2(
            failuresOf("sound").contains(QStringLiteral("the walk read 5, getRowCount says 6")),
            qPrintable(failuresOf("sound")));
        // For a walk, max-rows is also where the reading stops. With pages of 10 the limit of 25
        // is passed on the third page, rows 21 to 30, long before the 300 rows are through.
        QVERIFY2(failuresOf("capped").contains(QStringLiteral("did not end within 25 rows")),
                 qPrintable(failuresOf("capped")));
    }

    // The suite's calls go through the same session as `call`: a result that expands past
    // the cell limit is refused before anything looks at it, with call's message and exit code.
    void aResultPastTheCellLimitIsRefusedAsCallRefusesIt() {
        // Calls the call command directly, since the run helper only knows the run command. Its
        // refusal then becomes the expected text for the suite, so the two commands are compared
        // with each other and not with a copy of the message.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int callExit = shell::runCallCommand(
            {"first", "--query", "KTRVItemBrowser", "--max", "5", "--max-cells", "5", "--endpoint",
             QString::fromStdString(mock_->endpoint()), "--user", "admin"},
            out, err);
        // The text is not needed; reading it back is what closes the temporary file.
        readAll(out);
        std::string refused = readAll(err);
        QCOMPARE(callExit, 1);
        QVERIFY2(refused.find("expands to more than 5 cells") != std::string::npos,
                 refused.c_str());
        refused.pop_back();  // the line break call ends its message with

        const QString suite = write(QStringLiteral("cells.yaml"), R"(cases:
  - name: page
    call: first
    args: {query: KTRVItemBrowser, max: 5}
  - name: walk
    walk: KTRVItemBrowser
    args: {max: 5}
)");
        const QString report = folder_.filePath(QStringLiteral("cells.json"));
        const Run result = run({suite, QStringLiteral("--json"), report,
                                QStringLiteral("--max-cells"), QStringLiteral("5")});
        // The same limit of 5 is given to the suite. A single call and a walk must both end as
        // "error", not "fail", and the list must hold exactly the one message, so no expectation
        // was judged on top of the refusal.
        QCOMPARE(result.exitCode, callExit);
        const nlohmann::json cases = nlohmann::json::parse(fileText(report));
        for (const char* name : {"page", "walk"}) {
            const auto* item = caseNamed(cases, name);
            QVERIFY(item != nullptr);
            QCOMPARE(item->at("status"), "error");
            QCOMPARE(item->at("failures"), nlohmann::json::array({refused}));
        }
    }

    void aPagingThatDoesNotMoveOnEndsTheWalk() {
        // Every request gets the same full page: next never moves past it.
        testsupport::RawHttpServer peer(
            {testsupport::RawHttpServer::ok(testsupport::generateFirstResponse(4, 2))});
        // The page size of 4 equals the number of rows in the canned answer, which makes it a full
        // page, one that may have a successor. The second page brings the same four keys again,
        // and the walk has to give up there.
        const QString suite = write(QStringLiteral("stuck.yaml"),
                                    "cases:\n  - name: stuck\n    walk: Q\n    args: {max: 4}\n");
        const QString report = folder_.filePath(QStringLiteral("stuck.json"));
        const Run result = run({suite, QStringLiteral("--json"), report}, peer.url());
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.find("page 2: a full page without a new key") != std::string::npos,
                 result.out.c_str());
        // Two requests and no more: the walk neither asks for a third page nor goes on to
        // getRowCount once it is known to be stuck.
        QCOMPARE(peer.requests().size(), std::size_t{2});
    }

    void dataRowsComeFromTheFileOneCaseEach() {
        // The suite names rows.csv without a directory, and both files lie in folder_, so the name
        // is taken relative to the suite. The second data row has a quoted field in which a
        // doubled quote stands for one: it reads KTRVCustomer"Browser, a query the mock does not
        // know. That row alone fails, which gives 3 tests and 2 passed.
        write(QStringLiteral("rows.csv"),
              "query,max\nKTRVItemBrowser,2\n\"KTRVCustomer\"\"Browser\",3\n"
              "KTRVOrderBrowser,1\n");
        const QString suite = write(QStringLiteral("rows.yaml"),
                                    "cases:\n  - name: pages\n    call: first\n"
                                    "    each-file: rows.csv\n    expect: {min-rows: 1}\n");
        const nlohmann::json report = jsonRun(suite);
        QCOMPARE(report["tests"].get<int>(), 3);
        QCOMPARE(report["passed"].get<int>(), 2);
        // Rows are numbered from the first one after the header, so row 2 is the third line of the
        // file.
        QCOMPARE(caseNamed(report, "pages [row 2]")->at("status"), "fail");  // an unknown query
        QCOMPARE(caseNamed(report, "pages [row 3]")->at("status"), "pass");
    }

    // A data file's rows are checked with the suite: one that is wrong anywhere stops the
    // run before the first call, told as FILE:LINE (UNKNOWN for a monitor).
    void aWrongDataRowCallsNothing_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("short row") << "query,max\nKTRVItemBrowser,2\nKTRVItemBrowser\n"
                                   << "late.csv:3: 1 fields, the header has 2";
        QTest::newRow("bad value") << "query,max\nKTRVItemBrowser,2\nKTRVItemBrowser,two\n"
                                   << "late.csv:3: bad number 'two' for max";
        QTest::newRow("broken") << "query,max\nKTRVItemBrowser,2\n\"KTRVItemBrowser,2\n"
                                << "late.csv:3: a quoted field is not closed";
    }
    // The suite starts with a case that needs no data file and could run at once. That no request
    // arrives shows the later case's rows are read before the first case is started.
    void aWrongDataRowCallsNothing() {
        QFETCH(QString, csv);
        QFETCH(QString, message);
        testsupport::RawHttpServer peer({testsupport::RawHttpServer::ok("<never/>")});
        write(QStringLiteral("late.csv"), csv.toStdString());
        const QString suite = write(QStringLiteral("late.yaml"),
                                    "cases:\n  - name: before\n    call: test\n"
                                    "  - name: rows\n    call: first\n    each-file: late.csv\n");
        const Run text = run({suite}, peer.url());
        QCOMPARE(text.exitCode, 2);
        QVERIFY2(QString::fromStdString(text.err).contains(message), text.err.c_str());
        const Run nagios =
            run({suite, QStringLiteral("--format"), QStringLiteral("nagios")}, peer.url());
        // The same mistake gives 2 in the text format, told on standard error, and 3 in the Nagios
        // format, told on standard output, where a monitor reads it. The request count below
        // covers both runs.
        QCOMPARE(nagios.exitCode, 3);
        QVERIFY2(nagios.out.rfind("DATAQUERY UNKNOWN - ", 0) == 0, nagios.out.c_str());
        QVERIFY2(QString::fromStdString(nagios.out).contains(message), nagios.out.c_str());
        QCOMPARE(peer.requests().size(), std::size_t{0});
    }

    void faultsAndErrorsAreToldApart() {
        const QString suite = write(QStringLiteral("faults.yaml"), R"(cases:
  - name: expected fault
    call: test
    expect: {fault: {match: "(?i)authenticat|password|user"}}
  - name: unexpected fault
    call: test
)");
        // The password is read from the environment by the command, so changing the variable is
        // enough to make the mock refuse the calls. It is put back before the first check: a check
        // that fails leaves the function, and the tests after this one would otherwise run with
        // the wrong password.
        qputenv("DATAQUERY_PASSWORD", "wrong-password");
        const nlohmann::json report = jsonRun(suite);
        qputenv("DATAQUERY_PASSWORD", InProcessMock::password);
        QCOMPARE(caseNamed(report, "expected fault")->at("status"), "pass");
        // A fault nobody expected is an error; "fail" is for an expectation that was not met.
        QCOMPARE(caseNamed(report, "unexpected fault")->at("status"), "error");

        // A server that is not there: errors, CRITICAL for a monitor.
        const Run nagios = run({suite, QStringLiteral("--format"), QStringLiteral("nagios")},
                               "http://127.0.0.1:1/nothing");
        QCOMPARE(nagios.exitCode, 2);
        QVERIFY2(nagios.out.rfind(
                     "DATAQUERY CRITICAL - 2 of 2 cases did not pass: expected fault: ", 0) == 0,
                 nagios.out.c_str());
        // Both cases went wrong, but a monitor gets a single line. The 1L matches the signed type
        // std::count returns, since QCOMPARE wants the same type on both sides.
        QCOMPARE(std::count(nagios.out.begin(), nagios.out.end(), '\n'), 1L);
    }

    // "good" is a placeholder that the test swaps for the path of a suite it writes. x.yaml is
    // never written: the rows using it expect the complaint about the option, so options are
    // checked before the suite is opened.
    void wrongSuitesAndOptionsCallNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no suite") << QStringList{} << "run needs a suite file";
        QTest::newRow("bad jobs") << QStringList{QStringLiteral("x.yaml"), QStringLiteral("--jobs"),
                                                 QStringLiteral("0")}
                                  << "--jobs takes 1 to 64";
        QTest::newRow("bad format")
            << QStringList{QStringLiteral("x.yaml"), QStringLiteral("--format"),
                           QStringLiteral("xml")}
            << "--format is text or nagios";
        QTest::newRow("missing suite")
            << QStringList{QStringLiteral("/nowhere/x.yaml")} << "cannot be read";
        QTest::newRow("unwritable report")
            << QStringList{QStringLiteral("good"), QStringLiteral("--junit"),
                           QStringLiteral("/nowhere/r.xml")}
            << "/nowhere/r.xml: cannot be written";
        QTest::newRow("filter matching nothing")
            << QStringList{QStringLiteral("good"), QStringLiteral("--filter"),
                           QStringLiteral("zzz")}
            << "no case's name holds 'zzz'";
    }
    void wrongSuitesAndOptionsCallNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString good =
            write(QStringLiteral("good.yaml"), "cases:\n  - name: t\n    call: test\n");
        // The anchors limit the swap to an argument that is exactly "good". The data slot cannot
        // give the path itself, as the file is written here.
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^good$")), good);
        const Run text = run(arguments);
        QCOMPARE(text.exitCode, 2);
        QVERIFY2(QString::fromStdString(text.err).contains(message), text.err.c_str());
        // Empty standard output means that no case was reported: the mistake is told on standard
        // error alone.
        QVERIFY(text.out.empty());
        // Appended last, so in the "bad format" row --format comes twice, first as xml and then as
        // nagios. The answer must be an UNKNOWN line there as well.
        const Run nagios = run(arguments + QStringList{QStringLiteral("--format=nagios")});
        QCOMPARE(nagios.exitCode, 3);
        QVERIFY2(nagios.out.rfind("DATAQUERY UNKNOWN - ", 0) == 0, nagios.out.c_str());
    }

    // warn-ms: 0 makes the walk slow on purpose: 300 rows by 3 take a hundred full pages. Such a
    // case still passes, which is why the line says 1 of 1 passed and yet WARNING, with exit code
    // 1.
    void failFastSkipsTheRestAndSlowCasesWarn() {
        const QString suite = write(QStringLiteral("fast.yaml"), R"(cases:
  - name: slow walk
    walk: KTRVItemBrowser
    args: {max: 3}
    expect: {warn-ms: 0}
  - name: failing
    call: first
    expect: {rows: 99}
  - name: after
    call: test
)");
        // The filter is written in capitals while the name has small letters, so the match must
        // ignore case. It leaves one case, and the failing one cannot turn the warning into
        // something worse.
        const Run warning = run({suite, QStringLiteral("--filter"), QStringLiteral("SLOW"),
                                 QStringLiteral("--format"), QStringLiteral("nagios")});
        QCOMPARE(warning.exitCode, 1);
        QVERIFY2(warning.out.rfind("DATAQUERY WARNING - 1 of 1 cases passed, 1 slow", 0) == 0,
                 warning.out.c_str());
        // Now the whole suite runs. The second case expects 99 rows and does not get them, so the
        // third is skipped and still listed in the report.
        const nlohmann::json report = jsonRun(suite, {QStringLiteral("--fail-fast")});
        QCOMPARE(report["skipped"].get<int>(), 1);
        QCOMPARE(caseNamed(report, "after")->at("status"), "skip");
    }

    // The two mocks differ in one cell, the name of item 2. The page and the walk both read that
    // row and must fail; the count stays 300, because an UPDATE adds no rows, and an unknown query
    // is refused alike on both sides, so these two pass.
    void compareRunsEachCaseOnBothSides() {
        InProcessMock other("UPDATE ktrv_items SET name = 'Item two' WHERE id = 2;");
        const QString suite = write(QStringLiteral("both.yaml"), R"(cases:
  - name: page
    call: first
    args: {query: KTRVItemBrowser, max: 3}
    expect: {rows: 3}
  - name: count
    call: getRowCount
    args: {query: KTRVItemBrowser}
    expect: {count: 300}
  - name: walk
    walk: KTRVItemBrowser
    args: {max: 100}
  - name: unknown
    call: first
    args: {query: NoSuchQuery}
    expect: {successful: false}
)");
        const QString left = QString::fromStdString(mock_->endpoint());
        const QString right = QString::fromStdString(other.endpoint());
        const nlohmann::json report = jsonRun(suite, {QStringLiteral("--compare"), left, right});
        // The message names the right-hand endpoint, then the key and column, and gives the left
        // value before the right one.
        const std::string difference =
            "differs from " + other.endpoint() + ": key 2, name: \"Item 2\" | \"Item two\"";
        for (const char* name : {"page", "walk"}) {
            const auto* item = caseNamed(report, name);
            QCOMPARE(item->at("status"), "fail");
            const auto& failures = item->at("failures");
            QVERIFY2(std::find(failures.begin(), failures.end(), difference) != failures.end(),
                     item->dump().c_str());
        }
        QCOMPARE(caseNamed(report, "count")->at("status"), "pass");
        QCOMPARE(caseNamed(report, "unknown")->at("status"), "pass");

        // Only one endpoint follows --compare; the next argument is the --endpoint option that run
        // appends. It must not be taken for the missing RIGHT.
        const Run wrong = run({suite, QStringLiteral("--compare"), left});
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.err.find("--compare needs LEFT and RIGHT") != std::string::npos);
    }

    // The suite's name holds characters that XML has to escape, and the reader must get them back
    // unchanged. The variable n is 300, so "9${n}${n}${n}" becomes 9300300300, a number that does
    // not fit in 32 bits.
    void aJunitReaderCountsWhatTheReportSays() {
        const QString suite = write(QStringLiteral("mixed.yaml"), R"(name: mixed <&> "suite"
cases:
  - name: passes
    call: getRowCount
    args: {query: KTRVItemBrowser}
    save: {n: count}
  - name: fails
    call: first
    args: {query: KTRVItemBrowser, max: 2}
    expect: {keys: [7]}
  - name: errs
    call: next
    args: {query: KTRVItemBrowser, ref: "9${n}${n}${n}"}
  - name: saves
    call: first
    args: {query: NoSuchQuery}
    save: {k: last-key}
  - name: uses
    call: next
    args: {query: KTRVItemBrowser, ref: "${k}"}
)");
        const QString junit = folder_.filePath(QStringLiteral("mixed.xml"));
        const Run result = run({suite, QStringLiteral("--junit"), junit});
        QCOMPARE(result.exitCode, 1);
        QProcess reader;
        // DQ_JUNIT_COUNTS_SCRIPT has to be defined by the build as a string literal holding the
        // script's path. waitForFinished also returns false when the interpreter cannot be
        // started, so a missing Python fails the test instead of passing it by.
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(DQ_JUNIT_COUNTS_SCRIPT), junit});
        QVERIFY(reader.waitForFinished(30000));
        const QString said = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, qPrintable(said + reader.readAllStandardError()));
        // The numbers are tests, failures, errors and skipped: "fails" and "saves" are the 2
        // failures, "errs" the error and "uses" the skipped one. That leaves "passes" as the
        // fifth.
        QVERIFY2(said.contains(QStringLiteral("suite mixed <&> \"suite\" 5 2 1 1")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("fails | failures | keys: expected [7], got [1, 2]")),
                 qPrintable(said));
        // The saved count makes a key past the largest there can be.
        QVERIFY2(said.contains(QStringLiteral("errs | errors | ")), qPrintable(said));
        // The case that saves finds no key, so the one that uses it is not run.
        QVERIFY2(
            said.contains(QStringLiteral("saves | failures | save k: the result has no value")),
            qPrintable(said));
        QVERIFY2(
            said.contains(QStringLiteral("uses | skipped | not run: no case saved the variable k")),
            qPrintable(said));
    }

    // With jobs, cases finish in any order; every report lists them in the suite's order.
    void reportsKeepTheSuitesOrderWhateverTheJobs() {
        // The first case pages 300 rows one at a time: it ends long after the others.
        std::string text =
            "name: ordered\ncases:\n  - name: c0 slow walk\n"
            "    walk: KTRVItemBrowser\n    args: {max: 1}\n";
        for (int i = 1; i <= 7; ++i) {
            text += "  - name: c" + std::to_string(i) + "\n    call: first\n" +
                    "    args: {query: KTRVItemBrowser, max: 1}\n";
        }
        const QString suite = write(QStringLiteral("ordered.yaml"), text);
        const QString json = folder_.filePath(QStringLiteral("ordered.json"));
        const QString junit = folder_.filePath(QStringLiteral("ordered.xml"));
        // Four jobs let the short cases finish while c0 is still paging. A report written in order
        // of completion would have c0 at or near its end.
        const Run result = run({suite, QStringLiteral("--jobs"), QStringLiteral("4"),
                                QStringLiteral("--json"), json, QStringLiteral("--junit"), junit});
        QCOMPARE(result.exitCode, 0);
        std::vector<std::string> names;
        const nlohmann::json report = nlohmann::json::parse(fileText(json));
        for (const auto& item : report["suites"][0]["cases"]) {
            names.push_back(item["name"]);
        }
        std::vector<std::string> expected = {"c0 slow walk"};
        for (int i = 1; i <= 7; ++i) expected.push_back("c" + std::to_string(i));
        QCOMPARE(names, expected);
        // The JUnit report's and the console's lines in the same order.
        const auto inOrder = [&](const std::string& report, const std::string& before,
                                 const std::string& after) {
            // The search for a name starts where the previous one was found, so a name that stands
            // earlier in the text is missed and the answer is false. The text before and after it
            // ties the match to a whole name: c1 must be followed by the closing quote or the line
            // break.
            std::size_t at = 0;
            for (const std::string& name : expected) {
                at = report.find(before + name + after, at);
                if (at == std::string::npos) return false;
            }
            return true;
        };
        QVERIFY2(inOrder(fileText(junit), " name=\"", "\""), fileText(junit).c_str());
        QVERIFY2(inOrder(result.out, " / ", "\n"), result.out.c_str());
    }

    // A run's deadline against a peer that never answers: the call under way ends, every
    // case left is reported as not run, in every report, and the run ends soon after.
    void theDeadlineEndsTheWholeRun() {
        // The delay of ten minutes is far longer than the limits given below, so the mock's answer
        // never plays a part.
        const InProcessMock peer(InProcessMock::Faults{{"{delay: 10m}"}});
        std::string text = "name: silent\ncases:\n";
        for (int i = 1; i <= 6; ++i) {
            text += "  - name: c" + std::to_string(i) + "\n    call: test\n";
        }
        const QString suite = write(QStringLiteral("silent.yaml"), text);
        const QString json = folder_.filePath(QStringLiteral("silent.json"));
        const QString junit = folder_.filePath(QStringLiteral("silent.xml"));
        // The timeout of 30 seconds is well above the deadline of 2, so it can only be the
        // deadline that ends the first call. The timer is checked against 3 seconds, which leaves
        // one second for closing the run and writing the reports.
        const QStringList limits{QStringLiteral("--deadline"), QStringLiteral("2"),
                                 QStringLiteral("--timeout"), QStringLiteral("30")};
        QElapsedTimer timer;
        timer.start();
        const Run result = run(
            QStringList{suite, QStringLiteral("--json"), json, QStringLiteral("--junit"), junit} +
                limits,
            peer.endpoint());
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(result.exitCode, 1);
        const nlohmann::json report = nlohmann::json::parse(fileText(json));
        QCOMPARE(report["tests"].get<int>(), 6);
        // The case under way counts as an error and the ones not yet started as skipped, 1 and 5
        // of 6. The two messages differ too: c1 was ended during its call, while the others were
        // not run.
        QCOMPARE(report["errors"].get<int>(), 1);
        QCOMPARE(report["skipped"].get<int>(), 5);
        QCOMPARE(caseNamed(report, "c1")->at("failures")[0],
                 "ended: the run's deadline (2 s) passed during the case");
        for (const char* name : {"c2", "c3", "c4", "c5", "c6"}) {
            QCOMPARE(caseNamed(report, name)->at("status"), "skip");
            QCOMPARE(caseNamed(report, name)->at("failures")[0],
                     "not run: the run's deadline (2 s) passed");
        }
        const std::string xml = fileText(junit);
        QVERIFY2(
            xml.find("tests=\"6\" failures=\"0\" errors=\"1\" skipped=\"5\"") != std::string::npos,
            xml.c_str());

        // The same run without report files, so that the console's own lines can be checked: the
        // skipped cases are listed, and the summary adds why the run stopped.
        const Run console = run(QStringList{suite} + limits, peer.endpoint());
        QCOMPARE(console.exitCode, 1);
        QVERIFY2(console.out.find("SKIP ") != std::string::npos, console.out.c_str());
        QVERIFY2(console.out.find("6 cases: 0 passed, 0 failed, 1 error, 5 skipped in ") !=
                     std::string::npos,
                 console.out.c_str());
        QVERIFY2(console.out.find("(the run's deadline passed)") != std::string::npos,
                 console.out.c_str());

        timer.restart();
        const Run nagios =
            run(QStringList{suite, QStringLiteral("--format"), QStringLiteral("nagios")} + limits,
                peer.endpoint());
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // In the Nagios format the same outcome is 2, CRITICAL, where the text format gave 1. The
        // line counts the case that did not pass apart from the 5 not run, and then names c1.
        QCOMPARE(nagios.exitCode, 2);
        QVERIFY2(nagios.out.rfind("DATAQUERY CRITICAL - the run's deadline passed: 1 of 6 "
                                  "cases did not pass, 5 not run: c1: ",
                                  0) == 0,
                 nagios.out.c_str());

        // A run that ends in time is not touched by its deadline.
        const QString quick =
            write(QStringLiteral("quick.yaml"), "cases:\n  - name: t\n    call: test\n");
        // This one goes to the shared mock, which answers. The deadline of 60 seconds is not
        // reached, and the line says nothing of it.
        const Run inTime = run({quick, QStringLiteral("--deadline"), QStringLiteral("60"),
                                QStringLiteral("--format"), QStringLiteral("nagios")});
        QCOMPARE(inTime.exitCode, 0);
        QVERIFY2(inTime.out.rfind("DATAQUERY OK - 1 of 1 cases passed", 0) == 0,
                 inTime.out.c_str());
    }

    // "-" is standard output for either report; it then stands there alone, without the
    // line per case, and no file of that name is written.
    void aReportOnStandardOutput_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("JSON") << QStringLiteral("--json");
        QTest::newRow("JUnit") << QStringLiteral("--junit");
    }
    void aReportOnStandardOutput() {
        QFETCH(QString, option);
        const QString suite = write(QStringLiteral("stdout.yaml"),
                                    "name: to output\ncases:\n  - name: c\n    call: first\n"
                                    "    args: {query: KTRVItemBrowser, max: 2}\n");
        const QString before = QDir::currentPath();
        // The command runs with folder_ as its current directory, so a file wrongly named "-"
        // would be created there, where the check below looks. The old directory is restored
        // before the first check that could leave the function.
        QVERIFY(QDir::setCurrent(folder_.path()));
        const Run result = run({suite, option, QStringLiteral("-")});
        QDir::setCurrent(before);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("-"))));
        QVERIFY2(result.out.find("PASS") == std::string::npos, result.out.c_str());
        // Parsing the whole output is itself the check that the report stands alone: any other
        // text before or after the JSON would make the parser throw. For XML, the declaration has
        // to be at position 0.
        if (option == QStringLiteral("--json")) {
            const auto report = nlohmann::json::parse(result.out);
            QCOMPARE(report["passed"].get<int>(), 1);
        } else {
            QVERIFY2(result.out.rfind("<?xml", 0) == 0, result.out.c_str());
            QVERIFY2(result.out.find("<testsuite name=\"to output\" tests=\"1\" failures=\"0\"") !=
                         std::string::npos,
                     result.out.c_str());
        }
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SuiteRunTest)
#include "suite_run_test.moc"
