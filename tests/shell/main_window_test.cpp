// The main window, its button and the service test action against a loopback server.
#include <QtTest>

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "dataquery/registrations.h"
#include "modal_handler.h"
#include "recording_presenter.h"
#include "shell/desktop/application.h"
#include "shell/explorer/explorer_window.h"
#include "shell/runner/suite_runner_window.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_dialog.h"
#include "soap/errors.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::asTestAnswer;
using shelltest::fixtureAnswer;
using shelltest::RecordingPresenter;
using shelltest::TestServer;
using testsupport::RawHttpServer;

using shelltest::ModalHandler;

namespace {
const QString passwordText = QStringLiteral("pw-Q7x!zz");

// The cast is unchecked: it relies on main() having built a shell::Application as the one
// application object before a test runs.
shell::Application& app() {
    return *static_cast<shell::Application*>(QCoreApplication::instance());
}

// The values fill the settings in order: endpoint, user name, password, browser name. The user
// name and password must stay the ones clickRunsTestThenFirst passes to testActionRequestProblem,
// which checks the recorded requests against them.
shell::ServiceTestSettings settingsFor(const TestServer& server) {
    return {server.endpoint(), "admin", passwordText.toStdString(), "KTRVItemBrowser"};
}

// An event handler that fails the way an action can.
class ThrowingObject : public QObject {
public:
    // The callable runs inside event(), so what it throws leaves through Qt's event delivery, as
    // an error from a real handler would.
    explicit ThrowingObject(std::function<void()> raise) : raise_(std::move(raise)) {}
    bool event(QEvent* event) override {
        // Only QEvent::User raises. Other events that reach the object get the normal QObject
        // treatment.
        if (event->type() == QEvent::User) raise_();
        return QObject::event(event);
    }

private:
    std::function<void()> raise_;
};

}  // namespace

// QtTest calls the private slots in turn; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The tests share one recorder: the window under test
// gets it as its presenter, and so does the application, so messages from either path land in a
// single list as "info: ..." or "error: ..." in the order they were shown.
class MainWindowTest : public QObject {
    Q_OBJECT
    RecordingPresenter recorder_;

    // Clicks the button and returns once the action has ended, so callers can check messages and
    // requests straight away. A failed check returns from this helper only: the calling test goes
    // on, though it already counts as failed.
    void press(shell::MainWindow& window) {
        // Through the event dispatch, so escaping errors meet the default handling.
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        // The action runs on a worker; its end is the button coming back.
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QVERIFY(!window.testRunning());
    }

private Q_SLOTS:
    // Runs before each test function and before each data row, so no message carries over from one
    // to the next.
    void init() {
        recorder_.shown.clear();
        // The application needs the recorder too: errors that escape an event handler are reported
        // by its default handling, not by a window.
        app().setPresenter(&recorder_);
    }
    // Runs after failed tests as well. A null presenter brings back the real message boxes, so the
    // application does not keep a pointer to the recorder between tests.
    void cleanup() { app().setPresenter(nullptr); }

