// No secret leaves the program: every kind of secret the settings hold (the service password,
// the HTTP, proxy and client key passwords, a password written inside the endpoint, service
// description and proxy URLs) set to a canary of its own, and every command that calls the
// service (--check, call with --trace and --json, run with each report, diff with each report,
// clone) driven by the real program to success and to each kind of failure (refused, HTTP 401,
// HTTP 500, a SOAP fault, a timeout); the profile commands too. The failing peers quote every
// canary back, as a careless service quotes what it was sent. No canary shows on standard
// output or error, in a report or in any file the program wrote.
#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "client_process.h"
#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "support/auth_server.h"
#include "support/forwarding_proxy.h"
#include "support/raw_http_server.h"
#include "support/soap_test_server.h"
#include "wsse/registration.h"

using shelltest::ClientRun;
using shelltest::InProcessMock;

namespace {

struct Canary {
    const char* kind;
    const char* value;
};

// Distinct, so a leak names the path it took.
const Canary serviceCanary{"service password", "Canary-Service-71"};
const Canary httpCanary{"HTTP password", "Canary-Http-72"};
const Canary proxyCanary{"proxy password", "Canary-Proxy-73"};
const Canary keyCanary{"client key password", "Canary-Key-74"};
const Canary endpointCanary{"endpoint URL password", "Canary-Endpoint-75"};
const Canary descriptionCanary{"description URL password", "Canary-Wsdl-76"};
const Canary proxyUrlCanary{"proxy URL password", "Canary-ProxyUrl-77"};
const Canary canaries[] = {serviceCanary,  httpCanary,        proxyCanary,   keyCanary,
                           endpointCanary, descriptionCanary, proxyUrlCanary};

const char* const proxyUser = "canary-proxy-user";
const char* const httpUser = "canary-http-user";

// "http://127.0.0.1:1234/x" with a user and that password written into it.
QString withPassword(const std::string& url, const char* user, const char* password) {
    const std::size_t host = url.find("://") + 3;
    return QString::fromStdString(url.substr(0, host) + user + ":" + password + "@" +
                                  url.substr(host));
}

// The peer a scenario calls, and where the program reaches it.
struct Scenario {
    QString endpoint;       // with the endpoint canary written in
    QString description;    // with its canary, or empty: the endpoint is called
    QString proxy;          // with its canary
    bool viaProxy = false;  // else the proxy is set but bypassed
    bool succeeds = false;
    bool stalls = false;          // the peer never answers
    std::shared_ptr<void> peers;  // kept alive while the scenario runs
};

// Every canary the echoing peers' scenarios set (all but the description's), as a peer that
// quotes what it was sent would quote them.
std::string echoed() {
    std::string text = "you sent";
    for (const Canary& canary : canaries) {
        if (std::string_view(canary.value) != descriptionCanary.value)
            text += std::string(" ") + canary.value;
    }
    return text;
}

// A peer that answers every operation so, quoting every canary.
std::shared_ptr<testsupport::SoapTestServer> echoingPeer(int status, const std::string& body) {
    auto peer = std::make_shared<testsupport::SoapTestServer>("");
    for (const char* operation : {"test", "first", "next", "previous", "last", "select",
                                  "getRowCount", "getBrowserQueryInfo"}) {
        peer->answer(operation, {status, body});
    }
    return peer;
}

// One run of the program: its arguments and the files it writes.
struct Command {
    QString name;
    QStringList arguments;
};

}  // namespace

class SecretCanaryTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    QProcessEnvironment environment(const Scenario& scenario) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys()) {
            if (name.startsWith(QStringLiteral("DATAQUERY_")) ||
                name.compare(QStringLiteral("http_proxy"), Qt::CaseInsensitive) == 0 ||
                name.compare(QStringLiteral("https_proxy"), Qt::CaseInsensitive) == 0 ||
                name.compare(QStringLiteral("all_proxy"), Qt::CaseInsensitive) == 0 ||
                name.compare(QStringLiteral("no_proxy"), Qt::CaseInsensitive) == 0) {
                env.remove(name);
            }
        }
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("DATAQUERY_USER", InProcessMock::user);
        env.insert("DATAQUERY_PASSWORD", serviceCanary.value);
        env.insert("DATAQUERY_HTTP_USER", httpUser);
        env.insert("DATAQUERY_HTTP_PASSWORD", httpCanary.value);
        env.insert("DATAQUERY_PROXY", scenario.proxy);
        env.insert("DATAQUERY_PROXY_USER", proxyUser);
        env.insert("DATAQUERY_PROXY_PASSWORD", proxyCanary.value);
        env.insert("DATAQUERY_CLIENT_KEY_PASSWORD", keyCanary.value);
        env.insert("DATAQUERY_ENDPOINT", scenario.endpoint);
        if (!scenario.description.isEmpty()) env.insert("DATAQUERY_WSDL", scenario.description);
        if (!scenario.viaProxy) env.insert("DATAQUERY_NO_PROXY", "127.0.0.1");
        // A stalled peer is given up within a second: libcurl's stall window averages over
        // seconds, the call's whole time is what ends it at once.
        if (scenario.stalls) env.insert("DATAQUERY_MAX_TIME", "1");
        return env;
    }

    // The commands, each writing its reports into `folder`.
    static std::vector<Command> commands(const Scenario& scenario, const QDir& folder) {
        const QString suite = folder.filePath("suite.yaml");
        QFile file(suite);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                "cases:\n"
                "  - name: page\n    call: first\n    args: {max: 3}\n"
                "  - name: walk\n    walk: KTRVOrderBrowser\n    args: {max: 50}\n");
        }
        const QString& side = scenario.endpoint;
        return {
            {"check", {"--check"}},
            {"call --trace", {"call", "first", "--max", "3", "--trace"}},
            {"call --json", {"call", "first", "--max", "3", "--json"}},
            {"run --junit --json",
             {"run", suite, "--junit", folder.filePath("run.xml"), "--json",
              folder.filePath("run.json")}},
            {"run --format nagios", {"run", suite, "--format", "nagios"}},
            {"diff --json", {"diff", side, side, "first", "--max", "3", "--json"}},
            {"diff --junit",
             {"diff", side, side, "first", "--max", "3", "--junit", folder.filePath("diff.xml")}},
            {"clone",
             {"clone", "KTRVOrderBrowser", "--to", folder.filePath("clone.db"), "--max-rows",
              "20"}},
        };
    }

    // Runs the commands at once (their waits overlap) and answers what each printed.
    static std::vector<ClientRun> runAll(const std::vector<Command>& commands,
                                         const QProcessEnvironment& environment) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const Command& command : commands) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(environment);
            processes.back()->start(QStringLiteral(DQ_CLIENT_PATH), command.arguments);
        }
        std::vector<ClientRun> runs;
        for (const auto& process : processes) {
            ClientRun run;
            if (process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit) {
                run.exitCode = process->exitCode();
            } else {
                process->kill();
                process->waitForFinished();
            }
            run.out = QString::fromUtf8(process->readAllStandardOutput());
            run.err = QString::fromUtf8(process->readAllStandardError());
            runs.push_back(std::move(run));
        }
        return runs;
    }

    // The first canary the text holds, if any.
    static const Canary* canaryIn(const QByteArray& text) {
        for (const Canary& canary : canaries) {
            if (text.contains(canary.value)) return &canary;
        }
        return nullptr;
    }

    // Every file below the folder that holds a canary, with the canary's kind.
    static QStringList filesWithCanaries(const QString& folder) {
        QStringList found;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QStringLiteral("suite.yaml"))) continue;  // the test's own
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            if (const Canary* canary = canaryIn(file.readAll())) {
                found << path + QStringLiteral(": ") + QString::fromUtf8(canary->kind);
            }
        }
        return found;
    }

    static QString described(const Command& command, const ClientRun& run) {
        return command.name + QStringLiteral(": exit %1\nout:\n%2\nerr:\n%3")
                                  .arg(run.exitCode)
                                  .arg(run.out.left(3000), run.err.left(3000));
    }

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(home_.isValid());
    }

    void noCanaryLeavesTheProgram_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"success", "success through a service description", "refused", "refused description",
              "HTTP 401", "HTTP 500", "SOAP fault", "timeout"}) {
            QTest::newRow(name) << QString::fromUtf8(name);
        }
    }
    void noCanaryLeavesTheProgram() {
        QFETCH(QString, name);
        Scenario scenario;
        const QString unusedProxy = withPassword(
            "http://127.0.0.1:" + std::to_string(testsupport::RawHttpServer::unusedPort()),
            proxyUser, proxyUrlCanary.value);
        scenario.proxy = unusedProxy;
        const auto endpointOf = [](const std::string& url) {
            return withPassword(url, "canary-endpoint-user", endpointCanary.value);
        };
        if (name.startsWith(QStringLiteral("success"))) {
            auto mock = std::make_shared<InProcessMock>(std::string(), serviceCanary.value);
            // libcurl takes the proxy's credentials from its URL over the proxy user options.
            auto proxy =
                std::make_shared<testsupport::ForwardingProxy>(proxyUser, proxyUrlCanary.value);
            scenario.endpoint = endpointOf(mock->endpoint());
            if (name.contains(QStringLiteral("description"))) {
                scenario.description = withPassword(mock->endpoint() + "?wsdl", "canary-wsdl-user",
                                                    descriptionCanary.value);
            }
            scenario.proxy = withPassword(proxy->url(), proxyUser, proxyUrlCanary.value);
            scenario.viaProxy = true;
            scenario.succeeds = true;
            scenario.peers =
                std::make_shared<std::pair<decltype(mock), decltype(proxy)>>(mock, proxy);
        } else if (name.startsWith(QStringLiteral("refused"))) {
            const std::string nowhere =
                "http://127.0.0.1:" + std::to_string(testsupport::RawHttpServer::unusedPort());
            scenario.endpoint = endpointOf(nowhere + "/service");
            if (name.contains(QStringLiteral("description"))) {
                scenario.description = withPassword(nowhere + "/service?wsdl", "canary-wsdl-user",
                                                    descriptionCanary.value);
            }
        } else if (name == QStringLiteral("HTTP 401")) {
            auto peer = std::make_shared<testsupport::AuthServer>(
                testsupport::AuthServer::Scheme::Basic, httpUser, "not-the-canary");
            scenario.endpoint = endpointOf(peer->endpointUrl());
            scenario.peers = peer;
        } else if (name == QStringLiteral("HTTP 500")) {
            auto peer = echoingPeer(500, echoed());
            scenario.endpoint = endpointOf(peer->endpointUrl());
            scenario.peers = peer;
        } else if (name == QStringLiteral("SOAP fault")) {
            // The fault's text quotes what the peer was sent.
            auto peer = echoingPeer(
                500,
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
                "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
                "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>" +
                    echoed() + "</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>");
            scenario.endpoint = endpointOf(peer->endpointUrl());
            scenario.peers = peer;
        } else {
            auto peer = std::make_shared<testsupport::RawHttpServer>(
                std::vector<testsupport::RawHttpServer::Reply>{{"", false, true}});
            scenario.endpoint = endpointOf(peer->url());
            scenario.stalls = true;
            scenario.peers = peer;
        }

        QTemporaryDir folder(home_.filePath(QStringLiteral("run-XXXXXX")));
        QVERIFY(folder.isValid());
        const std::vector<Command> all = commands(scenario, QDir(folder.path()));
        const std::vector<ClientRun> runs = runAll(all, environment(scenario));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const ClientRun& run = runs[i];
            const QString what = described(all[i], run);
            QVERIFY2(run.exitCode >= 0, qPrintable(what));
            // A fault on both sides of a diff is trouble too, never "the same".
            if (scenario.succeeds) {
                QVERIFY2(run.exitCode == 0, qPrintable(what));
            } else {
                QVERIFY2(run.exitCode != 0, qPrintable(what));
            }
            for (const QString* text : {&run.out, &run.err}) {
                const Canary* canary = canaryIn(text->toUtf8());
                QVERIFY2(
                    canary == nullptr,
                    qPrintable(QStringLiteral("the %1 shows\n").arg(canary ? canary->kind : "") +
                               what));
            }
        }
        const QStringList leaked = filesWithCanaries(home_.path());
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join('\n')));
    }

    // The profile and settings commands show URLs without their passwords and keep none in
    // the file.
    void profilesShowNoCanary() {
        Scenario scenario;
        scenario.endpoint = withPassword("http://127.0.0.1:1/service", "canary-endpoint-user",
                                         endpointCanary.value);
        scenario.proxy = withPassword("http://127.0.0.1:2", proxyUser, proxyUrlCanary.value);
        scenario.description = withPassword("http://127.0.0.1:1/service?wsdl", "canary-wsdl-user",
                                            descriptionCanary.value);
        const QProcessEnvironment env = environment(scenario);
        const std::vector<Command> all = {
            {"profile add",
             {"profile", "add", "canaries", "--endpoint", scenario.endpoint, "--wsdl",
              scenario.description, "--proxy", scenario.proxy}},
        };
        const std::vector<ClientRun> added = runAll(all, env);
        QVERIFY2(added[0].exitCode == 0, qPrintable(described(all[0], added[0])));
        const std::vector<Command> shown = {
            {"profile show", {"profile", "show", "canaries"}},
            {"profile list", {"profile", "list"}},
            {"profile show of no profile", {"profile", "show", "nosuch"}},
            {"settings", {"settings", "--profile", "canaries"}},
            {"settings of a call", {"settings", "--", "call", "first", "--profile", "canaries"}},
        };
        const std::vector<ClientRun> runs = runAll(shown, env);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const QString what = described(shown[i], runs[i]);
            QVERIFY2(runs[i].exitCode == (i == 2 ? 1 : 0), qPrintable(what));
            QVERIFY2(runs[i].out.contains(QStringLiteral("canaries")) || i == 2, qPrintable(what));
            for (const QString* text : {&runs[i].out, &runs[i].err}) {
                QVERIFY2(canaryIn(text->toUtf8()) == nullptr, qPrintable(what));
            }
        }
        const QStringList leaked = filesWithCanaries(home_.path());
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join('\n')));
    }
};

QTEST_GUILESS_MAIN(SecretCanaryTest)
#include "secret_canary_test.moc"
