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
#include "recording_presenter.h"
#include "shell/desktop/application.h"
#include "shell/window/main_window.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"
#include "wsse/registration.h"

using testsupport::RawHttpServer;

namespace {

const char* const timeLimitMessage = "Call took longer than maxTime (";

// The head at once, then a byte every 200 ms: never stalled, never done.
RawHttpServer::Reply drip() {
    RawHttpServer::Reply reply = RawHttpServer::ok(std::string(4000, ' ') + "<never/>");
    reply.trickleBytes = 4008;
    reply.trickleDelayMs = 200;
    return reply;
}

// The captured answer to `test`, after a silent second.
RawHttpServer::Reply slowTestAnswer() {
    RawHttpServer::Reply reply =
        RawHttpServer::ok(testsupport::fixtureBody("test.http"), "text/xml; charset=utf-8");
    reply.delayMs = 1000;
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
        qputenv("DATAQUERY_PASSWORD", "Limit-Secret-1");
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
        RawHttpServer server({drip()});
        const QString url = QString::fromStdString(server.url());
        QElapsedTimer clock;
        clock.start();
        const shelltest::CallRun run = shelltest::callInProcess(
            QStringList{"test", viaDescription ? "--wsdl" : "--endpoint", url} + options);
        const qint64 took = clock.elapsed();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(contains(run.err, std::string(timeLimitMessage) + "2 s) - URL:" + server.url()),
                 run.err.c_str());
        QVERIFY2(contains(run.err, "--max-time S (or DATAQUERY_MAX_TIME)"), run.err.c_str());
        QVERIFY2(took >= 2000 && took < 4000, QByteArray::number(took).constData());
    }

    void slowAnswerWithinTheLimitSucceeds() {
        RawHttpServer server({slowTestAnswer()});
        const shelltest::CallRun run = shelltest::callInProcess(
            {"test", "--endpoint", QString::fromStdString(server.url()), "--max-time", "5"});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
    }

    // The check as a script runs it: its own process, ended by the limit.
    void checkEndsWhenTheTimeRunsOut() {
        RawHttpServer server({drip()});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        QElapsedTimer clock;
        clock.start();
        const shelltest::ClientRun run = shelltest::runClient(
            {"--check", "--endpoint", QString::fromStdString(server.url()), "--max-time", "2"},
            env);
        const qint64 took = clock.elapsed();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(timeLimitMessage), qPrintable(run.err));
        QVERIFY2(took < 5000, QByteArray::number(took).constData());
    }

    // The window shows the error box and is ready for the next press.
    void windowShowsTheErrorAndIsReadyAgain() {
        RawHttpServer server({drip()});
        shelltest::RecordingPresenter recorder;
        app().setPresenter(&recorder);
        shell::MainWindow window({server.url(), "admin", "Limit-Secret-1", "KTRVItemBrowser"},
                                 recorder);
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
