// How the Query Explorer reaches the service: in WSDL mode the description fetched once per
// configuration, its fetch cancelled as a call is (Esc, closing the window), the status bar
// naming the address the calls really go to; the dialogs of a refused call opened from the
// explorer, and never once the call is cancelled or the window gone.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include "dataquery/registrations.h"
#include "explorer_parts.h"
#include "modal_handler.h"
#include "shell/app/settings_owner.h"
#include "shell/desktop/credentials_dialog.h"
#include "shell/explorer/call_history.h"
#include "shell/explorer/explorer_window.h"
#include "shell/explorer/history_panel.h"
#include "support/auth_server.h"
#include "support/raw_http_server.h"
#include "test_action_check.h"
#include "wsse/registration.h"

using shell::ExplorerWindow;
using testsupport::AuthServer;
using testsupport::RawHttpServer;

using shelltest::ModalHandler;

namespace {

// Counts the dialogs that open, and closes each.
struct DialogCounter {
    int opened = 0;
    ModalHandler handler{[this](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            ++opened;
            dialog->reject();
        }
    }};
};
// The calls made in the window, newest first.
const shell::CallHistory* historyOf(const ExplorerWindow& window) {
    return window.findChild<shell::HistoryPanel*>("historyPanel")->history();
}
}  // namespace

class ExplorerConnectionTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    // The settings of the window `explorer` made last, which a test may change as the
    // Settings dialog does.
    std::unique_ptr<shell::SettingsOwner> owner_;

    std::unique_ptr<ExplorerWindow> explorer(
        const std::string& description,
        const std::string& endpoint = "http://127.0.0.1:1/configured") {
        shell::ProgramSettings settings;
        settings.service = {endpoint, "admin", "Pw-Wsdl-5", "KTRVItemBrowser"};
        settings.connection.serviceDescription = description;
        owner_ = std::make_unique<shell::SettingsOwner>(settings);
        auto window = std::make_unique<ExplorerWindow>(
            *owner_, folder_.filePath("config/dataquery-client/settings.ini"));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
        return window;
    }

    static QString endpointLine(const ExplorerWindow& window) {
        return window.findChild<QLabel*>("endpointLine")->text();
    }

    static void call(ExplorerWindow& window) {
        window.callNow();
        QVERIFY(window.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
        QCOMPARE(historyOf(window)->record(0)->outcome, shell::CallRecord::Outcome::result);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
    }

    void descriptionFetchedOncePerConfiguration() {
        shelltest::TestServer server;
        server.answer("first", shelltest::fixtureAnswer("first-2rows.http"));
        server.serveWsdl(testsupport::wsdlForPort(server.port()));
        auto window = explorer(server.endpoint() + "?wsdl");
        QVERIFY2(!endpointLine(*window).contains("configured"), qPrintable(endpointLine(*window)));
        call(*window);
        call(*window);
        QCOMPARE(server.getCount(), 1);
        QCOMPARE(server.requests().size(), std::size_t(2));
        // The address the description gives, not the configured endpoint.
        const QString address = QStringLiteral("127.0.0.1:%1/").arg(server.port());
        QVERIFY2(endpointLine(*window).contains(address), qPrintable(endpointLine(*window)));

        // Settings applied again (File > Settings..., OK): fetched anew, once.
        owner_->change(owner_->settings());
        call(*window);
        call(*window);
        QCOMPARE(server.getCount(), 2);
        // A setting that reaches the description: fetched anew.
        shell::ProgramSettings changed = window->settings();
        changed.connection.timeout = 40;
        owner_->change(changed);
        call(*window);
        QCOMPARE(server.getCount(), 3);
    }

    void escapeEndsADescriptionFetchWithinASecond() {
        RawHttpServer server({{{}, false, true}});
        auto window = explorer(server.url("/service?wsdl"));
        window->activateWindow();
        window->callNow();
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 1000);
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
        QCOMPARE(historyOf(*window)->record(0)->outcome, shell::CallRecord::Outcome::cancelled);
        QVERIFY(shelltest::statusLineOf(*window)->text().contains("cancelled"));
    }

    // Closing the window (in explore mode, the program) does not wait for the fetch.
    void closingDuringADescriptionFetchEndsAtOnce() {
        RawHttpServer server({{{}, false, true}});
        auto window = explorer(server.url("/service?wsdl"));
        window->callNow();
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
        const auto start = std::chrono::steady_clock::now();
        window->close();
        window.reset();
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500));
    }

    // A dialog opened from the explorer: what is typed there makes the call again.
    void explorerAsksForCredentials() {
        AuthServer server(AuthServer::Scheme::Digest, "grace", "Http-Grace-4", "first-2rows.http");
        auto window = explorer({}, server.endpointUrl());
        int asked = 0;
        ModalHandler typist([&](QWidget* modal) {
            auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal);
            if (dialog == nullptr) return;
            ++asked;
            QCOMPARE(dialog->parentWidget(), window.get());
            dialog->findChild<QLineEdit*>("credentialsUserEdit")->setText("grace");
            dialog->findChild<QLineEdit*>("credentialsPasswordEdit")->setText("Http-Grace-4");
            dialog->accept();
        });
        call(*window);
        QCOMPARE(asked, 1);
        QCOMPARE(server.accepted(), 1);
    }

    // The 401 arrives and its dialog is asked for, but the user cancels before the window
    // gets to it: no dialog opens.
    void cancelRacingA401OpensNoDialog() {
        AuthServer server(AuthServer::Scheme::Basic, "heidi", "Http-Heidi-5");
        auto window = explorer({}, server.endpointUrl());
        DialogCounter dialogs;
        window->callNow();
        // The window's thread is busy while the refusal comes back and the dialog is asked for.
        QThread::msleep(600);
        QVERIFY(!server.authorizations().empty());
        window->cancelCall();
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 2000);
        QTest::qWait(100);
        QCOMPARE(dialogs.opened, 0);
        QCOMPARE(historyOf(*window)->record(0)->outcome, shell::CallRecord::Outcome::cancelled);
    }

    // The window goes while a dialog is asked of it: its worker does not wait for that.
    void closingWhileADialogIsAskedForDoesNotHang() {
        AuthServer server(AuthServer::Scheme::Basic, "ivan", "Http-Ivan-6");
        auto window = explorer({}, server.endpointUrl());
        DialogCounter dialogs;
        window->callNow();
        QThread::msleep(600);
        QVERIFY(!server.authorizations().empty());
        const auto start = std::chrono::steady_clock::now();
        window->close();
        window.reset();
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500));
        QTest::qWait(100);
        QCOMPARE(dialogs.opened, 0);
    }
};

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    QApplication application(argc, argv);
    ExplorerConnectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "explorer_connection_test.moc"
