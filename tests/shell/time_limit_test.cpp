// A peer that never finishes its answer: the time limit of a call ends `call`, `--check`
// and the window's test action, whatever the peer keeps sending, and a slow answer within
// the limit still gets through.
#include <QtTest>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include "call_in_process.h"
#include "client_process.h"
#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "recording_presenter.h"
#include "shell/desktop/application.h"
#include "shell/window/main_window.h"
#include "support/raw_http_server.h"
#include "wsse/registration.h"

using testsupport::RawHttpServer;

namespace {

const char* const timeLimitMessage = "Call took longer than maxTime (";

const char* const password = "Limit-Secret-1";

// The mock service that sends the head of every answer at once, then its body at 5 bytes a
// second: never stalled, never done within a limit.
shelltest::InProcessMock::Faults drip() {
    return {{"{drip: 5}"}};
}

// A peer that sends the whole description at once, then a byte every 200 ms of its every
// other answer: the mock answers GET ?wsdl without its fault rules, so the description's
// own fetch is dripped by a server of the test's.
RawHttpServer::Reply dripDescription() {
    RawHttpServer::Reply reply = RawHttpServer::ok(std::string(4000, ' ') + "<never/>");
    reply.trickleBytes = 4008;
    reply.trickleDelayMs = 200;
    return reply;
}

shell::Application& app() {
    return *static_cast<shell::Application*>(QCoreApplication::instance());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

class TimeLimitTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        qputenv("DATAQUERY_PASSWORD", password);
    }
    void cleanup() { qunsetenv("DATAQUERY_MAX_TIME"); }

    // From the option and, in its place, from the setting's variable: the call ends soon
    // after the limit with the message and the option's name, exit 1. The service
    // description's fetch has the same limit.
    void callEndsWhenTheTimeRunsOut_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("viaDescription");
        QTest::newRow("option") << QStringList{"--max-time", "2"} << QByteArray() << false;
        QTest::newRow("variable over the default") << QStringList{} << QByteArray("2") << false;
        QTest::newRow("option over the variable")
            << QStringList{"--max-time", "2"} << QByteArray("0") << false;
        QTest::newRow("description") << QStringList{"--max-time", "2"} << QByteArray() << true;
    }
    void callEndsWhenTheTimeRunsOut() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, variable);
        QFETCH(bool, viaDescription);
        if (!variable.isEmpty()) qputenv("DATAQUERY_MAX_TIME", variable);
        const shelltest::InProcessMock mock(drip(), password);
        const RawHttpServer description({dripDescription()});
        const std::string endpoint = viaDescription ? description.url() : mock.endpoint();
        const QString url = QString::fromStdString(endpoint);
        QElapsedTimer clock;
        clock.start();
        const shelltest::CallRun run = shelltest::callInProcess(
            QStringList{"test", viaDescription ? "--wsdl" : "--endpoint", url} + options);
        const qint64 took = clock.elapsed();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(contains(run.err, std::string(timeLimitMessage) + "2 s) - URL:" + endpoint),
                 run.err.c_str());
        QVERIFY2(contains(run.err, "--max-time S (or DATAQUERY_MAX_TIME)"), run.err.c_str());
        QVERIFY2(took >= 2000 && took < 4000, QByteArray::number(took).constData());
    }

    // The answer to `test` after a silent second.
    void slowAnswerWithinTheLimitSucceeds() {
        const shelltest::InProcessMock mock(
            shelltest::InProcessMock::Faults{{"{match: {operation: test}, delay: 1s}"}}, password);
        const shelltest::CallRun run = shelltest::callInProcess(
            {"test", "--endpoint", QString::fromStdString(mock.endpoint()), "--max-time", "5"});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
    }

    // The check as a script runs it: its own process, ended by the limit.
    void checkEndsWhenTheTimeRunsOut() {
        const shelltest::InProcessMock mock(drip(), password);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        QElapsedTimer clock;
        clock.start();
        const shelltest::ClientRun run = shelltest::runClient(
            {"--check", "--endpoint", QString::fromStdString(mock.endpoint()), "--max-time", "2"},
            env);
        const qint64 took = clock.elapsed();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(timeLimitMessage), qPrintable(run.err));
        QVERIFY2(took < 5000, QByteArray::number(took).constData());
    }

    // The window shows the error box and is ready for the next press.
    void windowShowsTheErrorAndIsReadyAgain() {
        const shelltest::InProcessMock mock(drip(), password);
        shelltest::RecordingPresenter recorder;
        app().setPresenter(&recorder);
        shell::MainWindow window({mock.endpoint(), "admin", password, "KTRVItemBrowser"}, recorder);
        shell::ConnectionSettings connection = window.connectionSettings();
        connection.maxTime = 1;
        window.setConnectionSettings(connection);
        window.show();
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.shown.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 5000);
        QVERIFY2(recorder.shown.front().startsWith(QStringLiteral("error: ") + timeLimitMessage),
                 qPrintable(recorder.shown.join('\n')));
        app().setPresenter(nullptr);
    }
};

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    shell::Application application(argc, argv);
    TimeLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "time_limit_test.moc"
