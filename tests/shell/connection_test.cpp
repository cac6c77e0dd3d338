// How the program reaches services as real deployments run them: a service description,
// HTTP authentication, proxies, client certificates and timeouts, from the command line,
// the environment and the settings file, and the dialogs the window opens when the server
// or proxy asks for what the settings lack. No secret shows anywhere.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include "call_in_process.h"
#include "dataquery/registrations.h"
#include "modal_handler.h"
#include "recording_presenter.h"
#include "shell/app/remembered_credentials.h"
#include "shell/app/settings.h"
#include "shell/app/settings_sources.h"
#include "shell/desktop/application.h"
#include "shell/desktop/credentials_dialog.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_dialog.h"
#include "support/auth_server.h"
#include "support/fixtures.h"
#include "support/forwarding_proxy.h"
#include "support/loopback_listener.h"
#include "support/raw_http_server.h"
#include "support/test_certificates.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shelltest::fixtureAnswer;
using testsupport::AuthServer;

using shelltest::ModalHandler;

namespace {

using Run = shelltest::CallRun;
using shelltest::callInProcess;

const char* const variables[] = {"DATAQUERY_ENDPOINT",      "DATAQUERY_USER",
                                 "DATAQUERY_PASSWORD",      "DATAQUERY_BROWSER",
                                 "DATAQUERY_WSDL",          "DATAQUERY_HTTP_USER",
                                 "DATAQUERY_HTTP_PASSWORD", "DATAQUERY_PROXY",
                                 "DATAQUERY_PROXY_USER",    "DATAQUERY_PROXY_PASSWORD",
                                 "DATAQUERY_CA_FILE",       "DATAQUERY_CLIENT_CERT",
                                 "DATAQUERY_CLIENT_KEY",    "DATAQUERY_CLIENT_KEY_PASSWORD",
                                 "DATAQUERY_TIMEOUT"};

// Secrets of this test: none may show in any output, trace or file.
const QString httpPassword = QStringLiteral("Http-Secret-71");
const QString proxyPassword = QStringLiteral("Proxy-Secret-72");
const QString servicePassword = QStringLiteral("Wsse-Secret-73");

shell::Application& app() {
    return *static_cast<shell::Application*>(QCoreApplication::instance());
}

bool showsASecret(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    return shown.contains(httpPassword) || shown.contains(proxyPassword) ||
           shown.contains(servicePassword) ||
           shown.contains(
               QString::fromStdString(testsupport::base64("alice:" + httpPassword.toStdString())));
}

}  // namespace

class ConnectionTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    shelltest::RecordingPresenter recorder_;

    QString file(const QString& name, const QString& content) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        f.write(content.toUtf8());
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    }
    void init() {
        for (const char* name : variables) qunsetenv(name);
        qputenv("DATAQUERY_PASSWORD", servicePassword.toUtf8());
        recorder_.shown.clear();
        app().setPresenter(&recorder_);
    }
    void cleanup() { app().setPresenter(nullptr); }

    // Each setting comes from the first source that has it; secrets never from the file,
    // and the file never receives them.
    void connectionSettingsFollowThePrecedence() {
        const QString path = file("settings.ini",
                                  "[General]\nHttpUser=from-file\nTimeout=7\nProxy=http://f:1\n"
                                  "HttpPassword=never-taken\nConnectTimeout=3\n");
        qputenv("DATAQUERY_HTTP_USER", "from-env");
        qputenv("DATAQUERY_TIMEOUT", "9");
        shell::SettingsValues commandLine;
        commandLine.byName["Timeout"] = "11";
        const shell::ConnectionSettings settings =
            shell::resolveSettings(
                {commandLine, shell::environmentSettings(), shell::SettingsFile(path)}, {}, nullptr)
                .connection;
        QCOMPARE(settings.timeout, std::int64_t(11));
        QCOMPARE(settings.httpUser, std::string("from-env"));
        QCOMPARE(settings.proxy, std::string("http://f:1"));
        QCOMPARE(settings.connectTimeout, std::int64_t(3));
        QCOMPARE(settings.httpPassword, std::string());

        shell::ConnectionSettings stored = settings;
        stored.httpPassword = httpPassword.toStdString();
        stored.proxyPassword = proxyPassword.toStdString();
        stored.clientKeyPassword = "Key-Secret-74";
        shell::SettingsFile(path).writeGeneral(
            {{"http://h:1/p", "u", servicePassword.toStdString(), "b"}, stored});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(!text.contains("Secret"));
        QVERIFY(!text.contains("never-taken"));
        QVERIFY(text.contains("Timeout=11"));
    }

    // The description names the endpoint; the configured one is not used.
    void serviceDescriptionFromAFileAndOverHttp() {
        shelltest::TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        const QString description =
            file("service.wsdl", QString::fromStdString(testsupport::wsdlForPort(server.port())));
        const QString nowhere = QStringLiteral("http://127.0.0.1:1/nowhere");
        const Run fromFile = callInProcess({"test", "--endpoint", nowhere, "--wsdl", description});
        QVERIFY2(fromFile.exitCode == 0, fromFile.err.c_str());
        QCOMPARE(server.requests().size(), std::size_t(1));

        server.serveWsdl(testsupport::wsdlForPort(server.port()));
        qputenv("DATAQUERY_WSDL", (server.endpointUrl() + "?wsdl").c_str());
        const Run overHttp = callInProcess({"test", "--endpoint", nowhere});
        QVERIFY2(overHttp.exitCode == 0, overHttp.err.c_str());
        QCOMPARE(server.getCount(), 1);
        QCOMPARE(server.requests().size(), std::size_t(2));

        const Run missing = callInProcess({"test", "--wsdl", dir_.filePath("none.wsdl")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.find("Unable to load WSDL File/Location: ") == 0, missing.err.c_str());
    }

    // The description is fetched through the same proxy, with the same credentials, as
    // the calls.
    void serviceDescriptionThroughTheProxy() {
        shelltest::TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.serveWsdl(testsupport::wsdlForPort(server.port()));
        testsupport::ForwardingProxy proxy("carol", proxyPassword.toStdString());
        const QString secret = file("proxy-password", proxyPassword + "\n");
        const Run run = callInProcess({"test", "--trace", "--wsdl",
                                       QString::fromStdString(server.endpointUrl() + "?wsdl"),
                                       "--proxy", QString::fromStdString(proxy.url()),
                                       "--proxy-user", "carol", "--proxy-password-file", secret});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
        QCOMPARE(proxy.forwarded().size(), std::size_t(2));  // the GET, then the POST
        QVERIFY(!showsASecret(run.out + run.err));
    }

    void httpAuthenticationFromTheCommandLine_data() {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("basic") << int(AuthServer::Scheme::Basic) << httpPassword << 0;
        QTest::newRow("digest") << int(AuthServer::Scheme::Digest) << httpPassword << 0;
        QTest::newRow("wrong password") << int(AuthServer::Scheme::Basic) << "wrong-Pw" << 1;
    }
    void httpAuthenticationFromTheCommandLine() {
        QFETCH(int, scheme);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        AuthServer server(AuthServer::Scheme(scheme), "alice", httpPassword.toStdString());
        const Run run = callInProcess(
            {"test", "--trace", "--endpoint", QString::fromStdString(server.endpointUrl()),
             "--http-user", "alice", "--http-password-file", file("http-password", password)});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY2(run.err.find("HTTP 401 Unauthorized from " + server.endpointUrl() +
                                  ", a text/plain body: unauthorized.\n") != std::string::npos,
                     run.err.c_str());
            QVERIFY(run.err.find("--http-user NAME and --http-password-file FILE") !=
                    std::string::npos);
        }
        QVERIFY2(!showsASecret(run.out + run.err), run.err.c_str());
    }

    void clientCertificateFromTheCommandLine() {
        const testsupport::TestCertificates certificates;
        httplib::SSLServer server(certificates.serverCertificate().c_str(),
                                  certificates.serverKey().c_str(), certificates.caFile().c_str());
        server.Post(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(testsupport::fixtureBody("test.http"), "text/xml");
        });
        const testsupport::LoopbackListener listener(server);
        const QStringList common{"test", "--endpoint",
                                 QStringLiteral("https://127.0.0.1:%1/svc").arg(listener.port()),
                                 "--ca-file", QString::fromStdString(certificates.caFile())};
        const Run without = callInProcess(common);
        const Run with = callInProcess(
            common +
            QStringList{"--client-cert", QString::fromStdString(certificates.clientPkcs12()),
                        "--client-key-password-file",
                        file("p12-password", testsupport::TestCertificates::pkcs12Password)});
        QCOMPARE(without.exitCode, 1);
        QVERIFY2(without.err.find("--client-cert FILE") != std::string::npos, without.err.c_str());
        QVERIFY2(with.exitCode == 0, with.err.c_str());
        QVERIFY(with.err.find(testsupport::TestCertificates::pkcs12Password) == std::string::npos);
    }

    // The window asks for what the server wants, calls again, and remembers it: the second
    // press asks nothing. The password never reaches the settings file.
    void windowAsksForCredentialsAndRemembersThem() {
        AuthServer server(AuthServer::Scheme::Digest, "alice", httpPassword.toStdString(),
                          "first-2rows.http");
        shell::MainWindow window(
            {server.endpointUrl(), "admin", servicePassword.toStdString(), "KTRVItemBrowser"},
            recorder_, dir_.filePath("window.ini"));
        window.show();
        int asked = 0;
        ModalHandler typist([&](QWidget* modal) {
            auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal);
            if (dialog == nullptr) return;
            ++asked;
            dialog->findChild<QLineEdit*>("credentialsUserEdit")->setText("alice");
            dialog->findChild<QLineEdit*>("credentialsPasswordEdit")->setText(httpPassword);
            dialog->accept();
        });
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        // The last box shows before the worker ends; a click while it ends would be ignored,
        // so the second press waits for the button to come back.
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(recorder_.shown,
                 (QStringList{"info: Done for test method.", "info: Done for first method."}));
        QCOMPARE(asked, 1);
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(recorder_.shown.size(), 4);
        QCOMPARE(asked, 1);
        QCOMPARE(server.accepted(), 4);
        QFile settings(dir_.filePath("window.ini"));
        QVERIFY(!settings.exists() || (settings.open(QIODevice::ReadOnly) &&
                                       !settings.readAll().contains(httpPassword.toUtf8())));
    }

    // A proxy that wants credentials: the dialog says it is the proxy, and what is typed
    // there reaches the proxy, not the server.
    void windowAsksForProxyCredentials() {
        shelltest::TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        server.answer("first", fixtureAnswer("first-2rows.http"));
        testsupport::ForwardingProxy proxy("frank", proxyPassword.toStdString());
        shell::MainWindow window({server.endpoint(), "admin", servicePassword.toStdString(), "B"},
                                 recorder_);
        shell::ConnectionSettings connection;
        connection.proxy = proxy.url();
        window.setConnectionSettings(connection);
        window.show();
        QStringList explanations;
        ModalHandler typist([&](QWidget* modal) {
            auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal);
            if (dialog == nullptr) return;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                explanations << label->text();
            dialog->findChild<QLineEdit*>("credentialsUserEdit")->setText("frank");
            dialog->findChild<QLineEdit*>("credentialsPasswordEdit")->setText(proxyPassword);
            dialog->accept();
        });
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(recorder_.shown,
                 (QStringList{"info: Done for test method.", "info: Done for first method."}));
        QVERIFY2(explanations.join('\n').contains("The proxy asks for a user name and password"),
                 qPrintable(explanations.join('\n')));
        QVERIFY(proxy.forwarded().size() >= 2);
        QVERIFY(!proxy.authorizations().back().empty());
    }

    // The certificate chooser takes the key from a file of its own.
    void certificateChooserTakesASeparateKey() {
        const testsupport::TestCertificates certificates;
        httplib::SSLServer server(certificates.serverCertificate().c_str(),
                                  certificates.serverKey().c_str(), certificates.caFile().c_str());
        server.Post(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(testsupport::fixtureBody("first-2rows.http"), "text/xml");
        });
        const testsupport::LoopbackListener listener(server);
        shell::MainWindow window(
            {QStringLiteral("https://127.0.0.1:%1/svc").arg(listener.port()).toStdString(), "admin",
             servicePassword.toStdString(), "B"},
            recorder_);
        shell::ConnectionSettings connection;
        connection.caFile = certificates.caFile();
        window.setConnectionSettings(connection);
        window.show();
        int asked = 0;
        ModalHandler chooser([&](QWidget* modal) {
            auto* dialog = qobject_cast<shell::CertificateDialog*>(modal);
            if (dialog == nullptr) return;
            ++asked;
            dialog->findChild<QLineEdit*>("certificateFileEdit")
                ->setText(QString::fromStdString(certificates.clientCertificate()));
            dialog->findChild<QLineEdit*>("certificateKeyEdit")
                ->setText(QString::fromStdString(certificates.clientKey()));
            dialog->accept();
        });
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(asked, 1);
        QCOMPARE(recorder_.shown,
                 (QStringList{"info: Done for test method.", "info: Done for first method."}));
    }

    // What the Settings dialog says after a credentials dialog was answered wins over the
    // remembered answer.
    void settingsEditedAfterTheDialogWin() {
        AuthServer server(AuthServer::Scheme::Basic, "judy", "Pw-Judy-1", "first-2rows.http");
        shell::MainWindow window(
            {server.endpointUrl(), "admin", servicePassword.toStdString(), "B"}, recorder_);
        window.show();
        ModalHandler handler([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal)) {
                dialog->findChild<QLineEdit*>("credentialsUserEdit")->setText("judy");
                dialog->findChild<QLineEdit*>("credentialsPasswordEdit")->setText("Pw-Judy-1");
                dialog->accept();
            } else if (auto* settings = qobject_cast<shell::SettingsDialog*>(modal)) {
                settings->findChild<QLineEdit*>("HttpUserEdit")->setText("kate");
                settings->findChild<QLineEdit*>("HttpPasswordEdit")->setText("Pw-Kate-2");
                settings->accept();
            }
        });
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(server.accepted(), 2);
        window.editSettings();
        QCOMPARE(window.connectionSettings().httpUser, std::string("kate"));
        const std::size_t before = server.authorizations().size();
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        // Kate's credentials went (and were refused): the remembered ones were not put over them.
        const std::vector<std::string> sent = server.authorizations();
        QVERIFY(std::find(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                          "Basic " + testsupport::base64("kate:Pw-Kate-2")) != sent.end());
    }

    // Cancelling the dialog ends the action without a word and sends nothing more.
    void cancellingTheDialogEndsTheActionSilently() {
        AuthServer server(AuthServer::Scheme::Basic, "dave", "Other-Secret-9");
        shell::MainWindow window({server.endpointUrl(), "admin", "", "KTRVItemBrowser"}, recorder_);
        window.show();
        int cancelled = 0;
        ModalHandler canceller([&cancelled](QWidget* modal) {
            if (auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal)) {
                ++cancelled;
                dialog->reject();
            }
        });
        QTest::mouseClick(window.testButton(), Qt::LeftButton);
        // The dialog appeared, and the action ended after it.
        QTRY_COMPARE_WITH_TIMEOUT(cancelled, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window.testButton()->isEnabled(), 20000);
        QCOMPARE(cancelled, 1);
        QCOMPARE(recorder_.shown, QStringList());
        QCOMPARE(server.accepted(), 0);
        // Sent without credentials, and at most once more with those remembered from an
        // earlier dialog (another server's, refused here), before the dialog was cancelled.
        QVERIFY(server.authorizations().size() <= 2);
    }

    // A description the server or proxy will not give without credentials: the same hint
    // as a refused call, naming the options that supply them.
    void descriptionFetchRefusedGivesTheHint() {
        testsupport::RawHttpServer server(
            {testsupport::RawHttpServer::status(401, "Unauthorized")});
        const Run refused =
            callInProcess({"test", "--wsdl", QString::fromStdString(server.url() + "?wsdl")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.find("Unable to load WSDL File/Location: ") == 0, refused.err.c_str());
        QVERIFY2(refused.err.find("\nThe server asks for HTTP authentication: --http-user NAME "
                                  "and --http-password-file FILE") != std::string::npos,
                 refused.err.c_str());

        shelltest::TestServer service;
        service.serveWsdl(testsupport::wsdlForPort(service.port()));
        testsupport::ForwardingProxy proxy("carol", proxyPassword.toStdString());
        const Run viaProxy = callInProcess({"test", "--wsdl",
                                            QString::fromStdString(service.endpointUrl() + "?wsdl"),
                                            "--proxy", QString::fromStdString(proxy.url())});
        QCOMPARE(viaProxy.exitCode, 1);
        QVERIFY2(viaProxy.err.find("\nThe proxy asks for authentication: --proxy-user NAME") !=
                     std::string::npos,
                 viaProxy.err.c_str());
    }

    // The SOAPAction a description's binding names is the one the request carries.
    void descriptionSoapActionTravels() {
        shelltest::TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        std::string description = testsupport::wsdlForPort(server.port());
        const std::string from = "<wsdl:operation name=\"test\">";
        const auto at = description.find(from);
        QVERIFY(at != std::string::npos);
        const auto action = description.find("soapAction=\"\"", at);
        QVERIFY(action != std::string::npos);
        description.replace(action, std::string_view("soapAction=\"\"").size(),
                            "soapAction=\"urn:dataquery#test\"");
        server.serveWsdl(description);
        const Run run = callInProcess(
            {"test", "--trace", "--wsdl", QString::fromStdString(server.endpointUrl() + "?wsdl")});
        QVERIFY2(run.exitCode == 0, run.err.c_str());
        QVERIFY2(run.err.find("\nSOAPAction: \"urn:dataquery#test\"\n") != std::string::npos,
                 run.err.c_str());
    }
};

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    shell::Application application(argc, argv);
    ConnectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "connection_test.moc"
