// The Query Explorer against the mock service in this process: calling, paging as `call`
// pages, faults and unsuccessful results, Cancel, the password kept out of the Raw tab and
// every saved file, CSV that survives any text, and a window that keeps answering.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "delimited_reader.h"
#include "explorer_parts.h"
#include "in_process_mock.h"
#include "mock/request_reader.h"
#include "shell/app/result_json.h"
#include "shell/cli/run_command.h"
#include "shell/explorer/call_history.h"
#include "shell/explorer/explorer_window.h"
#include "shell/explorer/history_panel.h"
#include "shell/explorer/info_panel.h"
#include "shell/explorer/operation_form.h"
#include "shell/explorer/params_editor.h"
#include "shell/explorer/raw_view.h"
#include "shell/explorer/result_sort_filter.h"
#include "shell/explorer/result_table_model.h"
#include "soap/request_reader.h"
#include "soap/type_registry.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"
#include "support/response_generator.h"
#include "wsse/registration.h"

using shell::ExplorerWindow;
using shelltest::formOf;
using shelltest::historyOf;
using shelltest::infoOf;
using shelltest::InProcessMock;
using shelltest::rawOf;
using shelltest::rowsModelOf;
using shelltest::rowsProxyOf;
using shelltest::rowsViewOf;
using shelltest::statusLineOf;
using shelltest::tabsOf;
using testsupport::RawHttpServer;
using Operation = dataquery::Operation;
namespace p = dataquery::parameters;

namespace {

// Used twice for the same comparison: typed into the form by the paging test and written to the
// file that callCommand passes with --params, so both sides send the same record.
const std::string params = "{\"firm\": 1, \"period\": 1}";

// A file that is missing or cannot be opened reads as empty, so a test that relies on a file not
// containing something must also check that it is not empty.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result on show as `call --json` writes it.
std::string shownJson(const ExplorerWindow& window) {
    // No record on show and a record without a result both reach the writer as a null pointer, so
    // the two look alike here.
    std::string text;
    const auto record = window.shownRecord();
    shell::writeJson(record ? record->result.get() : nullptr,
                     [&text](std::string_view piece) { text.append(piece); });
    return text;
}

QString rowKeys(const ExplorerWindow& window) {
    // Reads column 0 of the result itself, behind the proxy, so the keys come in the order of the
    // answer and the view's sorting has no say in it.
    QStringList keys;
    const auto* model = rowsModelOf(window);
    for (int r = 0; r < model->rowCount(); ++r) keys << model->index(r, 0).data().toString();
    return keys.join(',');
}

// The body of a request as the peer received it.
std::string bodyOf(const std::string& request) {
    // The body starts four bytes behind the blank line's start. Without a blank line the request
    // has no body to give and the result is empty.
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The params record of a request, read as the service reads it.
std::shared_ptr<dataquery::DataQueryParams> paramsSent(const std::string& body) {
    // Decodes through the same registries the types were registered in, which is why main
    // registers them before any test runs.
    soap::RequestReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                               dataquery::DataQueryService::interfaceInfo, mock::maxElementDepth);
    const soap::RequestMessage request = reader.read(body);
    if (request.operation == nullptr) return nullptr;
    // The operation's parameters and the request's arguments run in parallel, so the index found
    // by name picks the value. The result is null for an unknown operation, for one without a
    // params parameter and for a record of another type.
    for (std::size_t i = 0; i < request.operation->parameters.size(); ++i) {
        if (request.operation->parameters[i].name != p::params.name) continue;
        return std::dynamic_pointer_cast<dataquery::DataQueryParams>(request.arguments[i].record);
    }
    return nullptr;
}

}  // namespace

