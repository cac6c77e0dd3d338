// Profiles in the windows, against the mock in this process and a real Secret Service (the
// private session with_keyring.sh starts, with a home of its own): the chooser, the
// production band and question, the Settings dialog's profiles, and the canary: a secret
// kept in the keyring and used by the command line and the explorer is in no file after.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include <memory>

#include "client_process.h"
#include "dataquery/registrations.h"
#include "explorer_parts.h"
#include "in_process_mock.h"
#include "modal_handler.h"
#include "shell/app/keyring_secrets.h"
#include "shell/app/settings_owner.h"
#include "shell/app/settings_sources.h"
#include "shell/desktop/credentials_dialog.h"
#include "shell/desktop/message_box_presenter.h"
#include "shell/explorer/explorer_window.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_dialog.h"
#include "support/auth_server.h"
#include "wsse/registration.h"

using shell::ExplorerWindow;
using shelltest::InProcessMock;
using shelltest::ModalHandler;

namespace {

const QString secret = QString::fromLatin1(InProcessMock::password);

QString settingsFile() {
    return shell::SettingsFile::defaultPath();
}

shelltest::ClientRun client(const QStringList& arguments, const QByteArray& input = {}) {
    if (input.isEmpty()) {
        return shelltest::runClient(arguments, QProcessEnvironment::systemEnvironment());
    }
    QProcess process;
    process.start(QStringLiteral(DQ_CLIENT_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Every file under the home that holds the text.
QStringList filesHolding(const QString& text) {
    QStringList holding;
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) {
            holding << file.fileName();
        }
    }
    return holding;
}

}  // namespace

class ProfileWindowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<InProcessMock> mock_;

    // An owner as the program makes one: the settings of `profile` from every source.
    std::unique_ptr<shell::SettingsOwner> owner(const std::string& profile) {
        auto made = std::make_unique<shell::SettingsOwner>();
        made->setSources(shell::programSources({}));
        const auto problem = made->chooseProfile(profile);
        if (problem) qWarning("%s", qPrintable(*problem));
        return made;
    }

private Q_SLOTS:
    void initTestCase() {
        // The test's own home (with_keyring.sh): nothing of the user's is touched.
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
        mock_ = std::make_unique<InProcessMock>();
        const QString endpoint = QString::fromStdString(mock_->endpoint());
        QCOMPARE(
            client({"profile", "add", "test", "--endpoint", endpoint, "--user", "admin"}).exitCode,
            0);
        QCOMPARE(client({"profile", "add", "prod", "--endpoint", endpoint, "--user", "admin",
                         "--production"})
                     .exitCode,
                 0);
        for (const char* profile : {"test", "prod"}) {
            const auto set =
                client({"secret", "set", "password", "--profile", profile}, secret.toUtf8() + "\n");
            QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        }
    }

