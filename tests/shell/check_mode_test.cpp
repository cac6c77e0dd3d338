// `dataquery-client --check` end to end, as a separate process against a loopback server.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client_process.h"
#include "test_action_check.h"

using shelltest::fixtureAnswer;
using shelltest::TestServer;

namespace {
// Handed to the client as its password. run() looks for this text in both output streams and in
// the settings file, so it must not turn up by chance in a message the client may rightly print.
const QString secret = QStringLiteral("Zq9-never-Shown-7");

using Run = shelltest::ClientRun;
}  // namespace

// The tests share only configHome_, whose settings file initTestCase writes once; servers, pipes
// and password files are made anew in the test that needs them. No test passes a user name, so the
// client has it from that settings file alone. Every start of the client goes through run(), which
// keeps the caller's own session out and adds the password checks to each test.
class CheckModeTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;

    // Must match the place the client derives from XDG_CONFIG_HOME, which run() points at the same
    // directory. With a different path the stored user and browser would not be found, and the
    // stored-password check in run() would find no file and so pass without checking.
    QString settingsFile() const { return configHome_.filePath("dataquery-client/settings.ini"); }

    // Starts the client with a cleaned environment plus the NAME=value entries of the test, waits
    // for it, then looks for the password in what it left behind. QVERIFY cannot be used in a
    // function that returns a value, so a leak is reported by replacing the exit code with -2 or
    // -3, which no test expects.
    Run run(const QStringList& arguments, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Values from the session that starts the tests would otherwise decide the outcome: a
        // desktop's DISPLAY would let the window open in noDisplayExitsWithTwo, and a
        // DATAQUERY_USER could take the place of the stored user.
        for (const char* name : {"DATAQUERY_ENDPOINT", "DATAQUERY_USER", "DATAQUERY_PASSWORD",
                                 "DATAQUERY_BROWSER", "DISPLAY", "WAYLAND_DISPLAY"}) {
            env.remove(name);
        }
        env.insert("XDG_CONFIG_HOME", configHome_.path());
        env.remove("QT_QPA_PLATFORM");  // no display is needed, nor any platform plugin
        // Applied after the removals, so a test can set again what was just removed, such as
        // QT_QPA_PLATFORM=offscreen.
        for (const QString& entry : environment) {
            // Splits at the first '=' only: "A=b=c" gives the name A and the value "b=c", so a
            // value may itself hold that sign.
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        Run result = shelltest::runClient(arguments, env);
        // Whatever the run, the password shows nowhere the program writes.
        if (result.out.contains(secret) || result.err.contains(secret)) {
            qWarning("the password was printed");
            result.exitCode = -2;
        }
        // Read after the client has ended, so anything it saved on exit is seen too. A file that
        // cannot be opened counts as no leak.
        QFile file(settingsFile());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8())) {
            qWarning("the password was stored");
            result.exitCode = -3;
        }
        return result;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        // A stored browser name that the command line overrides, so the file is read.
        QDir().mkpath(configHome_.filePath("dataquery-client"));
        // The file is closed, and with that flushed, when this object goes out of scope at the end
        // of the function, before the first client starts.
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The dev profile gets no password here, and the general section none either.
        // aRefusalWithoutPasswordNamesTheWays depends on both.
        file.write(
            "[General]\nSecurityUserName=checker\nBrowserName=StoredBrowser\n"
            "[Profile.dev]\nProduction=false\n");
    }

    void completedRunPrintsBothOutcomes() {
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-2rows.http"));
        const Run result = run({"--check", "--endpoint", QString::fromStdString(server.endpoint()),
                                "--browser", "KTRVItemBrowser"},
                               {"DATAQUERY_PASSWORD=" + secret});
        // The exit code is compared first because it also carries the failures of the helpers: -1
        // for a crash or a timeout, -2 or -3 for a leaked password.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Done for test method.\nDone for first method.\n"));
        QCOMPARE(result.err, QString());

        // The user comes from the settings file.
        const std::string problem =
            shelltest::testActionRequestProblem(server.requests(), "checker", secret.toStdString());
        QVERIFY2(problem.empty(), problem.c_str());
    }

    // Each setting comes from another source: the endpoint from the environment, the browser from
    // the settings file, and the password from a file that has to win over DATAQUERY_PASSWORD.
    void passwordFileAndStoredSettings() {
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-nil.http"));
        QTemporaryDir dir;
        QFile passwordFile(dir.filePath("pw"));
        QVERIFY(passwordFile.open(QIODevice::WriteOnly));
        // Only the first line is the password. The check of the request below wants the closing
        // tag straight after it, so a kept newline or second line would fail.
        passwordFile.write(secret.toUtf8() + "\nnot-this-line\n");
        passwordFile.close();
        const Run result = run({"--check", "--password-file", passwordFile.fileName()},
                               {"DATAQUERY_ENDPOINT=" + QString::fromStdString(server.endpoint()),
                                "DATAQUERY_PASSWORD=overridden"});
        QCOMPARE(result.exitCode, 0);
        // A nil answer to the first method is a result and not an error: it has its own line and
        // the exit code stays 0.
        QCOMPARE(result.out, QStringLiteral("Done for test method.\nFirst method returned nil!\n"));
        const auto requests = server.requests();
        // Checked before the indexing below; a failed comparison leaves the test, so requests[1]
        // is not reached when there are fewer.
        QCOMPARE(requests.size(), std::size_t(2));
        QVERIFY(requests[0].body.find(">" + secret.toStdString() + "</NS1:Password>") !=
                std::string::npos);
        QVERIFY(requests[1].body.find(
                    R"(<queryName xsi:type="xsd:string">StoredBrowser</queryName>)") !=
                std::string::npos);
    }

    void errorsEndWithExitCodeOne_data() {
        QTest::addColumn<QString>("testFixture");
        QTest::addColumn<QString>("firstFixture");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The answer for first is ready, yet the expected output is empty: after a refused test
        // the run ends without reporting the first method.
        QTest::newRow("test refused") << "test-wrong-password.http"
                                      << "first-2rows.http"
                                      << ""
                                      << "WS-Security check failed: wrong user name or password.\n";
        // The success of the first step stays on standard output although the run fails, while the
        // fault goes to standard error alone.
        QTest::newRow("first faults")
            << "test.http"
            << "first-fault.http"
            << "Done for test method.\n"
            << "DataQueryService: forced fault for the query 'FAULT' (operation first)\n";
    }
    void errorsEndWithExitCodeOne() {
        QFETCH(QString, testFixture);
        QFETCH(QString, firstFixture);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestServer server;
        server.answer("test", fixtureAnswer(testFixture.toStdString()));
        server.answer("first", fixtureAnswer(firstFixture.toStdString()));
        const Run result =
            run({"--check"}, {"DATAQUERY_ENDPOINT=" + QString::fromStdString(server.endpoint()),
                              "DATAQUERY_PASSWORD=" + secret});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, out);
        // Compared in full: a password was given here, so the refusal must not be followed by the
        // hint about ways to give one.
        QCOMPARE(result.err, err);
    }

    // A refusal when no source gave a password says so and names the ways to give one; a
    // profile does not borrow the general settings' kept password.
    void aRefusalWithoutPasswordNamesTheWays_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("hint");
        // Ends inside the quoted command on purpose. The rows close the quote themselves, so that
        // one can put --profile dev before it: "... set password'." against "... set password
        // --profile dev'.".
        const QString ways =
            "give one with --password-file FILE or DATAQUERY_PASSWORD, or keep "
            "one with 'dataquery-client secret set password";
        QTest::newRow("no password") << QStringList{} << QStringList{}
                                     << "No password was given, so none was sent: " + ways + "'.\n";
        QTest::newRow("a profile without one")
            << QStringList{"--profile", "dev"} << QStringList{}
            << "No password was given, so none was sent; the profile dev keeps none (a profile "
               "does not use the general settings' password): " +
                   ways + " --profile dev'.\n";
        // The same refusal with an empty hint: the advice depends on no password having been sent,
        // not on the refusal itself.
        QTest::newRow("a wrong one")
            << QStringList{} << QStringList{"DATAQUERY_PASSWORD=not-the-one"} << "";
    }
    void aRefusalWithoutPasswordNamesTheWays() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, hint);
        TestServer server;
        server.answer("test", fixtureAnswer("test-wrong-password.http"));
        // The endpoint is known only once this test's server exists, so it is added here and
        // cannot stand in the table.
        environment << "DATAQUERY_ENDPOINT=" + QString::fromStdString(server.endpoint());
        const Run result = run(QStringList{"--check"} + arguments, environment);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, "WS-Security check failed: wrong user name or password.\n" + hint);
    }

    // A password file that is a pipe gives its line once: the program reads it once.
    void aPasswordFromAPipeIsReadOnce() {
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-2rows.http"));
        QTemporaryDir dir;
        const QByteArray pipe = dir.filePath("pw").toLocal8Bit();
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
        // Opening a pipe for reading waits until a writer opens it, so the writing needs its own
        // thread while run() blocks this one.
        std::thread writer([&pipe] {
            // The first reader gets the line; a second finds no writer and waits.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The time limit lets the thread end even if the client stops before it opens the
            // pipe; otherwise join() would wait forever.
            while (std::chrono::steady_clock::now() < end) {
                // With O_NONBLOCK this open fails at once while nobody reads, and is tried again
                // every 5 ms. A blocking open could not keep the time limit.
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const QByteArray line = secret.toUtf8() + "\n";
                // The request below shows whether it arrived.
                [[maybe_unused]] const ssize_t written =
                    ::write(fd, line.constData(), static_cast<std::size_t>(line.size()));
                ::close(fd);
                return;
            }
        });
        const Run result = run({"--check", "--password-file", QString::fromLocal8Bit(pipe)},
                               {"DATAQUERY_ENDPOINT=" + QString::fromStdString(server.endpoint())});
        // Joined before the first comparison, since a failed one returns at once, and destroying a
        // thread that is still joinable ends the whole test program.
        writer.join();
        QCOMPARE(result.exitCode, 0);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(2));
        QVERIFY(requests[0].body.find(">" + secret.toStdString() + "</NS1:Password>") !=
                std::string::npos);
    }

    // No server is started: the URL is refused by its scheme. This counts as a failed run with
    // exit code 1, unlike the bad options below, which give 2.
    void invalidEndpointIsAnError() {
        const Run result =
            run({"--check", "--endpoint", "ftp://127.0.0.1/x"}, {"DATAQUERY_PASSWORD=" + secret});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, QStringLiteral("Invalid url 'ftp://127.0.0.1/x' - only supports "
                                            "'http' and 'https' schemes.\n"));
    }

    void badOptionsExitWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option")
            << QStringList{"--check", "--bogus"} << "unknown argument --bogus";
        QTest::newRow("missing value")
            << QStringList{"--check", "--endpoint"} << "missing value for --endpoint";
        QTest::newRow("unreadable password file")
            << QStringList{"--check", "--password-file", "/nonexistent/pw"}
            << "cannot read the password file '/nonexistent/pw'";
        QTest::newRow("window mode, unknown option")
            << QStringList{"--bogus"} << "unknown argument --bogus";
        QTest::newRow("explorer, unknown option")
            << QStringList{"explore", "--bogus"} << "unknown argument --bogus";
        QTest::newRow("explorer, no check mode")
            << QStringList{"explore", "--check"} << "unknown argument --check";
        QTest::newRow("unknown command") << QStringList{"foo"}
                                         << "unknown command 'foo' (the commands are call, "
                                            "explore, run, load, diff, clone, profile, secret, "
                                            "settings)";
        QTest::newRow("unknown command, with options")
            << QStringList{"foo", "--endpoint", "http://127.0.0.1:1/x"}
            << "unknown command 'foo' (the commands are call, explore, run, load, diff, clone, "
               "profile, secret, settings)";
    }
    void badOptionsExitWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The offscreen platform lets the window and explorer rows get as far as their argument
        // error; without it they could end with the message about the missing display.
        const Run result =
            run(arguments, {"DATAQUERY_PASSWORD=" + secret, "QT_QPA_PLATFORM=offscreen"});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        // The window mode's toolkit may add its own notices before ours.
        QVERIFY2(
            result.err.contains("dataquery-client: " + message + "\n\nUsage: dataquery-client"),
            qPrintable(result.err));
    }

    // Without a display the window cannot open: a message naming the ways without one, not
    // an abort inside the toolkit.
    void noDisplayExitsWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("window") << QStringList{} << QStringList{};
        QTest::newRow("window with options")
            << QStringList{"--endpoint", "http://127.0.0.1:1/x"} << QStringList{};
        QTest::newRow("explorer") << QStringList{"explore"} << QStringList{};
        QTest::newRow("X11 asked for") << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb"};
        // Qt takes a list separated by semicolons and tries the names in turn. Both need a
        // display, so the second is no way out.
        QTest::newRow("Wayland, then X11")
            << QStringList{"explore"} << QStringList{"QT_QPA_PLATFORM=wayland;xcb"};
        // Qt's -platform option wins over QT_QPA_PLATFORM, so the client must not take the
        // offscreen value as proof that no display is needed.
        QTest::newRow("X11 on the command line")
            << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"};
    }
    void noDisplayExitsWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        const Run result = run(arguments, environment);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.startsWith("dataquery-client: no display"), qPrintable(result.err));
        QVERIFY2(result.err.contains("--check") && result.err.contains("'call OPERATION'"),
                 qPrintable(result.err));
    }

    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("start");
        QTest::newRow("help") << QStringList{"--help"} << "Usage: dataquery-client";
        // Only the major number is fixed, so a new minor version does not break the test.
        QTest::newRow("version") << QStringList{"--version"} << "dataquery-client 1.";
        QTest::newRow("explorer help")
            << QStringList{"explore", "--help"} << "Usage: dataquery-client explore [options]";
    }
    // Run without a server, an endpoint or a display, so help and version must be answered before
    // any of these is needed, for the explorer too.
    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, start);
        const Run result = run(arguments, {"DATAQUERY_PASSWORD=" + secret});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.startsWith(start));
        QCOMPARE(result.err, QString());
    }
};

// Makes a QCoreApplication and no GUI application, so the test program itself runs without a
// display.
QTEST_GUILESS_MAIN(CheckModeTest)
#include "check_mode_test.moc"
