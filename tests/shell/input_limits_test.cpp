// What the program refuses before anything is sent (text no XML request can carry,
// settings it cannot use) and the limits on what a response may grow to.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "recording_presenter.h"
#include "shell/app/result_json.h"
#include "shell/app/result_size.h"
#include "shell/window/main_window.h"
#include "soap/response_reader.h"
#include "support/fixtures.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::fixtureAnswer;
using shelltest::TestServer;

namespace {

using Run = shelltest::CallRun;
using shelltest::callInProcess;

// init() clears these before every test function and data row, so a value from the developer's
// shell can neither supply a setting nor change which problem is reported. A variable that a row
// sets with qputenv() has to be listed here, or it would leak into the rows after it.
const char* const settingsVariables[] = {"DATAQUERY_ENDPOINT",  "DATAQUERY_USER",
                                         "DATAQUERY_PASSWORD",  "DATAQUERY_BROWSER",
                                         "DATAQUERY_MAX_CELLS", "DATAQUERY_MAX_RESPONSE_SIZE"};
// init() puts this in the environment and refusedBeforeSending() searches both output streams for
// it. None of the expected messages contains it, so a match there means the password itself was
// printed.
const QString password = QStringLiteral("Pw-Never-Seen-42");

// A `first` response of `rows` rows that all refer to one row record of `columns` columns:
// small on the wire, rows times columns cells once written out.
std::string sharedRowsResponse(int rows, int columns) {
    // The return element and each row are href references to records found by their id, the way
    // SOAP 1.1 encoding shares one value between several places. The reader has to resolve "#r"
    // and "#row" to reach the data.
    std::string body =
        R"(<?xml version="1.0" encoding="utf-8"?><e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><e:Body><r><return href="#r"/></r>)"
        R"(<m id="r"><successful>true</successful><rows>)";
    // A row costs 16 bytes whatever the number of columns: 2000 rows of 100 columns take 32,000
    // bytes of references but stand for 200,000 cells.
    for (int i = 0; i < rows; ++i) body += R"(<i href="#row"/>)";
    body += R"(</rows></m><m id="row"><primaryKey>1</primaryKey><columns>)";
    // Aliases count from zero, so 100 columns end at C99, the text cellLimitStopsBeforePrinting()
    // looks for in the full output.
    for (int i = 0; i < columns; ++i) {
        body += "<c><columnAlias>C" + std::to_string(i) + "</columnAlias><columnValue>v" +
                std::to_string(i) + "</columnValue></c>";
    }
    return body + "</columns></m></e:Body></e:Envelope>";
}

// Reads a response body without any network. It uses the global registries, so it may be called
// only after initTestCase() has done its registrations. The caller has to keep the returned
// pointer while it works with the raw one from get().
std::shared_ptr<soap::Remotable> decode(const std::string& body, dataquery::Operation op) {
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                dataquery::DataQueryService::interfaceInfo,
                                dataquery::DataQueryService::operation(op));
    return reader.read(body);
}

}  // namespace

