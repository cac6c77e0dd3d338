// `dataquery-client call` against a loopback server: each operation's arguments on the
// wire, --params reaching the wire, the outcome and exit codes, and --trace never
// showing the password (the real binary, as a separate process).
#include <QtTest>
#include <algorithm>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "support/raw_http_server.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::Answer;
using shelltest::fixtureAnswer;
using shelltest::TestServer;

namespace {

using Run = shelltest::CallRun;
using shelltest::callInProcess;

// These names are cleared in this process by initTestCase and removed from the environment handed
// to each child process, so settings of the machine that runs the tests cannot change a result. A
// setting left out of this list would reach the client unnoticed.
const char* const settingsVariables[] = {
    "DATAQUERY_ENDPOINT",      "DATAQUERY_USER",  "DATAQUERY_PASSWORD", "DATAQUERY_BROWSER",
    "DATAQUERY_PASSWORD_TYPE", "DATAQUERY_NONCE", "DATAQUERY_TIMESTAMP"};

// The search goes on behind the inserted text, at + to.size(), so a replacement that contains
// `from` is not replaced again. This matters for "first", where `from` and `to` are both
// "firstResponse": resuming at `at` would find the same place for ever. `from` must not be empty,
// as an empty text matches everywhere and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The capture of `first` as the answer of another operation that returns rows.
Answer rowsAnswerFor(const std::string& operation) {
    // Only the two element names that carry the operation are rewritten, e.g. firstResponse to
    // searchResponse and firstReturn to searchReturn; the rows stay those of the capture.
    Answer answer = fixtureAnswer("first-2rows.http");
    answer.body = replaceAll(answer.body, "firstResponse", operation + "Response");
    answer.body = replaceAll(answer.body, "firstReturn", operation + "Return");
    return answer;
}

// Gives an answer to each operation the argument tests call, so that a case can insist on exit
// code 0 and then look at the request alone. The last two operations return something other than
// rows and therefore have captures of their own.
void answerAll(TestServer& server) {
    for (const char* operation :
         {"next", "previous", "search", "first", "last", "select", "test"}) {
        server.answer(operation, rowsAnswerFor(operation));
    }
    server.answer("getRowCount", fixtureAnswer("getRowCount.http"));
    server.answer("getBrowserQueryInfo", fixtureAnswer("getBrowserQueryInfo.http"));
}

// The parts appear in the body in this order.
bool inOrder(const std::string& body, const QStringList& parts, QString& missing) {
    // Each search starts where the previous match ended. Other text may stand between two parts,
    // but a part that occurs only before its predecessor counts as missing, so `missing` names an
    // absent part or one out of order. It is left untouched on success.
    std::size_t at = 0;
    for (const QString& part : parts) {
        at = body.find(part.toStdString(), at);
        if (at == std::string::npos) {
            missing = part;
            return false;
        }
        // QString counts UTF-16 units and the body counts bytes; the two agree only for ASCII, so
        // the parts must be plain ASCII.
        at += static_cast<std::size_t>(part.size());
    }
    return true;
}

// The closing tag is part of the text, so a search for the value 1 cannot be satisfied by 10:
// intElement("firm", 9) gives <firm xsi:type="xsd:int">9</firm>.
QString intElement(const char* name, int value) {
    return QStringLiteral("<%1 xsi:type=\"xsd:int\">%2</%1>").arg(name).arg(value);
}
// Booleans are expected as the words true and false; the 1 and 0 that XML Schema also permits
// would not match.
QString boolElement(const char* name, bool value) {
    return QStringLiteral("<%1 xsi:type=\"xsd:boolean\">%2</%1>")
        .arg(name, value ? "true" : "false");
}
// The value is put in as it stands, with no XML escaping, so it must not contain characters such
// as & or < that the client would write differently.
QString textElement(const char* name, const char* value) {
    return QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(name, value);
}

}  // namespace

// Most cases run the command in this process, while the trace cases start the built client. Each
// test makes its own server and reads the recorded requests from it; what the tests share is the
// process environment and the configuration directory, both prepared in initTestCase. A test that
// changes the environment must put it back, since later tests rely on it.
class CallCommandTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;

