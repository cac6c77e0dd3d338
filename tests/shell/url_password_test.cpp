// A password written inside a URL setting (the endpoint, the service description, the
// proxy) is a secret: masked wherever the URL shows, never stored in the settings file.
#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include "client_process.h"
#include "shell/app/settings_file.h"
#include "soap/url_password.h"
#include "test_action_check.h"

using shelltest::fixtureAnswer;
using shelltest::TestServer;
using namespace shell;

namespace {
const QString secret = QStringLiteral("S3CRETPW");

using Run = shelltest::ClientRun;
}  // namespace

class UrlPasswordTest : public QObject {
    Q_OBJECT
    QTemporaryDir configHome_;

    // Whether the secret is in any file below the configuration directory.
    bool secretStored() const {
        QDirIterator files(configHome_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8())) {
                return true;
            }
        }
        return false;
    }

    Run run(const QStringList& arguments, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DATAQUERY_ENDPOINT", "DATAQUERY_WSDL", "DATAQUERY_PROXY", "DISPLAY",
              "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "HTTP_PROXY", "https_proxy",
              "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            env.remove(name);
        }
        env.insert("XDG_CONFIG_HOME", configHome_.path());
        env.insert("DATAQUERY_PASSWORD", "pw");
        for (const QString& entry : environment) {
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        return shelltest::runClient(arguments, env);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(configHome_.isValid()); }

    void urlsShownAndStored_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("endpoint") << "http://u:S3CRETPW@127.0.0.1:1/x"
                                  << "http://u:***@127.0.0.1:1/x"
                                  << "http://u@127.0.0.1:1/x";
        QTest::newRow("no scheme, a proxy") << "u:S3CRETPW@proxy:3128"
                                            << "u:***@proxy:3128"
                                            << "u@proxy:3128";
        QTest::newRow("@ and : in the password") << "https://u:S3CRETPW:a@b@host/p?q=a:b@c"
                                                 << "https://u:***@host/p?q=a:b@c"
                                                 << "https://u@host/p?q=a:b@c";
        QTest::newRow("no password") << "http://u@host/x"
                                     << "http://u@host/x"
                                     << "http://u@host/x";
        QTest::newRow("@ only after the path") << "http://host/a:b@c"
                                               << "http://host/a:b@c"
                                               << "http://host/a:b@c";
        QTest::newRow("a file") << "/tmp/service.wsdl"
                                << "/tmp/service.wsdl"
                                << "/tmp/service.wsdl";
    }
    void urlsShownAndStored() {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QCOMPARE(QString::fromStdString(soap::displayedUrl(url.toStdString())), shown);
        QCOMPARE(QString::fromStdString(soap::urlWithoutPassword(url.toStdString())), stored);
    }

    // The errors keep their form, the password replaced.
    void errorTextsMaskThePassword_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString endpoint = QStringLiteral("http://u:S3CRETPW@127.0.0.1:1/x");
        QTest::newRow("call, endpoint") << QStringList{"call", "test", "--endpoint", endpoint}
                                        << " - URL:http://u:***@127.0.0.1:1/x - SOAPAction:\"\"";
        QTest::newRow("check, endpoint") << QStringList{"--check", "--endpoint", endpoint}
                                         << " - URL:http://u:***@127.0.0.1:1/x - SOAPAction:\"\"";
        QTest::newRow("call with trace, endpoint")
            << QStringList{"call", "test", "--trace", "--endpoint", endpoint}
            << " - URL:http://u:***@127.0.0.1:1/x";
        QTest::newRow("invalid endpoint")
            << QStringList{"call", "test", "--endpoint", "ftp://u:S3CRETPW@127.0.0.1:1/x"}
            << "Invalid url 'ftp://u:***@127.0.0.1:1/x'";
        QTest::newRow("description")
            << QStringList{"call", "test", "--wsdl", "http://u:S3CRETPW@127.0.0.1:1/d?wsdl"}
            << "Unable to load WSDL File/Location: http://u:***@127.0.0.1:1/d?wsdl.";
        QTest::newRow("proxy refused")
            << QStringList{"call",       "test",
                           "--endpoint", "http://127.0.0.1:1/x",
                           "--proxy",    "socks9://u:S3CRETPW@127.0.0.1:1"}
            << "socks9://u:***@127.0.0.1:1";
    }
    void errorTextsMaskThePassword() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(expected), qPrintable(result.err));
        QVERIFY2(!result.out.contains(secret) && !result.err.contains(secret),
                 qPrintable(result.out + result.err));
        QVERIFY(!secretStored());
    }

    // A call that reaches the server with the URL's credentials: the trace shows none.
    void traceOfAWorkingCall() {
        TestServer server;
        server.answer("test", fixtureAnswer("test.http"));
        QString endpoint = QString::fromStdString(server.endpoint());
        endpoint.replace("http://", "http://u:S3CRETPW@");
        const Run result = run({"call", "test", "--trace", "--endpoint", endpoint});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains("--- response ---"), qPrintable(result.err));
        QVERIFY2(!result.out.contains(secret) && !result.err.contains(secret),
                 qPrintable(result.out + result.err));
        const Run help = run({"--help"}, {"DATAQUERY_ENDPOINT=" + endpoint});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(!help.out.contains(secret) && !help.err.contains(secret));
    }

    void settingsFileKeepsNoPasswordOfAUrl() {
        const QString path = configHome_.filePath("stored/settings.ini");
        ServiceTestSettings service = {"http://u:S3CRETPW@host/x", "user", "pw", "B"};
        ConnectionSettings connection;
        connection.serviceDescription = "https://d:S3CRETPW@host/d?wsdl";
        connection.proxy = "http://p:S3CRETPW@proxy:3128";
        SettingsFile(path).writeGeneral({service, connection});
        QVERIFY(!secretStored());
        const SettingsValues read = SettingsFile(path).general();
        QCOMPARE(read.find("EndpointURL").value_or(""), std::string("http://u@host/x"));
        QCOMPARE(read.find("ServiceDescription").value_or(""),
                 std::string("https://d@host/d?wsdl"));
        QCOMPARE(read.find("Proxy").value_or(""), std::string("http://p@proxy:3128"));
    }
};

QTEST_GUILESS_MAIN(UrlPasswordTest)
#include "url_password_test.moc"