    void windowShowsTheStoredLayout() {
        shell::MainWindow window({}, recorder_);
        window.show();
        // Geometry is read only after the window is on screen, when the menu bar and the client
        // area have been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(window.objectName(), QStringLiteral("mainWindow"));
        QCOMPARE(window.clientArea()->size(), QSize(643, 304));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a menu bar at y 0
        // that is 22 high has bottom 21, and the client area has to start at 22.
        QCOMPARE(window.clientArea()->y(), window.menuBar()->geometry().bottom() + 1);
        QVERIFY(window.menuBar()->height() > 0);
        QPushButton* button = window.findChild<QPushButton*>("testButton");
        QVERIFY(button);
        QCOMPARE(button, window.testButton());
        QCOMPARE(button->parentWidget(), window.clientArea());
        // A child's geometry counts from its parent, so (72, 24) is measured from the client area
        // and not from the window's corner. The parent check just before gives these numbers their
        // meaning.
        QCOMPARE(button->geometry(), QRect(72, 24, 169, 25));
        QCOMPARE(button->text(), QStringLiteral("Test DataQueryService"));
        QCOMPARE(button->font().pixelSize(), 11);
        // The expected family depends on the machine: Tahoma where it is installed, otherwise the
        // system's general font.
        const bool tahoma = QFontDatabase::families().contains("Tahoma");
        QCOMPARE(button->font().family(),
                 tahoma ? QStringLiteral("Tahoma")
                        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        QVERIFY(window.minimumSize() != window.maximumSize());  // sizeable
    }

    void menuBarOffersSettingsQuitAndAbout() {
        shell::MainWindow window({}, recorder_);
        QStringList entries;
        for (QAction* menu : window.menuBar()->actions()) {
            entries << menu->text();
            // Each entry of the menu bar has to own a menu, since menu->menu() is used without a
            // null check here and in the tests below.
            for (QAction* item : menu->menu()->actions()) {
                // The two leading spaces mark an item, so the flat list also proves which menu an
                // item sits in and in what order. Separators are left out and may move without
                // breaking the test.
                if (!item->isSeparator()) entries << "  " + item->text();
            }
        }
        QCOMPARE(entries,
                 (QStringList{"&File", "  &Settings...", "  &Quit", "&Tools",
                              "  Query &Explorer...", "  Run &Suites...", "&Help", "  &About"}));
    }

    void toolsMenuOpensTheSuiteRunnerAndQuitClosesIt() {
        shell::MainWindow window({"http://h:1/p", "admin", "pw", "SomeBrowser"}, recorder_);
        window.show();
        QAction* open = nullptr;
        QAction* quit = nullptr;
        for (QAction* menu : window.menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                // Items are found by their full text, with the ampersand of the access key; a
                // changed label leaves the pointer null and stops the test at the check after the
                // loops.
                if (item->text() == "Run &Suites...") open = item;
                if (item->text() == "&Quit") quit = item;
            }
        }
        QVERIFY(open && quit);
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        open->trigger();
        QVERIFY(window.suiteRunner() != nullptr);
        QVERIFY(window.suiteRunner()->isVisible());
        QCOMPARE(window.suiteRunner()->windowTitle(), QStringLiteral("Run Suites"));
        quit->trigger();
        // Quit closes the runner but does not delete it: the window still hands out the object, so
        // its visibility can be asked.
        QVERIFY(!window.suiteRunner()->isVisible());
        QVERIFY(!window.isVisible());
    }