private Q_SLOTS:
    // QtTest runs this once, before the first test. The registries filled here belong to the whole
    // process, so the in-process calls find the service's types in them.
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(configHome_.isValid());
        // Clearing comes before setting, because the loop also removes the three DATAQUERY names
        // that are set just below.
        for (const char* name : settingsVariables) qunsetenv(name);
        // An empty temporary directory as configuration home keeps the user's own stored settings
        // out of the tests. SetBrowser is the name the cases expect wherever the command line
        // gives no query or browser name.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        qputenv("DATAQUERY_BROWSER", "SetBrowser");
        qputenv("DATAQUERY_USER", "caller");
        qputenv("DATAQUERY_PASSWORD", "pw-in-process");
    }

    // A row holds the command line, the operation expected and the parts its body must contain, in
    // order. The line is split at single spaces, so no argument here may contain a space.
    void argumentsOnTheWire_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("parameters");
        // Only the start of the tag is matched, so a case does not depend on the reference the
        // href holds. The params record itself is written after the operation element, which is
        // why its members are listed last.
        const QString params = QStringLiteral("<params href=");
        QTest::newRow("next") << "next --query Q --max 5 --ref 7"
                              << "next"
                              << QStringList{textElement("queryName", "Q"), params,
                                             intElement("maxCount", 5),
                                             boolElement("reverse", false),
                                             intElement("refPrimaryKey", 7)};
        // With --query and --max left out, the name comes from DATAQUERY_BROWSER and the count is
        // 10. The -3 must be read as the value of --ref and not as another option.
        QTest::newRow("previous") << "previous --ref -3 --reverse"
                                  << "previous"
                                  << QStringList{textElement("queryName", "SetBrowser"), params,
                                                 intElement("maxCount", 10),
                                                 boolElement("reverse", true),
                                                 intElement("refPrimaryKey", -3)};
        QTest::newRow("search") << "search --query Q --max 2 --ref 12 --comparison 3"
                                << "search" << QStringList{textElement("queryName", "Q"),
                                                           params,
                                                           intElement("maxCount", 2),
                                                           boolElement("reverse", false),
                                                           intElement("refPrimaryKey", 12),
                                                           intElement("searchComparison", 3)};
        // This operation takes no reference key, so none is expected; --firm and --period travel
        // as members of the params record, behind the operation's own arguments.
        QTest::newRow("first") << "first --max 1 --firm 4 --period 5"
                               << "first"
                               << QStringList{textElement("queryName", "SetBrowser"),
                                              params,
                                              intElement("maxCount", 1),
                                              boolElement("reverse", false),
                                              intElement("firm", 4),
                                              intElement("period", 5)};
        QTest::newRow("last") << "last --reverse --query L"
                              << "last"
                              << QStringList{textElement("queryName", "L"), params,
                                             intElement("maxCount", 10),
                                             boolElement("reverse", true)};
        // Zero is a value of its own and must arrive as 0, not be replaced by the default of 10.
        QTest::newRow("select") << "select --max 0"
                                << "select"
                                << QStringList{textElement("queryName", "SetBrowser"), params,
                                               intElement("maxCount", 0), "</NS2:select>"};
        QTest::newRow("getRowCount")
            << "getRowCount --query C"
            << "getRowCount"
            << QStringList{textElement("queryName", "C"), params, "</NS2:getRowCount>"};
        // The test operation has no query name. Its element closes before firm and period appear,
        // which shows that they belong to the separate params record; period was not given and
        // goes out as 1.
        QTest::newRow("test") << "test --firm 1"
                              << "test"
                              << QStringList{"<NS2:test ", params, "</NS2:test>",
                                             intElement("firm", 1), intElement("period", 1)};
        // Here firm and period are arguments of the operation itself: they must come before its
        // closing tag, unlike in the test operation, where they follow it.
        QTest::newRow("getBrowserQueryInfo")
            << "getBrowserQueryInfo --browser-name B --firm 3 --period 4 --language en"
            << "getBrowserQueryInfo"
            << QStringList{textElement("browserName", "B"), intElement("firm", 3),
                           intElement("period", 4), textElement("language", "en"),
                           "</NS2:getBrowserQueryInfo>"};
        // With nothing given, the browser name comes from the environment and firm and period are
        // 1. For the language only the start of the element is checked, so its default value is
        // left open.
        QTest::newRow("getBrowserQueryInfo defaults")
            << "getBrowserQueryInfo"
            << "getBrowserQueryInfo"
            << QStringList{textElement("browserName", "SetBrowser"), intElement("firm", 1),
                           intElement("period", 1), "<language xsi:type=\"xsd:string\""};
    }
    void argumentsOnTheWire() {
        QFETCH(QString, arguments);
        QFETCH(QString, operation);
        QFETCH(QStringList, parameters);
        TestServer server;
        answerAll(server);
        // The endpoint is added here because the server's address is known only once it runs.
        const Run run =
            callInProcess(arguments.split(' ') +
                          QStringList{"--endpoint", QString::fromStdString(server.endpoint())});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
        const auto requests = server.requests();
        // One call must make exactly one request. QCOMPARE returns from the test on a mismatch, so
        // requests[0] is never read from an empty list.
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(requests[0].operation), operation);
        QString missing;
        QVERIFY2(inOrder(requests[0].body, parameters, missing),
                 qPrintable(missing + " in " + QString::fromStdString(requests[0].body)));
        const std::string header = shelltest::securityHeaderOf(requests[0].body);
        // User and password come from the variables set in initTestCase. Without --password-type
        // the password is sent as text, which the type's #PasswordText ending shows.
        QVERIFY(header.find(">caller</NS1:Username>") != std::string::npos);
        QVERIFY(header.find("#PasswordText\">pw-in-process</NS1:Password>") != std::string::npos);
    }

    // The `err` column is the start of the expected error text. Empty means that nothing may be
    // written, except with exit code 1, where outcome() checks the form of the text instead.
    void outcome_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Each column is as wide as its longest entry plus two spaces: primaryKey has 10
        // characters, so ID starts at the 13th, and a key of 1 is followed by 11 spaces.
        QTest::newRow("rows") << "first"
                              << "first-2rows.http" << 0
                              << "primaryKey  ID  NAME    AMOUNT\n1           1   Item 1  10.50\n"
                                 "2           2   Item 2  20.50\n(2 rows)\n"
                              << "";
        QTest::newRow("none") << "first"
                              << "first-nil.http" << 0 << "(no result)\n"
                              << "";
        QTest::newRow("none as JSON") << "first --json"
                                      << "first-nil.http" << 0 << "null\n"
                                      << "";
        // A result that reports successful as false is still a delivered answer, so the exit code
        // stays 0; only a fault gives 1.
        QTest::newRow("JSON") << "first --json"
                              << "first-error.http" << 0
                              << "{\n  \"errorMessage\": \"Unknown query 'ERROR'\",\n"
                                 "  \"rows\": [],\n  \"successful\": false\n}\n"
                              << "";
        QTest::newRow("fault") << "first"
                               << "first-fault.http" << 1 << ""
                               << "";
        QTest::newRow("usage") << "first --max x"
                               << "first-2rows.http" << 2 << ""
                               << "dataquery-client call: bad number 'x' for --max\n";
        QTest::newRow("bad params file") << "first --params /nonexistent.json"
                                         << "first-2rows.http" << 2 << ""
                                         << "dataquery-client call: cannot read the params file";
    }
    void outcome() {
        QFETCH(QString, arguments);
        QFETCH(QString, fixture);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestServer server;
        // Only this operation has an answer, so a new row here must call first.
        server.answer("first", fixtureAnswer(fixture.toStdString()));
        const Run run =
            callInProcess(arguments.split(' ') +
                          QStringList{"--endpoint", QString::fromStdString(server.endpoint())});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QString::fromStdString(run.out), out);
        if (exitCode == 1) {
            // The fault's text, with the full-stop rule, on a line of its own; its detail on
            // the next.
            QVERIFY(!run.err.empty() && run.err.ends_with("\n"));
            // The check above has shown that the text ends with a line break, so find succeeds and
            // the substr start lies within the text. Exactly two line breaks then mean one line
            // for the fault and one for its detail.
            const std::size_t firstLineEnd = run.err.find('\n');
            QVERIFY(run.err.substr(firstLineEnd + 1).starts_with("Detail: <detail>"));
            QCOMPARE(std::count(run.err.begin(), run.err.end(), '\n'), 2);
        } else if (err.isEmpty()) {
            QCOMPARE(QString::fromStdString(run.err), QString());
        } else {
            QVERIFY2(QString::fromStdString(run.err).startsWith(err), run.err.c_str());
        }
        // Exit code 2 means that the command line was refused before anything was sent, so the
        // server must have seen no request.
        if (exitCode == 2) QVERIFY(server.requests().empty());
    }

    // A fault shows its code beside its text (with the full-stop rule), on standard error and
    // in the JSON report.
    void faultShowsItsCode_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("out");
        const QString detail =
            "<detail><dq:forcedFault operation=\"first\" "
            "xmlns:dq=\"urn:dataquery.webtier.brelvo.com\">FAULT</dq:forcedFault></detail>";
        const QString server =
            "The service answered the fault soapenv:Server: DataQueryService: forced fault for "
            "the query 'FAULT' (operation first)\nDetail: " +
            detail + "\n";
        const QString authentication =
            "The service answered the fault ns1:FailedAuthentication: WS-Security check failed: "
            "wrong user name or password.\n";
        QTest::newRow("server") << "first"
                                << "first-fault.http" << server << "";
        QTest::newRow("authentication") << "test"
                                        << "test-wrong-password.http" << authentication << "";
        // With --json the fault is told twice: in words on standard error as before, and as an
        // object on standard output. The detail is copied before its quotes are escaped, because
        // replace changes the string it is called on.
        QTest::newRow("JSON") << "first --json"
                              << "first-fault.http" << server
                              << "{\n  \"fault\": {\n    \"code\": \"soapenv:Server\",\n"
                                 "    \"text\": \"DataQueryService: forced fault for the query "
                                 "'FAULT' (operation first)\",\n    \"detail\": \"" +
                                     QString(detail).replace("\"", "\\\"") + "\"\n  }\n}\n";
    }
    void faultShowsItsCode() {
        QFETCH(QString, arguments);
        QFETCH(QString, fixture);
        QFETCH(QString, err);
        QFETCH(QString, out);
        TestServer server;
        // The operation to answer is the first word of the command line, so a row must start with
        // the operation and not with an option.
        server.answer(arguments.split(' ').front().toStdString(),
                      fixtureAnswer(fixture.toStdString()));
        const Run run =
            callInProcess(arguments.split(' ') +
                          QStringList{"--endpoint", QString::fromStdString(server.endpoint())});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromStdString(run.err), err);
        QCOMPARE(QString::fromStdString(run.out), out);
    }

    // Without a password, a refused security token names the ways to give one; another
    // fault does not speak of the password.
    void aRefusalWithoutPasswordNamesTheWays_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("hint");
        // The same missing password gives the hint for a refused token but not for a fault the
        // service raised itself, so the kind of fault must decide.
        QTest::newRow("token refused") << "test"
                                       << "test-wrong-password.http" << true;
        QTest::newRow("the server's own fault") << "first"
                                                << "first-fault.http" << false;
    }
    void aRefusalWithoutPasswordNamesTheWays() {
        QFETCH(QString, operation);
        QFETCH(QString, fixture);
        QFETCH(bool, hint);
        TestServer server;
        server.answer(operation.toStdString(), fixtureAnswer(fixture.toStdString()));
        // The variable is absent only while the command runs. It is restored before the first
        // check, because a failing QCOMPARE returns at once and would leave the later tests
        // without a password.
        qunsetenv("DATAQUERY_PASSWORD");
        const Run run =
            callInProcess({operation, "--endpoint", QString::fromStdString(server.endpoint())});
        qputenv("DATAQUERY_PASSWORD", "pw-in-process");
        QCOMPARE(run.exitCode, 1);
        const std::string ways =
            "No password was given, so none was sent: give one with --password-file FILE or "
            "DATAQUERY_PASSWORD, or keep one with 'dataquery-client secret set password'.\n";
        // The comparison works both ways: the text must be there when `hint` is true and must be
        // absent when it is false.
        QCOMPARE(run.err.find(ways) != std::string::npos, hint);
    }

    // An answer that is no SOAP message (a web server's page) names its status, the URL and
    // the page's first line, with every secret masked.
    void errorPageShowsItsFirstLine() {
        // The page repeats the password in its title, so the message that quotes the title has to
        // mask it. The password comes from a file, which shows that masking does not depend on the
        // environment variable.
        const QString password = "Zq9-never-Shown-7";
        QTemporaryDir dir;
        QFile file(dir.filePath("password"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + "\n");
        file.close();
        testsupport::RawHttpServer server({testsupport::RawHttpServer::status(
            500, "Internal Server Error",
            "<html><head><title>No entry for " + password.toStdString() +
                "</title></head><body>...</body></html>",
            "text/html")});
        const Run run = callInProcess({"test", "--endpoint", QString::fromStdString(server.url()),
                                       "--password-file", file.fileName()});
        QCOMPARE(run.exitCode, 1);
        // The whole text is compared: status, URL, media type, the title's text without its tags,
        // eight stars for the password, and a full stop that the page itself does not have.
        QCOMPARE(QString::fromStdString(run.err),
                 QString::fromStdString("HTTP 500 Internal Server Error from " + server.url() +
                                        ", a text/html body: No entry for ********.\n"));
    }

    void paramsFileReachesTheWire() {
        QTemporaryDir dir;
        QFile file(dir.filePath("params.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The members cover a nested record, lists of records and plain values. Firm is 7 here and
        // 9 on the command line, so the request shows which of the two wins.
        file.write(R"({
          "browserFilters": {"browserName": "BF", "filters": [{"id": 3, "type": "Date", "value": "today"}]},
          "columnFilters": [{"columnName": "NAME", "operator": 2, "tableAlias": "T", "value": "Item*"}],
          "firm": 7, "period": 8, "onlyKeys": true,
          "mainTableParams": {"orderName": "ID", "orderDescending": true},
          "variableValues": [{"variableName": "x", "variableType": "Integer", "variableValue": "1"}]
        })");
        file.close();
        TestServer server;
        answerAll(server);
        const Run run = callInProcess({"first", "--params", file.fileName(), "--firm", "9",
                                       "--endpoint", QString::fromStdString(server.endpoint())});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const std::string& body = requests[0].body;
        // Parts are looked for anywhere in the body, since this test is about the values arriving
        // and not about the order of the records.
        const auto has = [&](const QString& part) {
            return body.find(part.toStdString()) != std::string::npos;
        };
        QVERIFY(has(intElement("firm", 9)));  // the option wins over the file
        QVERIFY(has(intElement("period", 8)));
        QVERIFY(has(boolElement("onlyKeys", true)));
        QVERIFY(has(textElement("browserName", "BF")));
        QVERIFY(has(textElement("columnName", "NAME")));
        QVERIFY(has(intElement("operator", 2)));
        QVERIFY(has(textElement("tableAlias", "T")));
        QVERIFY(has(textElement("value", "Item*")));
        QVERIFY(has(intElement("id", 3)));
        QVERIFY(has(textElement("type", "Date")));
        QVERIFY(has(textElement("orderName", "ID")));
        QVERIFY(has(boolElement("orderDescending", true)));
        QVERIFY(has(textElement("variableName", "x")));
        // The size in the brackets comes from the list: each list in the file has one entry, so
        // item[1] is expected.
        QVERIFY(has(QStringLiteral("SOAP-ENC:arrayType=\"NS4:item[1]\"")));
    }

    // Every password contains Zq9, a piece free of markup characters. In the second row the
    // escaped form differs from the password itself, so a search for the whole password would miss
    // a leak in the XML; the search for Zq9 finds it.
    void traceNeverShowsThePassword_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("passwordFile");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("plain") << "Zq9-never-Shown-7"
                               << "first-2rows.http" << false << 0;
        QTest::newRow("XML special characters") << "a&b<Zq9>\"'x"
                                                << "first-2rows.http" << false << 0;
        QTest::newRow("from a file") << "f&le-Zq9"
                                     << "first-2rows.http" << true << 0;
        QTest::newRow("fault answer") << "Zq9&fault"
                                      << "first-fault.http" << false << 1;
    }
    void traceNeverShowsThePassword() {
        QFETCH(QString, password);
        QFETCH(QString, fixture);
        QFETCH(bool, passwordFile);
        QFETCH(int, exitCode);
        TestServer server;
        server.answer("first", fixtureAnswer(fixture.toStdString()));
        QTemporaryDir dir;
        // The separate program needs the word call in front, which the in-process runs leave out.
        QStringList arguments{"call", "first", "--trace", "--endpoint",
                              QString::fromStdString(server.endpoint())};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A child inherits this process's environment, including the password and browser that
        // initTestCase put there. Without this loop the file case would run with pw-in-process set
        // as well.
        for (const char* name : settingsVariables) env.remove(name);
        env.insert("XDG_CONFIG_HOME", configHome_.path());
        env.remove("QT_QPA_PLATFORM");
        if (passwordFile) {
            // The file lies in `dir`, which is declared outside this block and so exists until the
            // child has finished. The line break written after the password must not become part
            // of it, as the check of the request below shows.
            QFile file(dir.filePath("pw"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(password.toUtf8() + "\n");
            file.close();
            arguments << "--password-file" << file.fileName();
        } else {
            env.insert("DATAQUERY_PASSWORD", password);
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(DQ_CLIENT_PATH), arguments);
        // The wait ends after 60 seconds, so a client that hangs fails the test instead of
        // blocking the run.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());

        // The password really travelled, its markup characters escaped.
        QString escaped = password;
        // The ampersand has to be replaced first, or the & of a new &lt; would be escaped again.
        // a&b<Zq9> becomes a&amp;b&lt;Zq9&gt;; quotes stay as they are, since element text does
        // not need them escaped.
        escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        // This check gives the searches below their worth: the password was really sent, so its
        // absence from the output is due to masking.
        QVERIFY(
            QString::fromStdString(requests[0].body).contains(">" + escaped + "</NS1:Password>"));
        for (const QString& text : {out, err}) {
            QVERIFY2(!text.contains(password), qPrintable(text));
            QVERIFY2(!text.contains("Zq9"), qPrintable(text));
        }
        // The mask is eight stars for every row although the passwords differ in length, so it
        // does not tell the length either.
        QVERIFY(err.contains("#PasswordText\">********</NS1:Password>"));
        // The exchange as it travelled: request line, headers, body; status line, body.
        QVERIFY(err.startsWith(
            "--- request ---\nPOST /BrelvoWebTier/services/DataQueryService HTTP/1.1\n"));
        QVERIFY(err.contains("\nSOAPAction: \"\"\n"));
        QVERIFY(err.contains("\n  <SOAP-ENV:Body"));
        QVERIFY(err.contains(exitCode == 0 ? "--- response ---\nHTTP/1.1 200 OK\n"
                                           : "--- response ---\nHTTP/1.1 500 "));
        QVERIFY(err.contains("\n    <ns1:firstResponse") || exitCode != 0);
        // The trace goes to standard error, so standard output must still begin with the table
        // itself and stay usable by a script.
        if (exitCode == 0) QVERIFY(out.startsWith("primaryKey  ID  NAME    AMOUNT\n"));
    }

    // With a digest, the digest and the Nonce (which together allow guessing the password
    // offline) are masked in the trace; the password never travels at all.
    void traceMasksTheDigestAndTheNonce() {
        // The digest and Nonce are not known beforehand. They are read from the request the server
        // received and then searched for in the trace.
        TestServer server;
        server.answer("first", fixtureAnswer("first-2rows.http"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : settingsVariables) env.remove(name);
        env.insert("XDG_CONFIG_HOME", configHome_.path());
        env.remove("QT_QPA_PLATFORM");
        env.insert("DATAQUERY_PASSWORD", "Zq9-digested-4");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(DQ_CLIENT_PATH),
                      {"call", "first", "--trace", "--password-type", "digest", "--timestamp",
                       "300", "--endpoint", QString::fromStdString(server.endpoint())});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const QString body = QString::fromStdString(requests[0].body);
        QVERIFY(!body.contains("Zq9"));
        // Base64 writes 3 bytes as 4 characters. A SHA-1 digest of 20 bytes therefore takes 28
        // characters with padding, and 24 characters hold a Nonce of 16 to 18 bytes.
        const QRegularExpression digest("#PasswordDigest\">([A-Za-z0-9+/=]{28})</NS1:Password>");
        const QRegularExpression nonce("#Base64Binary\">([A-Za-z0-9+/=]{24})</NS1:Nonce>");
        const auto digestMatch = digest.match(body);
        const auto nonceMatch = nonce.match(body);
        QVERIFY2(digestMatch.hasMatch() && nonceMatch.hasMatch(), qPrintable(body));
        QVERIFY(body.contains("</NS2:Expires></NS2:Timestamp>"));
        QVERIFY2(!err.contains(digestMatch.captured(1)), qPrintable(err));
        QVERIFY2(!err.contains(nonceMatch.captured(1)), qPrintable(err));
        // The elements must still be in the trace with stars as their content; leaving them out
        // altogether would pass the two checks above but hide the shape of the message.
        QVERIFY(err.contains("#PasswordDigest\">********</NS1:Password>"));
        QVERIFY(err.contains("#Base64Binary\">********</NS1:Nonce>"));
    }
};

// This main makes a QCoreApplication, so the tests need no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CallCommandTest)
#include "call_command_test.moc"