    void theChooserTakesAProfileWithItsStoredSecret() {
        auto settings = owner({});
        ExplorerWindow window(*settings, settingsFile());
        window.show();
        auto* chooser = window.findChild<QComboBox*>("profileChooser");
        QVERIFY(window.findChild<QToolBar*>("profileBar")->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Query Explorer"));
        chooser->setCurrentIndex(chooser->findData(QStringLiteral("test")));
        Q_EMIT chooser->activated(chooser->currentIndex());
        QCOMPARE(settings->settings().profile, std::string("test"));
        QCOMPARE(settings->settings().service.password, secret.toStdString());
        QCOMPARE(window.windowTitle(), QStringLiteral("Query Explorer - test"));
        QVERIFY(window.findChild<QLabel*>("endpointLine")->text().startsWith("test: admin at"));
        QVERIFY(!window.findChild<QLabel*>("productionBand")->isVisibleTo(&window));
    }

    // A production profile shows its band, and the first call of the session waits for a yes.
    void productionIsMarkedAndAskedOnce() {
        auto settings = owner("prod");
        ExplorerWindow window(*settings, settingsFile());
        window.show();
        auto* band = window.findChild<QLabel*>("productionBand");
        QVERIFY(band->isVisible());
        QVERIFY(band->text().contains("PRODUCTION: prod"));
        int asked = 0;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        ModalHandler answerer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr || box->objectName() != "productionQuestion") return;
            ++asked;
            box->button(answer)->click();
        });
        window.callNow();
        QCOMPARE(asked, 1);
        QVERIFY(!window.busy());
        QVERIFY(shelltest::statusLineOf(window)->text().contains("Not called"));
        answer = QMessageBox::Yes;
        window.callNow();
        QCOMPARE(asked, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
        QCOMPARE(shelltest::rowsModelOf(window)->rowCount(), 10);
        window.callNow();  // asked once a session
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
        QCOMPARE(asked, 2);

        // The main window shows the band too, above its stored layout.
        auto mainOwner = owner("prod");
        shell::MessageBoxPresenter presenter(QStringLiteral("Form1"));
        shell::MainWindow main(mainOwner->settings().service, presenter, settingsFile());
        main.settingsOwner().setSources(mainOwner->sources());
        main.settingsOwner().change(mainOwner->settings());
        main.show();
        QCOMPARE(main.windowTitle(), QStringLiteral("Form1 - prod"));
        QVERIFY(main.findChild<QLabel*>("productionBand")->isVisible());
        QCOMPARE(main.clientArea()->size(), shell::MainWindow::clientSize);
    }

    // Add, rename and remove a profile in the Settings dialog; Cancel changes nothing.
    void theSettingsDialogManagesProfiles() {
        auto settings = owner("test");
        shell::MessageBoxPresenter presenter(QStringLiteral("Settings"));
        QStringList names;
        QStringList messages;
        QPointer<QInputDialog> answered;
        // What the user does in the dialog, once it is open; names go to the name boxes.
        std::function<void(shell::SettingsDialog&)> actions;
        QPointer<shell::SettingsDialog> driven;
        ModalHandler handler([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                if (input == answered || names.isEmpty()) return;  // closing
                answered = input;
                input->setTextValue(names.takeFirst());
                input->accept();
            } else if (auto* dialog = qobject_cast<shell::SettingsDialog*>(modal)) {
                if (dialog == driven) return;
                driven = dialog;
                // Not from this handler: the name boxes need it while the actions run.
                QTimer::singleShot(0, dialog, [&, dialog] {
                    actions(*dialog);
                    dialog->accept();
                });
            }
        });
        const auto click = [](shell::SettingsDialog& dialog, const char* button) {
            dialog.findChild<QPushButton*>(button)->click();
        };

        names = {"staging", "stage2"};
        actions = [&](shell::SettingsDialog& dialog) {
            click(dialog, "addProfileButton");
            dialog.findChild<QLineEdit*>("SecurityUserNameEdit")->setText("stager");
            dialog.findChild<QCheckBox*>("productionBox")->setChecked(true);
            click(dialog, "renameProfileButton");
        };
        QVERIFY(shell::editSettings(*settings, presenter, settingsFile(), nullptr));
        QCOMPARE(messages, QStringList());
        QCOMPARE(settings->settings().profile, std::string("stage2"));
        QVERIFY(settings->settings().production);
        const auto stored = shell::SettingsFile(settingsFile()).profile("stage2");
        QVERIFY(stored);
        QVERIFY(stored->production);
        QCOMPARE(stored->values.find("SecurityUserName"), std::string("stager"));
        QVERIFY(!shell::SettingsFile(settingsFile()).profile("staging"));
        QVERIFY(shell::SettingsFile(settingsFile()).profile("test"));  // the others stay

        // Another profile chosen in the dialog comes with the secrets the keyring holds for it.
        actions = [&](shell::SettingsDialog& dialog) {
            auto* chooser = dialog.findChild<QComboBox*>("settingsProfileChooser");
            chooser->setCurrentIndex(chooser->findData(QStringLiteral("prod")));
            Q_EMIT chooser->activated(chooser->currentIndex());
            QCOMPARE(dialog.findChild<QLineEdit*>("SecurityPasswordEdit")->text(), QString());
        };
        QVERIFY(shell::editSettings(*settings, presenter, settingsFile(), nullptr));
        QCOMPARE(settings->settings().profile, std::string("prod"));
        QCOMPARE(settings->settings().service.password, secret.toStdString());

        // A name taken is refused with a message; removing leaves the general settings.
        names = {"test"};
        actions = [&](shell::SettingsDialog& dialog) {
            click(dialog, "addProfileButton");
            click(dialog, "removeProfileButton");
        };
        QVERIFY(shell::editSettings(*settings, presenter, settingsFile(), nullptr));
        QCOMPARE(messages, QStringList{"There is a profile \"test\" already."});
        QVERIFY(!shell::SettingsFile(settingsFile()).profile("prod"));
        QCOMPARE(
            shell::systemKeyring()->read(shell::keyringKey("prod", *shell::findSecret("password"))),
            std::nullopt);  // its secret went with it
        QCOMPARE(settings->settings().profile, std::string());
    }

    // "Remember in the system keyring" keeps the HTTP password for the profile: the next run
    // has it without a dialog.
    void theCredentialsDialogRemembersInTheKeyring() {
        testsupport::AuthServer server(testsupport::AuthServer::Scheme::Basic, "heidi",
                                       "Http-Remembered-5", "first-2rows.http");
        QCOMPARE(client({"profile", "add", "web", "--endpoint",
                         QString::fromStdString(server.endpointUrl()), "--http-user", "heidi"})
                     .exitCode,
                 0);
        auto settings = owner("web");
        ExplorerWindow window(*settings, settingsFile());
        window.show();
        int asked = 0;
        ModalHandler typist([&](QWidget* modal) {
            auto* dialog = qobject_cast<shell::CredentialsDialog*>(modal);
            if (dialog == nullptr) return;
            ++asked;
            auto* remember = dialog->findChild<QCheckBox*>("rememberInKeyring");
            QVERIFY(remember != nullptr && !remember->isChecked());
            remember->setChecked(true);
            dialog->findChild<QLineEdit*>("credentialsPasswordEdit")->setText("Http-Remembered-5");
            dialog->accept();
        });
        window.callNow();
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
        QCOMPARE(asked, 1);
        QCOMPARE(server.accepted(), 1);
        QCOMPARE(shell::SettingsFile(settingsFile()).profile("web")->storedSecrets,
                 std::vector<std::string>{"http-password"});
        // A new run of the command line: the keyring gives it.
        const auto again = client({"call", "first", "--profile", "web"});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(server.accepted(), 2);
        QVERIFY(filesHolding("Http-Remembered-5").isEmpty());
    }

    // The canary: the secret went through the keyring, the command line (traced), the
    // explorer, its exports and the Settings dialog, and no file under the home holds it.
    void theSecretIsInNoFile() {
        const auto listed = client({"profile", "list"});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY(listed.out.contains("password"));
        const auto call = client({"call", "first", "--profile", "test", "--trace"});
        QVERIFY2(call.exitCode == 0, qPrintable(call.err));
        QVERIFY(call.out.contains("Item 3"));  // the stored password was accepted
        for (const QString& text : {listed.out, listed.err, call.out, call.err}) {
            QVERIFY(!text.contains(secret));
        }

        auto settings = owner("test");
        {
            ExplorerWindow window(*settings, settingsFile());
            window.show();
            window.callNow();
            QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 20000);
            QCOMPARE(shelltest::rowsModelOf(window)->rowCount(), 10);
            QVERIFY(!window.saveCsv(QDir::home().filePath("rows.csv")));
            QVERIFY(!window.saveJson(QDir::home().filePath("result.json")));
            shell::MessageBoxPresenter presenter(QStringLiteral("Settings"));
            ModalHandler ok([](QWidget* modal) {
                if (auto* dialog = qobject_cast<shell::SettingsDialog*>(modal)) dialog->accept();
            });
            QVERIFY(shell::editSettings(*settings, presenter, settingsFile(), &window));
            window.close();
        }
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(QFile::exists(QDir::home().filePath("rows.csv")));
        const QStringList holding = filesHolding(secret);
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(", ")));
    }
};

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    QApplication application(argc, argv);
    ProfileWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "profile_windows_test.moc"