// Each test sets up its service, opens a window on it, drives the window by keys, clicks or its
// own methods and then reads the parts by name. call() and click() return once the window is idle
// again, so the lines after them see the finished state. The temporary folder and the settings
// file in it are shared by all tests; init() removes the settings between them.
class ExplorerWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;

    // The file lies under the folder that initTestCase puts into XDG_CONFIG_HOME, so the tests
    // leave the settings of the user who runs them alone.
    QString settingsFile() const {
        return folder_.filePath("config/dataquery-client/settings.ini");
    }

    // The caller owns the window. The password defaults to the one the mock expects; a test that
    // wants to be refused passes another.
    std::unique_ptr<ExplorerWindow> explorer(
        const std::string& endpoint, const std::string& password = InProcessMock::password) {
        shell::ProgramSettings settings;
        settings.service = {endpoint, InProcessMock::user, password, "KTRVItemBrowser"};
        auto window = std::make_unique<ExplorerWindow>(settings, settingsFile());
        window->show();
        // QVERIFY leaves a function with a plain return, which one that returns the window cannot
        // use, so a window that does not appear is only reported.
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
        return window;
    }

    // Ctrl+Return, as a user calls.
    static void call(ExplorerWindow& window) {
        window.activateWindow();
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        // The window must be busy as soon as the key is handled. Checking this first matters,
        // since the wait below would also be satisfied by a call that never started. A failed
        // check ends only this helper, not the test that called it.
        QVERIFY(window.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
    }

    static void click(ExplorerWindow& window, const char* button) {
        auto* pressed = window.findChild<QPushButton*>(button);
        QVERIFY2(pressed, button);
        // A click on a disabled button does nothing, and the caller would go on to examine the
        // previous page, so the state is checked first.
        QVERIFY2(pressed->isEnabled(), button);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
    }

    // What `dataquery-client call ... --json` prints against the same service.
    std::string callCommand(const std::string& endpoint, QStringList arguments) {
        const QString passwordFile = folder_.filePath("password");
        QFile file(passwordFile);
        // The password file is written only once, as it is the same for each command; the params
        // file is written anew every time.
        if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write(InProcessMock::password);
        file.close();
        const QString paramsFile = folder_.filePath("params.json");
        QFile paramsOut(paramsFile);
        if (paramsOut.open(QIODevice::WriteOnly)) paramsOut.write(params.c_str());
        paramsOut.close();
        // The caller gives the operation and its own options; what is common to all commands is
        // added behind them.
        arguments << "--endpoint" << QString::fromStdString(endpoint) << "--user"
                  << InProcessMock::user << "--password-file" << passwordFile << "--params"
                  << paramsFile << "--json";
        const shelltest::CallRun run = shelltest::callInProcess(arguments);
        // A failed command is only logged, with its error text, and the caller then compares
        // whatever was printed.
        if (run.exitCode != 0) qWarning("call failed: %s", run.err.c_str());
        return run.out;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        for (const char* name :
             {"DATAQUERY_ENDPOINT", "DATAQUERY_USER", "DATAQUERY_PASSWORD", "DATAQUERY_BROWSER"}) {
            // Values from the shell that starts the tests would otherwise be able to stand in for
            // the endpoint, user, password or browser a test chooses.
            qunsetenv(name);
        }
        qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
    }

    // Qt Test runs this before each test function and each of its data rows. Without it a window
    // would open with the arguments the previous test left behind.
    void init() { QFile::remove(settingsFile()); }

    void formShowsTheFieldsOfEachOperation() {
        // One form goes through all the operations, so each round also tests the change from the
        // fields of the operation before.
        shell::OperationForm form;
        for (const Operation op : dataquery::allOperations()) {
            dataquery::Call call;
            call.operation = op;
            form.setCall(call);
            form.show();
            QStringList shown;
            for (const soap::ParameterInfo* parameter : p::all) {
                QWidget* widget = form.fieldFor(*parameter);
                QVERIFY(widget);
                // Asks whether the field is hidden within the form, which does not depend on the
                // form's own window being on the screen.
                if (!widget->isVisibleTo(&form)) continue;
                shown << QString::fromUtf8(parameter->name.data());
                // Laid out, not merely visible: a row shown again keeps its height.
                QCoreApplication::processEvents();
                QVERIFY2(widget->height() > 0, parameter->name.data());
            }
            QStringList declared;
            for (const auto& parameter : dataquery::operationInfo(op).parameters) {
                declared << QString::fromUtf8(parameter.name.data());
            }
            // Compares the order as well as the names: the fields are gathered in the order of
            // p::all, so that order has to agree with the one in which each operation declares its
            // parameters.
            QCOMPARE(shown, declared);
            QCOMPARE(form.operationChooser()->currentText(),
                     QString::fromUtf8(dataquery::operationInfo(op).name.data()));
        }
        // The loop above follows whatever operations exist; this fixed number makes adding or
        // removing one a deliberate change here too.
        QCOMPARE(form.operationChooser()->count(), 9);
        auto* comparison = qobject_cast<QComboBox*>(form.fieldFor(p::searchComparison));
        QVERIFY(comparison);
        QStringList symbols;
        for (int i = 0; i < comparison->count(); ++i) symbols << comparison->itemText(i);
        // The position in the list is the code that is sent: "<=" stands at index 3, the value the
        // search test sets.
        QCOMPARE(symbols, (QStringList{">", ">=", "=", "<=", "<"}));
    }

    void opensOnFirstOfTheBrowserAndCtrlReturnShowsTheFirstPage() {
        // The mock is declared before the window, so it is destroyed after it and outlives any
        // call the window still has open. The other tests keep this order.
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        // Read before any call is made: the browser's name from the settings has become the query
        // name, and the operation is first.
        const dataquery::Call opening = formOf(*window)->call();
        QCOMPARE(opening.operation, Operation::first);
        QCOMPARE(opening.text(p::queryName), std::string("KTRVItemBrowser"));
        call(*window);
        QCOMPARE(rowsModelOf(*window)->rowCount(), 10);
        QCOMPARE(rowKeys(*window), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
        QStringList header;
        for (int c = 0; c < rowsModelOf(*window)->columnCount(); ++c) {
            header << rowsModelOf(*window)->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(header, (QStringList{"primaryKey", "id", "name", "amount", "posted"}));
        // Row 2 is the third row, with key 3, and column 2 is name, behind primaryKey and id.
        QCOMPARE(rowsModelOf(*window)->index(2, 2).data().toString(), QStringLiteral("Item 3"));
        // Tab 0 holds the rows; an answer with rows brings it to the front.
        QCOMPARE(tabsOf(*window)->currentIndex(), 0);
        QVERIFY(statusLineOf(*window)->text().contains("10 rows"));
        QVERIFY(infoOf(*window)->text().contains("successful: true"));
        QCOMPARE(historyOf(*window)->history()->rowCount(), 1);
    }

    void chosenOperationIsCalledWithItsFields() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        dataquery::Call search;
        search.operation = Operation::search;
        search.set(p::queryName, "KTRVCustomerBrowser");
        search.set(p::maxCount, 3);
        // With "<=" and 20 the service gives the three nearest keys up to and including 20, and
        // the window shows them ascending: 18, 19, 20.
        search.set(p::refPrimaryKey, 20);
        search.set(p::searchComparison, 3);  // <=
        formOf(*window)->setCall(search);
        call(*window);
        QCOMPARE(rowKeys(*window), QStringLiteral("18,19,20"));
        // The same search through the command line must give the same JSON, so the window neither
        // changes the request nor loses part of the answer.
        QCOMPARE(shownJson(*window),
                 callCommand(mock.endpoint(), {"search", "--query", "KTRVCustomerBrowser", "--max",
                                               "3", "--ref", "20", "--comparison", "3"}));

        dataquery::Call count;
        count.operation = Operation::getRowCount;
        count.set(p::queryName, "KTRVOrderBrowser");
        formOf(*window)->setCall(count);
        call(*window);
        QCOMPARE(tabsOf(*window)->currentIndex(), 1);  // nothing for the Rows tab
        QVERIFY(infoOf(*window)->text().contains("rowCount: 120"));
        // The search before left three rows; a result without rows has to clear them, or they
        // would seem to belong to the count.
        QCOMPARE(rowsModelOf(*window)->rowCount(), 0);

        dataquery::Call describe;
        describe.operation = Operation::getBrowserQueryInfo;
        describe.set(p::browserName, "KTRVItemBrowser");
        formOf(*window)->setCall(describe);
        call(*window);
        QVERIFY(infoOf(*window)->text().contains("queryName: KTRVItemBrowserQuery"));
        // A confirmed query name is offered from now on.
        auto* names = qobject_cast<QComboBox*>(formOf(*window)->fieldFor(p::queryName));
        // The first name was never typed here: it came in the answer to the call above. The second
        // was called at the start of this test.
        QVERIFY(names->findText("KTRVItemBrowserQuery") >= 0);
        QVERIFY(names->findText("KTRVCustomerBrowser") >= 0);
    }

    void pagingButtonsLandWhereCallDoes_data() {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("ascending") << false;
        QTest::newRow("reverse") << true;
    }
    void pagingButtonsLandWhereCallDoes() {
        QFETCH(bool, reverse);
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        // No operation is set: a call made this way is a first.
        dataquery::Call first;
        first.set(p::queryName, "KTRVItemBrowser");
        first.set(p::maxCount, 7);
        first.set(p::reverse, reverse);
        first.set(p::params, params);
        formOf(*window)->setCall(first);
        call(*window);

        // Says which key of the page on show goes into the command as --ref. First and last start
        // from an end of the data and need none.
        enum class Ref { none, firstKey, lastKey };
        struct Step {
            const char* button;
            const char* operation;
            Ref ref;
        };
        // The path goes forward twice, back once, to the end, back from there and to the
        // beginning, so next and previous are each tried from more than one page. In the ascending
        // run the opening page is 1 to 7 and the first step asks for next after 7; in the reverse
        // run it is 300 to 294 and asks after 294.
        const Step steps[] = {
            {"pageNextButton", "next", Ref::lastKey},
            {"pageNextButton", "next", Ref::lastKey},
            {"pagePreviousButton", "previous", Ref::firstKey},
            {"pageLastButton", "last", Ref::none},
            {"pagePreviousButton", "previous", Ref::firstKey},
            {"pageFirstButton", "first", Ref::none},
        };
        for (const Step& step : steps) {
            // Read before the click, because the click replaces the page whose keys the command
            // needs.
            const QStringList keys = rowKeys(*window).split(',');
            QVERIFY(!keys.isEmpty());
            QStringList arguments{step.operation, "--query", "KTRVItemBrowser", "--max", "7"};
            if (reverse) arguments << "--reverse";
            if (step.ref != Ref::none) {
                arguments << "--ref" << (step.ref == Ref::firstKey ? keys.first() : keys.last());
            }
            // The command goes to the same mock with the reference written out, so it tells
            // independently where the button should land.
            const std::string expected = callCommand(mock.endpoint(), arguments);
            click(*window, step.button);
            QCOMPARE(shownJson(*window), expected);
            // The form follows the button: after a step it holds the operation that was really
            // called, ready to be repeated.
            QCOMPARE(QString::fromUtf8(
                         dataquery::operationInfo(formOf(*window)->call().operation).name.data()),
                     QString(step.operation));
            QCOMPARE(rowsModelOf(*window)->rowCount(), 7);
        }
        QCOMPARE(rowKeys(*window), reverse ? QStringLiteral("300,299,298,297,296,295,294")
                                           : QStringLiteral("1,2,3,4,5,6,7"));
        // The opening call and six steps. The commands run in the same process but do not enter
        // the window's history.
        QCOMPARE(historyOf(*window)->history()->rowCount(), 7);
    }

    void faultsErrorsAndUnsuccessfulResultsShowInTheWindow_data() {
        QTest::addColumn<QString>("queryName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("info");
        // The service answers, but its result says that the call did not succeed.
        QTest::newRow("unsuccessful")
            << "NoSuchBrowser" << InProcessMock::password << false << "unsuccessful: "
            << "successful: false";
        // The service refuses the password, so a fault comes back in place of a result.
        QTest::newRow("fault") << "KTRVItemBrowser"
                               << "wrong-Password-1" << false
                               << "fault: The security token could not be authenticated"
                               << "Error: The security token could not be authenticated";
        // Nothing listens at the endpoint, so no answer of any kind comes back.
        QTest::newRow("transport")
            << "KTRVItemBrowser" << InProcessMock::password << true << "error: "
            << "Error: ";
    }
    void faultsErrorsAndUnsuccessfulResultsShowInTheWindow() {
        QFETCH(QString, queryName);
        QFETCH(QString, password);
        QFETCH(bool, unreachable);
        QFETCH(QString, status);
        QFETCH(QString, info);
        InProcessMock mock;
        // The port is picked as one not in use, so the connection is refused at once and the test
        // need not wait for a timeout.
        const std::string endpoint =
            unreachable ? "http://127.0.0.1:" + std::to_string(RawHttpServer::unusedPort()) + "/x"
                        : mock.endpoint();
        auto window = explorer(endpoint, password.toStdString());
        dataquery::Call first;
        first.set(p::queryName, queryName.toStdString());
        formOf(*window)->setCall(first);
        call(*window);
        QVERIFY2(statusLineOf(*window)->text().contains(status),
                 qPrintable(statusLineOf(*window)->text()));
        QVERIFY2(infoOf(*window)->text().contains(info), qPrintable(infoOf(*window)->text()));
        // Tab 1 is the info panel. With no rows to show, the window brings it forward so that the
        // reason is in view.
        QCOMPARE(tabsOf(*window)->currentIndex(), 1);
        QCOMPARE(rowsModelOf(*window)->rowCount(), 0);
        // The window is ready for the next call.
        QVERIFY(window->findChild<QPushButton*>("callButton")->isEnabled());
    }

    // Without --params, `call first` and the explorer's opening call send one request:
    // the same arguments and the same params record (firm 1, period 1).
    void callFirstAndTheOpeningCallSendTheSameRequest() {
        // One scripted answer is given and both callers are expected to be served from it; the
        // server keeps the requests for the comparison below.
        RawHttpServer server({RawHttpServer::ok(testsupport::fixtureBody("first-2rows.http"))});
        const QString passwordFile = folder_.filePath("password");
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(InProcessMock::password);
        file.close();
        // Only the browser is named. Page size, direction and params are left to the command's
        // defaults, which are what this test compares.
        const shelltest::CallRun run = shelltest::callInProcess(
            {"first", "--endpoint", QString::fromStdString(server.url()), "--user",
             InProcessMock::user, "--password-file", passwordFile, "--browser", "KTRVItemBrowser"});
        QCOMPARE(run.exitCode, 0);
        auto window = explorer(server.url());
        call(*window);
        QCOMPARE(rowsModelOf(*window)->rowCount(), 2);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(2));
        // The command had finished before the window was made, so its request is the first of the
        // two.
        const std::string fromCall = bodyOf(requests[0]);
        const std::string fromExplorer = bodyOf(requests[1]);
        const dataquery::Call sent = mock::RequestReader(fromCall).call();
        // The comparison goes from coarse to exact: first the decoded calls, then the params
        // records, at last the bodies themselves. A difference is thus reported by the check that
        // says most about it.
        QVERIFY(sent == mock::RequestReader(fromExplorer).call());
        QCOMPARE(sent.operation, Operation::first);
        QCOMPARE(sent.text(p::queryName), std::string("KTRVItemBrowser"));
        QCOMPARE(sent.number(p::maxCount), 10);
        QCOMPARE(sent.flag(p::reverse), false);
        const auto record = paramsSent(fromCall);
        QVERIFY(record);
        QCOMPARE(record->firm, 1);
        QCOMPARE(record->period, 1);
        const auto explorerRecord = paramsSent(fromExplorer);
        QVERIFY(explorerRecord);
        std::string callJson;
        std::string explorerJson;
        // The records are separate objects behind pointers, so they are compared by what they
        // hold, written out as JSON.
        shell::writeJson(record.get(), [&](std::string_view piece) { callJson.append(piece); });
        shell::writeJson(explorerRecord.get(),
                         [&](std::string_view piece) { explorerJson.append(piece); });
        QCOMPARE(explorerJson, callJson);
        // Byte for byte the same, so nothing in the body may vary between two calls, such as a
        // time or a random value.
        QCOMPARE(fromExplorer, fromCall);
    }

    // The first call meets a peer that reads the request and never answers.
    void cancelEndsACallToASilentPeerWithinOneSecond() {
        // The delay applies to one request only, so the call made at the end of the test gets its
        // answer from the same mock.
        InProcessMock mock(InProcessMock::Faults{{"{match: {times: 1}, delay: 10m}"}});
        auto window = explorer(mock.endpoint());
        window->activateWindow();
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(window->busy());
        // Waits until the request has reached the mock, so the cancel below meets a call that is
        // waiting for its answer and not one still connecting.
        QTRY_COMPARE(mock.matched(1), std::uint64_t(1));
        // A second call cannot start while one runs.
        QVERIFY(!window->findChild<QPushButton*>("callButton")->isEnabled());
        // Goes past the disabled button to the method behind it, which must refuse as well. The
        // short wait gives a second request time to arrive before the count is taken.
        window->callNow();
        QTest::qWait(150);
        QCOMPARE(mock.matched(1), std::uint64_t(1));

        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 1000);
        // The clock started before the key was pressed, so the second covers the handling of
        // Escape too.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
        QVERIFY(statusLineOf(*window)->text().contains("cancelled"));
        // Record 0 is the newest. A cancelled call still enters the history, with an outcome of
        // its own.
        QCOMPARE(historyOf(*window)->history()->record(0)->outcome,
                 shell::CallRecord::Outcome::cancelled);

        call(*window);
        QCOMPARE(rowsModelOf(*window)->rowCount(), 10);
        // The rule goes on counting requests after its one delay is used up, so 2 shows that the
        // second call really reached the mock.
        QCOMPARE(mock.matched(1), std::uint64_t(2));
    }

    void closingTheWindowCancels() {
        // Without a match the delay holds for each request, so this call can end only by being
        // cancelled.
        InProcessMock mock(InProcessMock::Faults{{"{delay: 10m}"}});
        auto window = explorer(mock.endpoint());
        window->callNow();
        QTRY_COMPARE(mock.matched(1), std::uint64_t(1));
        window->close();
        // Closing hides the window but the test still owns the object, so its state can be asked
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 1000);
    }

    void passwordNeverInTheRawTabOrTheSavedFiles() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        // The query name is the password: the request carries it twice, and the mock's
        // errorMessage echoes it back.
        dataquery::Call first;
        // An unknown query name is a value the service repeats in its answer, which takes the
        // password into the response, the status line and the info panel as well.
        first.set(p::queryName, InProcessMock::password);
        formOf(*window)->setCall(first);
        call(*window);
        const QString password = QString::fromUtf8(InProcessMock::password);
        QVERIFY(infoOf(*window)->text().contains("successful: false"));
        const QString request = rawOf(*window)->requestText()->toPlainText();
        const QString response = rawOf(*window)->responseText()->toPlainText();
        // The element's name has to remain: only the value is masked, and an empty text would pass
        // the checks below without showing anything.
        QVERIFY(request.contains("Password"));
        QVERIFY(request.contains("********"));
        QVERIFY(response.contains("errorMessage"));
        for (const QString& text :
             {request, response, statusLineOf(*window)->text(), infoOf(*window)->text()}) {
            QVERIFY2(!text.contains(password), qPrintable(text));
        }
        const QString json = folder_.filePath("result.json");
        const QString csv = folder_.filePath("rows.csv");
        const QString sentFile = folder_.filePath("request.xml");
        const QString receivedFile = folder_.filePath("response.xml");
        // The save functions return an error text, or nothing when the file was written.
        QVERIFY(!window->saveJson(json));
        QVERIFY(!window->saveCsv(csv));
        // The flag chooses the side: false saves the request, true the response.
        QVERIFY(!rawOf(*window)->save(false, sentFile));
        QVERIFY(!rawOf(*window)->save(true, receivedFile));
        for (const QString& path : {json, csv, sentFile, receivedFile, settingsFile()}) {
            const QByteArray text = fileText(path);
            // An empty file would pass the search for the password trivially. Only the CSV may be
            // empty, as the unsuccessful result has no rows.
            QVERIFY2(!text.isEmpty() || path == csv, qPrintable(path));
            QVERIFY2(!text.contains(InProcessMock::password), qPrintable(path));
        }
        QVERIFY(fileText(receivedFile).contains("errorMessage"));
    }

    void callsSavedAsCasesRunGreenAsASuite() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        const QString suite = folder_.filePath(QStringLiteral("saved.yaml"));
        QFile::remove(suite);
        dataquery::Call first;
        first.set(p::queryName, "KTRVCustomerBrowser");
        first.set(p::maxCount, 3);
        formOf(*window)->setCall(first);
        call(*window);
        // The case is made from the record on show, so what the service just answered becomes what
        // the suite expects.
        QCOMPARE(window->saveCase(suite, *window->shownRecord()), std::optional<QString>());
        // A call that fails is worth a case too: its error text and count are recorded as the
        // expected outcome.
        dataquery::Call unknown(dataquery::Operation::getRowCount);
        unknown.set(p::queryName, "NoSuchQuery");
        formOf(*window)->setCall(unknown);
        call(*window);
        QCOMPARE(window->saveCase(suite, *window->shownRecord()), std::optional<QString>());
        // The same call again is a second case under a name of its own.
        QCOMPARE(window->saveCase(suite, *window->shownRecord()), std::optional<QString>());

        QFile file(suite);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is pinned, layout included. The suite takes its name from the file,
        // saved.yaml, and a case from its operation and query; the successful one expects the
        // number of rows and their keys, the others the error and the count. The repeated case
        // gets "(2)", so names stay distinct.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral(
                     "name: \"saved\"\ncases:\n"
                     "  - name: \"first KTRVCustomerBrowser\"\n    call: first\n"
                     "    args: {query: \"KTRVCustomerBrowser\", max: 3, reverse: false}\n"
                     "    expect: {successful: true, rows: 3, keys: [1, 2, 3]}\n"
                     "  - name: \"getRowCount NoSuchQuery\"\n    call: getRowCount\n"
                     "    args: {query: \"NoSuchQuery\"}\n"
                     "    expect: {successful: false, error: \"Unknown query 'NoSuchQuery'\", "
                     "count: 0}\n"
                     "  - name: \"getRowCount NoSuchQuery (2)\"\n    call: getRowCount\n"
                     "    args: {query: \"NoSuchQuery\"}\n"
                     "    expect: {successful: false, error: \"Unknown query 'NoSuchQuery'\", "
                     "count: 0}\n"));
        // The file is remembered for the next time.
        QCOMPARE(shell::readExplorerState(settingsFile()).suiteFile, suite);

        // The run command is given no password option, so it takes the password from the
        // environment. It is removed right after the run so that later tests do not see it.
        qputenv("DATAQUERY_PASSWORD", InProcessMock::password);
        // Takes both the output and the errors of the command, in the order they are written.
        std::FILE* out = std::tmpfile();
        const int exit = shell::runRunCommand(
            {suite, QStringLiteral("--endpoint"), QString::fromStdString(mock.endpoint()),
             QStringLiteral("--user"), QString::fromLatin1(InProcessMock::user)},
            out, out);
        qunsetenv("DATAQUERY_PASSWORD");
        // The position stands at the end after writing and has to go back before reading. The
        // buffer is filled with zeros and one byte is held back, so the text is terminated however
        // much is read.
        std::rewind(out);
        char text[4096] = {};
        std::fread(text, 1, sizeof text - 1, out);
        std::fclose(out);
        // The command must find all three cases fulfilled; its own report becomes the message if
        // it does not.
        QVERIFY2(exit == 0, text);
    }

    void csvAndCopiedRowsReadBackAsTheRows() {
        // Values that break naive writers: quotes, separators, line breaks, non-ASCII.
        InProcessMock mock(R"SQL(
CREATE TABLE odd (id INTEGER PRIMARY KEY, label TEXT, note TEXT);
INSERT INTO odd VALUES
  (1, 'He said "hi"', 'a,b,c'),
  (2, 'line one' || char(13) || char(10) || 'line two', 'tab' || char(9) || 'in'),
  (3, 'Grüße – 東京 😀', '"quoted, and' || char(10) || 'broken"'),
  (4, '', ' padded ');
INSERT INTO dataquery_browsers VALUES ('OddBrowser', 'OddQuery', 'odd',
  'label:String,note:String', '');
)SQL");
        // The script above makes a table and enters it as a browser, so its rows come to the
        // window through the service like the built-in ones.
        auto window = explorer(mock.endpoint());
        dataquery::Call first;
        first.set(p::queryName, "OddBrowser");
        formOf(*window)->setCall(first);
        call(*window);
        const auto* model = rowsModelOf(*window);
        QCOMPARE(model->rowCount(), 4);
        // The expected records start with the header, so the row with key 2 is rows[2].
        std::vector<std::vector<std::string>> rows{{"primaryKey", "label", "note"}};
        std::string scratch;
        for (int r = 0; r < model->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < model->columnCount(); ++c) {
                // Each cell becomes a string of its own before the scratch buffer is used for the
                // next.
                row.emplace_back(model->cellText(r, c, scratch));
            }
            rows.push_back(row);
        }
        // Confirms that the difficult values reached the model unharmed. Otherwise a file with the
        // same damage would still compare equal.
        QCOMPARE(rows[2][1], std::string("line one\r\nline two"));
        QCOMPARE(rows[3][1], std::string("Grüße – 東京 😀"));

        const QString csv = folder_.filePath("odd.csv");
        QVERIFY(!window->saveCsv(csv));
        const QByteArray text = fileText(csv);
        QVERIFY(text.endsWith("\r\n"));
        // Reading the file back must give the same values with their line breaks and quotes, which
        // tests the quoting without fixing its exact form.
        QCOMPARE(shelltest::readDelimited(text.toStdString(), ','), rows);

        rowsViewOf(*window)->selectAll();
        window->copySelectedRows();
        const std::string copied = QApplication::clipboard()->text().toStdString();
        // The clipboard gets the rows without the header, so the comparison starts behind it.
        QCOMPARE(shelltest::readDelimited(copied, '\t'),
                 std::vector<std::vector<std::string>>(rows.begin() + 1, rows.end()));

        // Sorted and filtered, the file holds what the table shows.
        rowsViewOf(*window)->sortByColumn(1, Qt::DescendingOrder);
        // Only the second row holds "line", so the file should have two records: the header, which
        // filtering does not touch, and that row.
        rowsProxyOf(*window)->setFilterFixedString("line");
        QVERIFY(!window->saveCsv(csv));
        const auto shown = shelltest::readDelimited(fileText(csv).toStdString(), ',');
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[1], rows[2]);
    }

    // The answer comes at 20000 bytes a second: over a second for the first page.
    void eventLoopRunsDuringASlowCall() {
        InProcessMock mock(InProcessMock::Faults{{"{match: {operation: first}, drip: 20000}"}});
        auto window = explorer(mock.endpoint());
        // Counted by a timer on the window's own thread: it can fire only while the event loop
        // runs, so the ticks show that the call does not block it.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        window->callNow();
        // callNow has returned and the call is still under way, so it only starts the work.
        QVERIFY(window->busy());
        // Five ticks take about a quarter of a second, well within the slow answer. The window
        // must still be busy after them, or the ticks might have come after the call.
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(window->busy());
        auto* progress = window->findChild<QWidget*>("callProgress");
        QVERIFY(progress && progress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 20000);
        QCOMPARE(rowsModelOf(*window)->rowCount(), 10);
    }

    void historyShowsAnEarlierResultAgain() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        call(*window);
        dataquery::Call last;
        last.operation = Operation::last;
        last.set(p::queryName, "KTRVCustomerBrowser");
        last.set(p::maxCount, 3);
        // A second, different call gives the history two entries that can be told apart by
        // operation, keys and number of rows.
        formOf(*window)->setCall(last);
        call(*window);
        QCOMPARE(rowKeys(*window), QStringLiteral("38,39,40"));
        QCOMPARE(historyOf(*window)->history()->rowCount(), 2);
        QCOMPARE(historyOf(*window)
                     ->history()
                     ->index(0, shell::CallHistory::operation)
                     .data()
                     .toString(),
                 QStringLiteral("last"));
        QCOMPARE(
            historyOf(*window)->history()->index(1, shell::CallHistory::outcome).data().toString(),
            QStringLiteral("10 rows"));
        // Tab 3 is the history. Selecting row 1, the older call, puts its rows back into the table
        // without a new call.
        tabsOf(*window)->setCurrentIndex(3);
        historyOf(*window)->view()->selectRow(1);
        QCOMPARE(rowKeys(*window), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
        // A finished call brings the rows or the info forward; selecting in the history must not,
        // or the user would be thrown out of the list while moving through it.
        QCOMPARE(tabsOf(*window)->currentIndex(), 3);
        // The raw messages change along with the rows, so the tabs all speak of the same call.
        QVERIFY(rawOf(*window)->responseText()->toPlainText().contains("firstResponse"));
        // Takes the selected record's call back into the form, replacing the last that was entered
        // there.
        QTest::mouseClick(window->findChild<QPushButton*>("reuseButton"), Qt::LeftButton);
        QCOMPARE(formOf(*window)->call().operation, Operation::first);
    }

    void lastArgumentsAreRememberedWithoutThePassword() {
        InProcessMock mock;
        {
            auto window = explorer(mock.endpoint());
            dataquery::Call previous;
            previous.operation = Operation::previous;
            previous.set(p::queryName, "KTRVOrderBrowser");
            previous.set(p::maxCount, 4);
            previous.set(p::reverse, true);
            previous.set(p::refPrimaryKey, 50);
            previous.set(p::params, "{\"firm\": 3}");
            formOf(*window)->setCall(previous);
            call(*window);
            // The password typed into a field by mistake: that field is not remembered.
            previous.set(p::browserName,
                         std::string("KTRVOrderBrowser ") + InProcessMock::password);
            // The browser name now has the password inside a longer text, so a comparison of the
            // whole value would not notice it.
            formOf(*window)->setCall(previous);
            call(*window);
        }
        // The window is gone at the end of the block above, so what is read here is all that
        // remains of it.
        const QByteArray stored = fileText(settingsFile());
        QVERIFY(stored.contains("[Explorer]"));
        QVERIFY(!stored.contains(InProcessMock::password));
        auto window = explorer(mock.endpoint());
        const dataquery::Call opening = formOf(*window)->call();
        // Operation and query name come from the settings again, not from the last call, which was
        // previous on another browser. Page size, direction, reference and params are the
        // remembered ones.
        QCOMPARE(opening.operation, Operation::first);
        QCOMPARE(opening.text(p::queryName), std::string("KTRVItemBrowser"));
        QCOMPARE(opening.number(p::maxCount), 4);
        QCOMPARE(opening.flag(p::reverse), true);
        QCOMPARE(opening.number(p::refPrimaryKey), 50);
        QCOMPARE(opening.text(p::params), std::string("{\"firm\": 3}"));
        auto* names = qobject_cast<QComboBox*>(formOf(*window)->fieldFor(p::queryName));
        // The browser called earlier is not opened again but is still offered in the list.
        QVERIFY(names->findText("KTRVOrderBrowser") >= 0);
    }

    // However short the password, a field that holds it is not remembered.
    void shortPasswordTypedIntoAFieldIsNotStored() {
        for (const std::string password : {"q", "Zq7"}) {
            // The call itself need not succeed; only what is stored after it matters here.
            auto window = explorer("http://127.0.0.1:1/x", password);
            dataquery::Call call;
            call.operation = Operation::first;
            // The password is joined to other letters on both sides, so it is no word of its own.
            call.set(p::browserName, "Browser" + password + "Name");
            formOf(*window)->setCall(call);
            window->callNow();
            QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 20000);
            QSettings stored(settingsFile(), QSettings::IniFormat);
            // A key that is missing and one with an empty value both read as an empty string, and
            // either is accepted.
            QCOMPARE(stored.value("Explorer/browserName").toString(), QString());
        }
    }

    void invalidParamsStopTheCallAndSayWhy() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        // The text is well-formed JSON with a value of the wrong type, so the editor has to know
        // the fields of the record and not just the syntax.
        formOf(*window)->paramsEditor()->setText("{\"firm\": \"one\"}");
        QVERIFY(!window->findChild<QPushButton*>("callButton")->isEnabled());
        QVERIFY(
            formOf(*window)->paramsEditor()->message().contains("params.firm must be an integer"));
        // The disabled button alone is not enough, since Ctrl+Return and other callers do not go
        // through it; the call itself must refuse too.
        window->callNow();
        QVERIFY(!window->busy());
        formOf(*window)->paramsEditor()->setText("{\"firm\": 1}");
        // Correcting the text is enough to enable the button again.
        QVERIFY(window->findChild<QPushButton*>("callButton")->isEnabled());
    }

    void largeResponseShowsItsBeginningAndSavesWhole() {
        const std::string body = testsupport::generateFirstResponse(3000, 10);
        RawHttpServer server({RawHttpServer::ok(body)});
        auto window = explorer(server.url());
        call(*window);
        // The limit concerns only the text in the Raw tab: the table has all 3000 rows.
        QCOMPARE(rowsModelOf(*window)->rowCount(), 3000);
        const QString shown = rawOf(*window)->responseText()->toPlainText();
        QVERIFY(shown.size() < 1024 * 1024);
        QVERIFY(shown.contains("firstResponse"));
        // The note beside the text says that this is not the whole message.
        QVERIFY(window->findChild<QLabel*>("rawResponseNote")->text().contains("beginning"));
        const QString path = folder_.filePath("whole.xml");
        QVERIFY(!rawOf(*window)->save(true, path));
        const QByteArray saved = fileText(path);
        QVERIFY(saved.startsWith("HTTP/1.1 200 OK"));
        // The last 200 bytes show that the end of the body was saved and not only the part on
        // view.
        QVERIFY(saved.endsWith(QByteArray::fromStdString(body.substr(body.size() - 200))));
        // The first blank line ends the head. Taking away what stands before it and its two line
        // feeds must leave exactly the length of the body, so nothing is missing in the middle
        // either.
        QCOMPARE(qsizetype(saved.size() - saved.indexOf("\n\n") - 2), qsizetype(body.size()));
    }

    // The Raw tab's look is remembered with the explorer's arguments; switching it on the
    // shown beginning of a large body keeps the window responsive.
    void rawLookIsRememberedAndQuickOnALargeBody() {
        const std::string body = testsupport::generateFirstResponse(3000, 10);
        RawHttpServer server({RawHttpServer::ok(body)});
        // Finds both boxes of whichever window is given, as the test looks at two windows in turn.
        // Either pointer is null if the box is not there.
        const auto boxes = [](const ExplorerWindow& window) {
            return std::pair{window.findChild<QCheckBox*>("rawIndentBox"),
                             window.findChild<QCheckBox*>("rawWrapBox")};
        };
        {
            auto window = explorer(server.url());
            call(*window);
            // The boxes have to be visible to be clicked, and the text has to be on view for its
            // layout to count in the time taken.
            tabsOf(*window)->setCurrentWidget(rawOf(*window));
            const auto [indent, wrap] = boxes(*window);
            QVERIFY(indent && wrap && indent->isChecked() && !wrap->isChecked());
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(indent, Qt::LeftButton);
            QTest::mouseClick(wrap, Qt::LeftButton);
            QApplication::processEvents();  // laid out and painted
            qInfo("switching both looks of a %lld-character beginning took %lld ms",
                  qlonglong(rawOf(*window)->responseText()->toPlainText().size()),
                  qlonglong(timer.elapsed()));
            // The bound is generous, as the time also depends on the machine; it catches a switch
            // that lays the text out many times over.
            QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
            const QString shown = rawOf(*window)->responseText()->toPlainText();
            QVERIFY(shown.contains("firstResponse"));
            // Indented XML has a line break and blanks before its inner tags, so their absence
            // shows that the text was really exchanged.
            QVERIFY(!shown.contains("\n  <"));
            // Closed and destroyed before the next window opens, so the second one can know the
            // look only from the settings file.
            window->close();
        }
        auto again = explorer(server.url());
        const auto [indent, wrap] = boxes(*again);
        // Both boxes stand opposite to their defaults, so a window that had read nothing would
        // fail here.
        QVERIFY(!indent->isChecked() && wrap->isChecked());
        QCOMPARE(rawOf(*again)->look().indented, false);
        QCOMPARE(rawOf(*again)->responseText()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Back as the other tests expect it.
        tabsOf(*again)->setCurrentWidget(rawOf(*again));
        QTest::mouseClick(indent, Qt::LeftButton);
        QTest::mouseClick(wrap, Qt::LeftButton);
        // Read while the window is still open: the look is stored when a box is clicked, not when
        // the window closes.
        QVERIFY(shell::readExplorerState(settingsFile()).rawLook.indented);
        QVERIFY(!shell::readExplorerState(settingsFile()).rawLook.wrapped);
    }

    void everyControlIsLabelledAndTabFollowsTheForm() {
        InProcessMock mock;
        auto window = explorer(mock.endpoint());
        call(*window);  // everything enabled that can be
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Only controls that the Tab key can reach are asked for a name, and those out of
            // sight are left out.
            if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
            // The editors inside spin and combo boxes are parts of a labelled control.
            if (qobject_cast<QTabBar*>(widget) != nullptr ||
                qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr ||
                qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) {
                continue;
            }
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            // A control counts as labelled when it has an accessible name, is a button with a
            // text, or is the buddy of a label.
            const bool named = !widget->accessibleName().isEmpty() ||
                               (button != nullptr && !button->text().isEmpty());
            bool buddied = false;
            for (QLabel* label : window->findChildren<QLabel*>())
                buddied |= label->buddy() == widget;
            // The message gives the object name and the class, since a control without a label is
            // otherwise hard to find.
            QVERIFY2(named || buddied,
                     qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
        }
        // Keyboard focus exists only in the active window; before that focusWidget() may be null.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        formOf(*window)->operationChooser()->setFocus();
        QStringList order;
        for (int i = 0; i < 8; ++i) {
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at);
            // The name is noted before Tab is pressed, so the list starts with the operation
            // chooser itself.
            order << at->objectName();
            QTest::keyClick(at, Qt::Key_Tab);
        }
        // The form shows the fields of first, so only those appear, from the top down, and then
        // the buttons. A field added to that operation or a button placed elsewhere changes this
        // list.
        QCOMPARE(order, (QStringList{"operationChooser", "queryNameField", "paramsEdit",
                                     "maxCountField", "reverseField", "callButton",
                                     "pageFirstButton", "pagePreviousButton"}));
        // Ctrl+Return calls from any field, the JSON editor too.
        formOf(*window)->paramsEditor()->editor()->setFocus();
        // Return alone means a new line in an editor, so with Ctrl the key has to get past the
        // editor to the window.
        QTest::keyClick(formOf(*window)->paramsEditor()->editor(), Qt::Key_Return,
                        Qt::ControlModifier);
        QVERIFY(window->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 20000);
        // The opening call and this one, so the key started exactly one call.
        QCOMPARE(historyOf(*window)->history()->rowCount(), 2);
    }
};

int main(int argc, char** argv) {
    // The windows, the mock and the commands all run in this process and share its registries, so
    // the types are registered once, before any of them exists.
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    QApplication application(argc, argv);
    ExplorerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "explorer_window_test.moc"