// The tests work at three levels: callInProcess() runs the command line inside this process,
// QProcess runs the built client, and the counting and JSON functions are called directly. The
// temporary directory lives as long as the test object and serves them all.
class InputLimitsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The window under test is given this presenter. init() empties its list, so an empty list at
    // the end of a test means that test presented nothing.
    shelltest::RecordingPresenter recorder_;

    // Replaces any earlier file of the same name and returns the full path. The content is raw
    // bytes, so a test can write text that is not valid UTF-8. A failure to open ends the program
    // with qFatal(), because QVERIFY's plain return does not compile in a function that returns a
    // value.
    QString file(const QString& name, const QByteArray& content) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        f.write(content);
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(dir_.isValid());
        // Configuration looked up under this variable comes from the temporary directory, not from
        // the home directory of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    void init() {
        // The loop clears DATAQUERY_PASSWORD as well, so the password has to be set after it.
        for (const char* name : settingsVariables) qunsetenv(name);
        qputenv("DATAQUERY_PASSWORD", password.toUtf8());
        recorder_.shown.clear();
    }

    // Each is refused before a request goes out: exit 2 naming the argument, 1 naming
    // the setting; the password's value never shows.
    void refusedBeforeSending_data() {
        // CONTROL, LATIN1 and PARAMS in the argument lists are placeholders, which the test
        // function replaces with the paths of files it writes. An empty variable means the row
        // adds nothing to the environment.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");  // NAME=value set for the run
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // in one piece, "\x01B" would be the single character U+001B.
        QTest::newRow("query") << QStringList{"first", "--query",
                                              "A\x01"
                                              "B"}
                               << "" << 2 << "--query holds the control character U+0001";
        QTest::newRow("browser name")
            << QStringList{"getBrowserQueryInfo", "--browser-name", "X\x1f"} << "" << 2
            << "--browser-name holds the control character U+001F";
        QTest::newRow("language") << QStringList{"getBrowserQueryInfo", "--language", "\x0b"} << ""
                                  << 2 << "--language holds the control character U+000B";
        QTest::newRow("browser setting") << QStringList{"first", "--browser", "B\x0c"} << "" << 2
                                         << "--browser holds the control character U+000C";
        QTest::newRow("user") << QStringList{"test", "--user", "u\x08"} << "" << 2
                              << "--user holds the control character U+0008";
        QTest::newRow("password file with a control character")
            << QStringList{"test", "--password-file", "CONTROL"} << "" << 2
            << "holds the control character U+0001";
        QTest::newRow("password file in another encoding")
            << QStringList{"test", "--password-file", "LATIN1"} << "" << 2 << "is not valid UTF-8";
        QTest::newRow("params text") << QStringList{"test", "--params", "PARAMS"} << "" << 2
                                     << "params.userOrder holds the control character U+0002";
        QTest::newRow("negative cell limit") << QStringList{"first", "--max-cells", "-5"} << "" << 2
                                             << "bad number '-5' for --max-cells";
        QTest::newRow("user from the environment")
            << QStringList{"test"} << "DATAQUERY_USER=u\x01" << 1
            << "The setting SecurityUserName holds the control character U+0001.";
        // The value begins with the password constant, so a message that quoted the refused
        // setting would be caught by the search of the output.
        QTest::newRow("password from the environment")
            << QStringList{"test"} << "DATAQUERY_PASSWORD=Pw-Never-Seen-42\x02" << 1
            << "The setting SecurityPassword holds the control character U+0002.";
        QTest::newRow("cell limit from the environment")
            << QStringList{"test"} << "DATAQUERY_MAX_CELLS=many" << 1
            << "The setting MaxCells is not a whole number of at least 0.";
    }
    void refusedBeforeSending() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // All three files are written for each row, but only a row with the placeholder is
        // changed. The match is case-sensitive, so replacing PARAMS leaves the option --params
        // alone. This file holds the password too, which extends the search for it to text read
        // from a file.
        arguments.replaceInStrings("CONTROL", file("control", (password + "\x01\n").toUtf8()));
        // In UTF-8 the byte E9 opens a three-byte sequence, so the newline straight after it makes
        // the text invalid.
        arguments.replaceInStrings("LATIN1", file("latin1", "caf\xe9\n"));
        arguments.replaceInStrings("PARAMS", file("params.json", R"({"userOrder": "a\u0002"})"));
        if (!variable.isEmpty()) {
            // Splitting at the first '=' gives the name, and all that follows is the value, even
            // if it holds another '='. The next init() removes the variable again.
            qputenv(variable.section('=', 0, 0).toUtf8(), variable.section('=', 1).toUtf8());
        }
        // The server can answer the test operation, so such a request that slipped out would be
        // recorded instead of being lost in a connection error.
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        const Run run = callInProcess(
            arguments + QStringList{"--endpoint", QString::fromStdString(server.endpointUrl())});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromStdString(run.err).contains(message), run.err.c_str());
        QVERIFY(!QString::fromStdString(run.err + run.out).contains(password));
        QVERIFY(server.requests().empty());
    }

    void checkModeRefusesTheSameWay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("argument") << QStringList{"--check", "--user", "a\x01"} << "" << 2;
        QTest::newRow("setting") << QStringList{"--check"} << "DATAQUERY_BROWSER=b\x01" << 1;
    }
    void checkModeRefusesTheSameWay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(int, exitCode);
        TestServer server;
        QProcess process;
        // The copy includes what init() and initTestCase() set with qputenv(), so the child gets
        // the same password and configuration directory as the runs in this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DATAQUERY_ENDPOINT", QString::fromStdString(server.endpointUrl()));
        if (!variable.isEmpty()) env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        // The child must not inherit a platform plugin that was chosen for the test program.
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(DQ_CLIENT_PATH), arguments);
        QVERIFY(process.waitForFinished(60000));
        // The exit code means nothing after a crash, so the kind of exit is checked first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(process.readAllStandardError().contains("control character U+0001"));
        QVERIFY(server.requests().empty());
    }

    void windowShowsTheProblemAndSendsNothing() {
        TestServer server;
        shell::MainWindow window({server.endpointUrl(), "admin\x01", "pw", "KTRVItemBrowser"},
                                 recorder_);
        // The error leaves the click handler for the application's error box.
        try {
            window.onTestClicked();
            // QFAIL returns from the test function, so the checks after the handler run only when
            // the expected exception was thrown.
            QFAIL("no error");
        } catch (const shell::SettingsError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("The setting SecurityUserName holds the control character "
                                    "U+0001"));
        }
        QVERIFY(recorder_.shown.isEmpty());
        QVERIFY(server.requests().empty());
    }

    void cellLimitStopsBeforePrinting_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("table") << "";
        QTest::newRow("JSON") << "--json";
    }
    void cellLimitStopsBeforePrinting() {
        QFETCH(QString, format);
        TestServer server;
        // These are 200,000 cells, twice the limit. Standard output must stay completely empty, so
        // the count has to be finished before the first piece of the table or the JSON is written.
        server.answer("first", {200, sharedRowsResponse(2000, 100)});
        QStringList arguments{"first", "--max-cells", "100000", "--endpoint",
                              QString::fromStdString(server.endpointUrl())};
        if (!format.isEmpty()) arguments << format;
        const Run limited = callInProcess(arguments);
        QCOMPARE(limited.exitCode, 1);
        QCOMPARE(limited.out, std::string());
        QVERIFY2(limited.err.find("expands to more than 100000 cells") != std::string::npos,
                 limited.err.c_str());

        arguments.replaceInStrings("100000", "0");  // no limit
        const Run all = callInProcess(arguments);
        // The same response passes once the limit is 0, which shows that the limit alone stopped
        // the first run.
        QCOMPARE(all.exitCode, 0);
        QVERIFY(all.out.find("C99") != std::string::npos);
    }

    void cellsAreCountedThroughSharedRecords() {
        const auto result = decode(sharedRowsResponse(1000, 1000), dataquery::Operation::first);
        // 1000 rows, each the same record of 1000 columns: a million cells, counted lazily.
        QCOMPARE(shell::expandedCells(*result, 5000), std::int64_t(5001));
        // The second argument caps the count: with 5000 it stops at 5001, just enough to show the
        // limit was passed. With room to spare the total is 1,001,000, more than rows times
        // columns, so a limit of exactly a million is exceeded below.
        QCOMPARE(shell::expandedCells(*result, 10'000'000), std::int64_t(1000 + 1000 * 1000));
        QVERIFY_THROWS_EXCEPTION(shell::ResultTooLargeError,
                                 shell::checkCellLimit(result.get(), 1'000'000));
        // The limit is inclusive, so exactly 1,001,000 cells pass, and 0 turns the check off. An
        // exception from either call would fail the test, so there is nothing else to verify.
        shell::checkCellLimit(result.get(), 1'001'000);
        shell::checkCellLimit(result.get(), 0);
    }

    void responseSizeLimit() {
        // The default comes to 536,870,912 bytes.
        QCOMPARE(shell::ConnectionSettings().maxResponseSize, std::int64_t(512) * 1024 * 1024);
        TestServer server;
        server.answer("first", fixtureAnswer("first-2rows.http"));
        const Run run = callInProcess({"first", "--max-response-size", "1000", "--endpoint",
                                       QString::fromStdString(server.endpointUrl())});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.find("Response larger than maxResponseSize (1000 bytes)") != std::string::npos,
            run.err.c_str());
    }

    // The JSON written piece by piece is the document the JSON library would write.
    void streamedJsonIsTheLibrarysDocument_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("operation");
        // The rows include an error response as well as results. The operation travels as an int
        // and is cast back to the enum in the test function.
        for (const auto& [fixture, op] :
             {std::pair{"first-2rows.http", dataquery::Operation::first},
              std::pair{"first-error.http", dataquery::Operation::first},
              std::pair{"getRowCount.http", dataquery::Operation::getRowCount},
              std::pair{"getBrowserQueryInfo.http", dataquery::Operation::getBrowserQueryInfo}}) {
            QTest::newRow(fixture) << fixture << int(op);
        }
    }
    void streamedJsonIsTheLibrarysDocument() {
        QFETCH(QString, fixture);
        QFETCH(int, operation);
        const auto result = decode(testsupport::fixtureBody(fixture.toStdString()),
                                   dataquery::Operation(operation));
        std::string streamed;
        shell::writeJson(result.get(), [&](std::string_view piece) { streamed += piece; });
        // The streamed text must match the library byte for byte: an indent of two spaces,
        // non-ASCII characters left unescaped, invalid UTF-8 replaced, and one newline at the end
        // that dump() does not add.
        QCOMPARE(streamed,
                 shell::recordToJson(result.get())
                         .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                     "\n");
    }
    void streamedJsonOfAwkwardRecords() {
        dataquery::DataQueryParams params;  // nested null records, empty arrays
        params.browserFilters = std::make_shared<dataquery::DataQueryBrowserFilters>();
        // The byte FF never occurs in valid UTF-8, so dump() would throw without the replace
        // handler. The tab, the quotes and U+0001 each need a JSON escape.
        params.browserFilters->browserName = "tab\there \"quoted\" \xff broken \x01";
        // A null element inside an array must keep its place as null, not be dropped.
        params.columnFilters.push_back(nullptr);
        std::string streamed;
        shell::writeJson(&params, [&](std::string_view piece) { streamed += piece; });
        QCOMPARE(streamed, shell::recordToJson(&params).dump(
                               2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                               "\n");
        // The callback only appends, so the text from the first document has to go before the
        // second is written.
        streamed.clear();
        shell::writeJson(nullptr, [&](std::string_view piece) { streamed += piece; });
        QCOMPARE(streamed, std::string("null\n"));
    }
};

// QTEST_MAIN creates the application object, which has to exist before a Qt window can be
// constructed.
QTEST_MAIN(InputLimitsTest)
#include "input_limits_test.moc"