    void toolsMenuOpensTheExplorerWithTheWindowsSettings() {
        shell::MainWindow window({"http://h:1/p", "admin", "pw", "SomeBrowser"}, recorder_);
        // The explorer does not exist until it is first opened.
        QVERIFY(window.explorer() == nullptr);
        QAction* open = nullptr;
        for (QAction* menu : window.menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == "Query &Explorer...") open = item;
            }
        }
        QVERIFY(open);
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        open->trigger();
        QVERIFY(window.explorer() != nullptr);
        QVERIFY(window.explorer()->isVisible());
        QCOMPARE(window.explorer()->settings().service.endpointUrl, std::string("http://h:1/p"));
        QCOMPARE(window.explorer()->settings().service.password, std::string("pw"));
        shell::ExplorerWindow* explorer = window.explorer();
        explorer->close();
        // Closing only hides the explorer. The second trigger must show the same object, so the
        // pointer taken before the close is still valid and is compared with the new one.
        open->trigger();  // the same window again, with its history
        QCOMPARE(window.explorer(), explorer);
        QVERIFY(explorer->isVisible());
        explorer->close();
    }

    // Quit ends the program with the explorer open: no window is left, its call cancelled.
    void quitClosesTheExplorerToo() {
        // This reply leaves the call without an answer, so the explorer is still busy when Quit
        // comes.
        RawHttpServer server({{{}, false, true}});
        shell::MainWindow window({server.url(), "admin", "pw", "SomeBrowser"}, recorder_);
        window.show();
        QAction* quit = nullptr;
        QAction* open = nullptr;
        for (QAction* menu : window.menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == "&Quit") quit = item;
                if (item->text() == "Query &Explorer...") open = item;
            }
        }
        QVERIFY(quit && open);
        QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        open->trigger();
        window.explorer()->callNow();
        // Quit has to meet a call that is really under way, so the test waits until the request
        // has reached the server.
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
        QVERIFY(window.explorer()->busy());
        quit->trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(!window.explorer()->isVisible());
        // No window is left to keep the program running.
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            // The message on failure is the object name of the window that stayed open.
            QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
        }
        // The call ends on its own time after Quit, so this waits for it. As the server stays
        // silent, an end within one second can only come from the cancelling, not from an answer.
        QTRY_VERIFY_WITH_TIMEOUT(!window.explorer()->busy(), 1000);
    }

    // While the action waits for a slow answer, the window keeps answering: a timer fires,
    // the window moves, the button stays disabled; the boxes come afterwards, in order.
    void windowKeepsAnsweringWhileTheActionWaits() {
        RawHttpServer::Reply slow = RawHttpServer::ok(testsupport::fixtureBody("test.http"));
        // The answer goes out 12 bytes at a time with 80 ms between the pieces. One of 600 bytes
        // would make 50 pieces and take about 4 seconds, far longer than the five timer ticks of
        // 50 ms the test waits for.
        slow.trickleBytes = 12;
        slow.trickleDelayMs = 80;
        // The replies are given in the order of the calls: the slow one meets the test call, the
        // quick one the first call.
        RawHttpServer server(
            {slow, RawHttpServer::ok(testsupport::fixtureBody("first-2rows.http"))});
        shell::MainWindow window({server.url(), "admin", passwordText.toStdString(), "B"},
                                 recorder_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int ticks = 0;
        QTimer timer;
        // The lambda holds ticks by reference. The timer is declared after it and so is destroyed
        // first, which keeps the reference valid.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        // press() would wait for the end of the action, but this test has to look at the window in
        // the middle of it.
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        // If the action ran inside the click, the click would return only after both answers, with
        // the button enabled again, and this check would fail.
        QVERIFY(!window.testButton()->isEnabled());
        // Ticks are counted only while the event loop of the window's thread runs, so five of them
        // show that the waiting action does not block it.
        QTRY_VERIFY(ticks >= 5);
        window.move(window.pos() + QPoint(7, 5));
        QVERIFY(window.testRunning());
        QVERIFY(!window.testButton()->isEnabled());
        // Not even the first message may appear before the test call has its answer.
        QVERIFY(recorder_.shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(recorder_.shown,
                 (QStringList{"info: Done for test method.", "info: Done for first method."}));
    }

    // Closing the window while the action waits on a silent peer ends it at once.
    void destroyingTheWindowEndsARunningAction() {
        RawHttpServer server({{{}, false, true}});
        // Held by pointer so that the test can destroy the window at a chosen moment and time it.
        auto window = std::make_unique<shell::MainWindow>(
            shell::ServiceTestSettings{server.url(), "admin", "pw", "B"}, recorder_);
        window->show();
        QTest::mouseClick(window->testButton(), Qt::LeftButton);
        // Without this wait the window could be destroyed before the worker has sent anything, and
        // the test would not cover a call in progress.
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
        const auto start = std::chrono::steady_clock::now();
        // The time measured is that of the destructor. It has to stop the waiting call itself, for
        // the peer will never end it. The recorder outlives the window, so a late message would
        // still be seen by the check below.
        window.reset();
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
        QVERIFY(recorder_.shown.isEmpty());  // a cancelled action says nothing
    }

    void clickRunsTestThenFirst() {
        TestServer server;
        // This server picks its answer by the name of the operation, not by the order of the
        // requests.
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-2rows.http"));
        shell::MainWindow window(settingsFor(server), recorder_);
        window.show();
        press(window);

        QCOMPARE(recorder_.shown,
                 (QStringList{"info: Done for test method.", "info: Done for first method."}));
        // The helper returns an empty string when the recorded requests are right, otherwise a
        // text that says what is wrong with them.
        const std::string problem = shelltest::testActionRequestProblem(server.requests(), "admin",
                                                                        passwordText.toStdString());
        QVERIFY2(problem.empty(), problem.c_str());
    }

    void realBoxesAreShownAndClosed() {
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-fault.http"));
        // This undoes what init() installed and must come before the window is built, because the
        // window takes app().presenter() in its constructor.
        app().setPresenter(nullptr);  // the real boxes
        shell::MainWindow window(settingsFor(server), app().presenter());
        window.show();

        QStringList seen;
        // The handler is set up before the click, since the boxes open while press() is still
        // waiting. A failed check in the lambda leaves only the lambda.
        ModalHandler closer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            // Each box becomes one line of title, text, icon number and button count. NoIcon is 0,
            // so the first one ends in "Done for test method.|0|1".
            seen << QStringLiteral("%1|%2|%3|%4")
                        .arg(box->windowTitle(), box->text())
                        .arg(box->icon())
                        .arg(box->buttons().size());
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            // The box stays open until a button is pressed, and the second box can only follow
            // when the first is gone.
            box->button(QMessageBox::Ok)->click();
        });
        press(window);
        // The count is waited for, so the test does not depend on whether the button comes back
        // before or after the last box.
        QTRY_COMPARE(seen.size(), 2);

        const QString title = app().title();
        QCOMPARE(title, QStringLiteral("shell_main_window_test"));
        QCOMPARE(
            seen,
            (QStringList{
                QStringLiteral("%1|Done for test method.|%2|1").arg(title).arg(QMessageBox::NoIcon),
                QStringLiteral("%1|DataQueryService: forced fault for the query 'FAULT' "
                               "(operation first)|%2|1")
                    .arg(title)
                    .arg(QMessageBox::Critical)}));
        QVERIFY(window.isEnabled());
    }

    // In the first row the refused test call ends the action, so one request is made. In the
    // second row the test call succeeds and its message stays, and the error of the first call
    // follows it after two requests.
    void faultShowsOnlyTheErrorBox_data() {
        QTest::addColumn<QString>("testFixture");
        QTest::addColumn<QString>("firstFixture");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("requestCount");
        QTest::newRow("test refused") << "test-wrong-password.http" << "first-2rows.http"
                                      << QStringList{"error: WS-Security check failed: wrong user "
                                                     "name or password."}
                                      << 1;
        QTest::newRow("first faults") << "test.http"
                                      << "first-fault.http"
                                      << QStringList{"info: Done for test method.",
                                                     "error: DataQueryService: forced fault for "
                                                     "the query 'FAULT' (operation first)"}
                                      << 2;
    }
    void faultShowsOnlyTheErrorBox() {
        QFETCH(QString, testFixture);
        QFETCH(QString, firstFixture);
        QFETCH(QStringList, shown);
        QFETCH(int, requestCount);
        TestServer server;
        server.answer("test", fixtureAnswer(testFixture.toStdString()));
        // The first call gets an answer even in the row that must not reach it: a wrong extra call
        // would then show up in the messages and in the request count.
        server.answer("first", fixtureAnswer(firstFixture.toStdString()));
        shell::MainWindow window(settingsFor(server), recorder_);
        window.show();
        press(window);
        QCOMPARE(recorder_.shown, shown);
        QCOMPARE(server.requests().size(), std::size_t(requestCount));
    }

    // A nil result and a result element without children must give the same message. Neither is an
    // error, so the action goes on to the first call in all four rows.
    void nilAnswers_data() {
        QTest::addColumn<QString>("testAnswer");
        QTest::addColumn<QString>("firstAnswer");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("first nil")
            << "test.http"
            << "first-nil.http"
            << QStringList{"info: Done for test method.", "info: First method returned nil!"};
        QTest::newRow("first without children")
            << "test.http"
            << "first-empty.http"
            << QStringList{"info: Done for test method.", "info: First method returned nil!"};
        // The prefix marks a fixture that holds an answer to the first operation and has to be
        // turned into an answer to the test operation before use.
        QTest::newRow("test nil, first still called")
            << "as-test:first-nil.http"
            << "first-2rows.http"
            << QStringList{"info: Test method returned nil!", "info: Done for first method."};
        QTest::newRow("both without children")
            << "as-test:first-empty.http"
            << "first-empty.http"
            << QStringList{"info: Test method returned nil!", "info: First method returned nil!"};
    }
    void nilAnswers() {
        QFETCH(QString, testAnswer);
        QFETCH(QString, firstAnswer);
        QFETCH(QStringList, shown);
        TestServer server;
        const QString prefix = QStringLiteral("as-test:");
        // "as-test:" has 8 characters, so mid(8) turns "as-test:first-nil.http" into the file name
        // "first-nil.http", whose content then goes through asTestAnswer.
        server.answer("test",
                      testAnswer.startsWith(prefix)
                          ? asTestAnswer(fixtureAnswer(testAnswer.mid(prefix.size()).toStdString()))
                          : fixtureAnswer(testAnswer.toStdString()));
        server.answer("first", fixtureAnswer(firstAnswer.toStdString()));
        shell::MainWindow window(settingsFor(server), recorder_);
        window.show();
        press(window);
        QCOMPARE(recorder_.shown, shown);
        QCOMPARE(server.requests().size(), std::size_t(2));
    }

    void secondPressStartsAfresh() {
        TestServer server;
        server.answer("test", fixtureAnswer("test-wrong-password.http"));
        server.answer("first", fixtureAnswer("first-2rows.http"));
        shell::MainWindow window(settingsFor(server), recorder_);
        window.show();
        press(window);  // an error first: the button must work again
        // A new answer for the same operation replaces the old one, so the next presses succeed on
        // the same window.
        server.answer("test", fixtureAnswer("test.http"));
        press(window);
        press(window);

        QCOMPARE(recorder_.shown,
                 (QStringList{"error: WS-Security check failed: wrong user name or password.",
                              "info: Done for test method.", "info: Done for first method.",
                              "info: Done for test method.", "info: Done for first method."}));
        const auto requests = server.requests();
        // The failed press made one request and the two good ones made two each: 1 + 2 + 2 = 5.
        // Index 0 is the refused test call, 1 and 3 are the test calls of the good presses, 2 and
        // 4 their first calls.
        QCOMPARE(requests.size(), std::size_t(5));
        QCOMPARE(requests[3].operation, std::string("test"));
        // Both numbers must be 0 again on the last press: nothing from the earlier answers may
        // find its way into a new request.
        QVERIFY(requests[3].body.find(R"(<firm xsi:type="xsd:int">0</firm>)") != std::string::npos);
        QVERIFY(requests[3].body.find(R"(<period xsi:type="xsd:int">0</period>)") !=
                std::string::npos);
        // The bodies can be compared whole only while the security header has nothing that changes
        // per request. With a nonce, each body would differ.
        QCOMPARE(requests[3].body, requests[1].body);
    }

    void invalidEndpointFailsBeforeSending() {
        TestServer server;
        auto settings = settingsFor(server);
        // The window accepts the address when it is built; the scheme is refused only when the
        // action runs, and before anything is sent.
        settings.endpointUrl = "ftp://127.0.0.1/x";
        shell::MainWindow window(settings, recorder_);
        window.show();
        press(window);
        QCOMPARE(recorder_.shown,
                 (QStringList{"error: Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and "
                              "'https' schemes."}));
        QVERIFY(server.requests().empty());
    }

    // The rows pin how an exception becomes a message. A silent abort shows nothing. Otherwise the
    // innermost message is used and a dot is added, even after another mark: "the inner reason?"
    // becomes "the inner reason?.". An empty message gets no dot.
    void escapingExceptionsMeetTheDefaultHandling_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("silent abort") << 0 << QStringList();
        QTest::newRow("plain error") << 1 << QStringList{"error: Connection refused."};
        QTest::newRow("nested error") << 2 << QStringList{"error: the inner reason?."};
        QTest::newRow("empty message") << 3 << QStringList{"error: "};
    }
    void escapingExceptionsMeetTheDefaultHandling() {
        QFETCH(int, kind);
        QFETCH(QStringList, shown);
        ThrowingObject target([kind] {
            switch (kind) {
                case 0:
                    throw soap::SilentAbort();
                case 1:
                    throw soap::HttpTransportError("Connection refused");
                case 2:
                    try {
                        throw std::runtime_error("the inner reason?");
                    } catch (...) {
                        // std::throw_with_nested has to be called inside the catch block, where it
                        // attaches the exception being handled to the new one. The expected text
                        // shows that "outer" is dropped.
                        std::throw_with_nested(std::runtime_error("outer"));
                    }
                default:
                    throw std::runtime_error("");
            }
        });
        QEvent event(QEvent::User);
        // sendEvent delivers the event before it returns, so the message is already recorded at
        // the next line. An exception that the application did not catch would come out here and
        // end the test function.
        QCoreApplication::sendEvent(&target, &event);
        QCOMPARE(recorder_.shown, shown);
    }

    void settingsDialogMasksAndRefusesNonHttpEndpoints() {
        shell::SettingsDialog dialog({"http://h:1/p", "admin", "secret", "B"}, recorder_);
        // Fields are found by object name, which is the name of the setting followed by "Edit".
        auto* endpoint = dialog.findChild<QLineEdit*>("EndpointURLEdit");
        auto* password = dialog.findChild<QLineEdit*>("SecurityPasswordEdit");
        QVERIFY(endpoint && password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        endpoint->setText("ftp://h/p");
        dialog.accept();
        // A new QDialog already has the result Rejected, so this shows that accept() did not go
        // through, and the recorded message shows why.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(recorder_.shown,
                 (QStringList{"error: Invalid url 'ftp://h/p' - only supports 'http' and 'https' "
                              "schemes."}));
        endpoint->setText("https://h:2/q");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.settings().endpointUrl, std::string("https://h:2/q"));
    }

    // Every setting's field is made from the settings table: a list of exactly the values a
    // choice or a flag takes, that takes no other text; a line that takes only digits for a
    // number; a line for any other text, masked for a secret.
    void settingsDialogFieldsTakeOnlyWhatTheSettingTakes() {
        shell::SettingsDialog dialog({"http://h:1/p", "admin", "secret", "B"}, recorder_);
        for (const shell::Setting& setting : shell::settingsTable()) {
            const std::string_view key = setting.description.name;
            // A string_view need not end in a zero byte, so the length is passed along with the
            // pointer.
            const QString name = QString::fromUtf8(key.data(), qsizetype(key.size())) + "Edit";
            auto* list = dialog.findChild<QComboBox*>(name);
            auto* line = dialog.findChild<QLineEdit*>(name);
            // Exactly one of the two lookups may succeed: a setting with no field fails here, and
            // so does one with both kinds.
            QVERIFY2((list == nullptr) != (line == nullptr), qPrintable(name));
            const auto kind = setting.description.kind;
            if (kind == shell::SettingKind::choice || kind == shell::SettingKind::flag) {
                QVERIFY2(list, qPrintable(name));
                QVERIFY2(!list->isEditable(), qPrintable(name));
                QStringList offered;
                for (int i = 0; i < list->count(); ++i) offered << list->itemText(i);
                QStringList allowed;
                for (const std::string_view choice : shell::choicesOf(setting.description)) {
                    allowed << QString::fromUtf8(choice.data(), qsizetype(choice.size()));
                }
                // The order counts as well as the values.
                QCOMPARE(offered, allowed);
                for (const QString& each : offered) {
                    // An empty result from problemWith means that the value is accepted, so the
                    // list can offer nothing that the check would refuse later.
                    QVERIFY2(!setting.problemWith(each.toStdString()), qPrintable(each));
                }
                continue;
            }
            QVERIFY2(line, qPrintable(name));
            QCOMPARE(line->echoMode(),
                     kind == shell::SettingKind::secret ? QLineEdit::Password : QLineEdit::Normal);
            line->clear();
            // The text is typed key by key because a validator filters typed keys, while setText
            // would bypass it. A number field keeps only the digits of "1x2-3 4.5e", which gives
            // "12345"; other lines keep all of it.
            QTest::keyClicks(line, "1x2-3 4.5e");
            if (kind == shell::SettingKind::number) {
                QCOMPARE(line->text(), QStringLiteral("12345"));
                QVERIFY(line->validator());
                // The copy is needed because validate() takes a QString it may change. Invalid is
                // asked for since an Intermediate text could still be typed. The last value has
                // only digits and would fit into 64 bits, yet it is refused too.
                for (QString refused : {"-1", "3.5", "1e3", "12 ", "0x10", "1234567890123456789"}) {
                    int at = 0;
                    QCOMPARE(line->validator()->validate(refused, at), QValidator::Invalid);
                }
            } else {
                QCOMPARE(line->text(), QStringLiteral("1x2-3 4.5e"));
            }
        }
    }

    // The security header's three settings show their values and take new ones, checked as
    // every other source checks them.
    void settingsDialogEditsTheSecurityHeaderSettings() {
        shell::SettingsDialog dialog({"http://h:1/p", "admin", "secret", "B"}, recorder_);
        auto* type = dialog.findChild<QComboBox*>("PasswordTypeEdit");
        auto* nonce = dialog.findChild<QComboBox*>("NonceEdit");
        auto* timestamp = dialog.findChild<QLineEdit*>("TimestampEdit");
        QVERIFY(type && nonce && timestamp);
        // These are the defaults: the constructor was given no values for the three settings.
        QCOMPARE(type->currentText(), QStringLiteral("text"));
        QCOMPARE(nonce->currentText(), QStringLiteral("false"));
        QCOMPARE(timestamp->text(), QStringLiteral("0"));
        // An empty number is refused and not read as 0, and accept() leaves the dialog open for
        // another try.
        timestamp->clear();
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(
            recorder_.shown,
            (QStringList{"error: The setting Timestamp is not a whole number of at least 0."}));
        type->setCurrentText("digest");
        nonce->setCurrentText("true");
        // The field is still empty from the clear() above, so the typed digits are the whole
        // value.
        QTest::keyClicks(timestamp, "300");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.settings().passwordType, std::string("digest"));
        QVERIFY(dialog.settings().nonce);
        QCOMPARE(dialog.settings().timestampSeconds, std::int64_t{300});
    }

    // Spaces around a name or a path are trimmed; a secret is taken as typed.
    void settingsDialogNeverTrimsASecret() {
        shell::SettingsDialog dialog({"http://h:1/p", "admin", " pw ", "B"}, recorder_);
        dialog.findChild<QLineEdit*>("HttpUserEdit")->setText("  bob ");
        dialog.findChild<QLineEdit*>("HttpPasswordEdit")->setText(" Sp ace-7 ");
        dialog.findChild<QLineEdit*>("ProxyPasswordEdit")->setText("trailing ");
        dialog.findChild<QLineEdit*>("ClientKeyPasswordEdit")->setText(" leading");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One dialog edits both groups of settings: connectionSettings() returns the HTTP, proxy
        // and key values, settings() those of the service.
        const shell::ConnectionSettings connection = dialog.connectionSettings();
        QCOMPARE(connection.httpUser, std::string("bob"));
        QCOMPARE(connection.httpPassword, std::string(" Sp ace-7 "));
        QCOMPARE(connection.proxyPassword, std::string("trailing "));
        QCOMPARE(connection.clientKeyPassword, std::string(" leading"));
        // This password came in through the constructor and was not touched, so merely opening and
        // accepting the dialog must not trim it either.
        QCOMPARE(dialog.settings().password, std::string(" pw "));
    }

    void settingsAreSavedWithoutThePassword() {
        QTemporaryDir dir;
        const QString path = dir.filePath("dataquery-client/settings.ini");
        // The folder dataquery-client does not exist in the fresh temporary directory, so saving
        // has to create it. The password starts empty, so the one checked below can only come from
        // the dialog.
        shell::MainWindow window({"http://h:1/p", "admin", "", "B"}, recorder_, path);
        // Set up before editSettings(), which returns only when the dialog has been closed; the
        // handler fills it in and accepts it.
        ModalHandler editor([](QWidget* modal) {
            auto* dialog = qobject_cast<shell::SettingsDialog*>(modal);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("SecurityUserNameEdit")->setText("operator");
            dialog->findChild<QLineEdit*>("SecurityPasswordEdit")->setText("Typed-In-9z");
            dialog->findChild<QLineEdit*>("BrowserNameEdit")->setText("OtherBrowser");
            dialog->accept();
        });
        window.editSettings();
        // The typed password is kept in memory for the next calls even though it is not written to
        // the file.
        QCOMPARE(window.settings().password, std::string("Typed-In-9z"));
        QCOMPARE(window.settings().userName, std::string("operator"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes are searched, so the password would be found under whatever key it was
        // stored.
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("operator"));
        QVERIFY(text.contains("OtherBrowser"));
        QVERIFY(!text.contains("Typed-In-9z"));
        // No key for the password (PasswordType, how it travels, is no secret).
        QVERIFY(!text.contains("SecurityPassword"));
        QVERIFY(text.contains("PasswordType=text"));
    }

    // Both windows read and change one set of settings: an edit over either is the one the
    // other's next call uses, and the explorer's line of who calls where follows it.
    void bothWindowsShareTheSettings() {
        shell::MainWindow window({"http://h:1/p", "admin", "pw", "B"}, recorder_);
        window.openExplorer();
        shell::ExplorerWindow* explorer = window.explorer();
        QVERIFY(explorer);
        auto* endpointLine = explorer->findChild<QLabel*>("endpointLine");
        QVERIFY(endpointLine);
        ModalHandler editor([](QWidget* modal) {
            auto* dialog = qobject_cast<shell::SettingsDialog*>(modal);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("SecurityUserNameEdit")->setText("over-explorer");
            dialog->findChild<QLineEdit*>("TimeoutEdit")->setText("7");
            dialog->accept();
        });
        // The checks that follow rely on the dialog having been opened, filled in and closed by
        // the time the signal returns.
        Q_EMIT explorer->settingsRequested();  // File > Settings... of the explorer
        QCOMPARE(window.settings().userName, std::string("over-explorer"));
        QCOMPARE(window.connectionSettings().timeout, std::int64_t{7});
        QCOMPARE(explorer->settings().service.userName, std::string("over-explorer"));
        QVERIFY2(endpointLine->text().contains("over-explorer"), qPrintable(endpointLine->text()));

        shell::ConnectionSettings connection;
        connection.maxCells = 5;
        // Only the connection group is replaced here. The user name from the earlier edit belongs
        // to the service group and must survive, as the check after next shows.
        window.setConnectionSettings(connection);
        QCOMPARE(explorer->settings().connection.maxCells, std::int64_t{5});
        QCOMPARE(explorer->settings().service.userName, std::string("over-explorer"));
        explorer->close();
    }
};

// The tests need their own main() because app() casts the running application to
// shell::Application. The service and security types are registered first, before a window can
// make a call. The test object is declared after the application, so it and its recorder are
// destroyed while the application still exists.
int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    shell::Application application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
