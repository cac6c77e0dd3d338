/*
 * Builds the main window, runs the service test from its button and opens the settings dialog, the
 * explorer and the suite runner. settings_ refers to the settings held by owner_, so a change made
 * through the owner is seen here with nothing copied back. A test run works on copies on the
 * worker's side, shows its boxes through a ForwardingPresenter and ends in a callback that reports
 * the error and enables the button again. The explorer and the runner are made at their first
 * opening and reused after that.
 */
#include "shell/window/main_window.h"
#include "shell/runner/suite_runner_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "shell/app/error_text.h"
#include "shell/app/redactor.h"
#include "shell/app/service_session.h"
#include "shell/app/service_test_action.h"
#include "shell/app/settings_owner.h"
#include "shell/desktop/application.h"
#include "shell/desktop/call_worker.h"
#include "shell/desktop/forwarding_presenter.h"
#include "shell/desktop/profile_bar.h"
#include "shell/desktop/send_failure_resolver.h"
#include "shell/explorer/explorer_window.h"
#include "shell/window/settings_dialog.h"

namespace shell {

QFont storedLayoutFont() {
    const QString stored = QStringLiteral("Tahoma");
    // Qt would quietly put another family in place of a missing one, so the list of families is
    // asked first and the desktop's own font taken instead.
    QFont font = QFontDatabase::families().contains(stored)
                     ? QFont(stored)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points: the text must fit a button of fixed size (169 x 25) whatever the
    // screen's resolution.
    font.setPixelSize(11);
    // The desktop's general font may be set bold or italic, so the styles are cleared for both
    // cases.
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

// settings_ is initialised from owner_, which must therefore stay declared before it in the class.
// The owner and the worker are children of the window and are deleted with it.
MainWindow::MainWindow(ServiceTestSettings settings, Presenter& presenter, QString settingsFile,
                       QWidget* parent)
    : QMainWindow(parent),
      owner_(new SettingsOwner({std::move(settings), {}}, this)),
      settings_(owner_->settings()),
      presenter_(presenter),
      settingsFile_(std::move(settingsFile)),
      worker_(new CallWorker(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Form1"));

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(tr("&Settings..."), this, &MainWindow::editSettings);
    fileMenu->addSeparator();
    // The explorer and the suite runner are windows of their own (no parent): Quit closes them
    // too, cancelling their calls, so no window is left to keep the program running.
    fileMenu->addAction(tr("&Quit"), QKeySequence::Quit, this, [this] {
        if (explorer_) explorer_->close();
        if (suiteRunner_) suiteRunner_->close();
        close();
    });
    QMenu* toolsMenu = menuBar()->addMenu(tr("&Tools"));
    toolsMenu->addAction(tr("Query &Explorer..."), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                         &MainWindow::openExplorer);
    toolsMenu->addAction(tr("Run &Suites..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this,
                         &MainWindow::openSuiteRunner);
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(tr("&About"), this, &MainWindow::showAbout);

    // The stored layout lives in the client area, in the button-face colour.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFont(storedLayoutFont());
    client->setBackgroundRole(QPalette::Button);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    testButton_ = new QPushButton(QStringLiteral("Test DataQueryService"), client);
    testButton_->setObjectName(QStringLiteral("testButton"));
    // The client area has no layout manager, so this position and size stay as given when the
    // window is resized.
    testButton_->setGeometry(testButtonGeometry);
    testButton_->setFocus();
    connect(testButton_, &QPushButton::clicked, this, &MainWindow::onTestClicked);

    // Above the stored layout, so the client area keeps it.
    auto* profiles = new ProfileBar(*owner_, this);
    addToolBar(Qt::TopToolBarArea, profiles);
    connect(profiles, &ProfileBar::shown, this, [this, profiles] {
        setWindowTitle(ProfileBar::titled(QStringLiteral("Form1"), settings_));
        // The bar comes and goes with the profiles; the client area keeps its size.
        const bool barShown = !profiles->isHidden();
        // The signal can come with the bar's visibility unchanged, for instance when only the
        // title differs. Without this test each one would make the window taller or shorter again.
        if (barShown == profileBarShown_) return;
        profileBarShown_ = barShown;
        resize(width(), height() + (barShown ? 1 : -1) * profiles->sizeHint().height());
    });

    // No move(): the window system picks the place; only the size is stored.
    resize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
}

// Defined here, where the explorer's and the runner's types are complete, as unique_ptr needs to
// delete them. Members go before the QObject children, so both windows are gone before the owner
// they read from.
MainWindow::~MainWindow() = default;

void MainWindow::setConnectionSettings(const ConnectionSettings& connection) {
    // The owner takes the settings as a whole, so a full copy is changed: the service settings and
    // the profile stay as they are.
    ProgramSettings changed = settings_;
    changed.connection = connection;
    owner_->change(std::move(changed));
}

bool MainWindow::testRunning() const {
    return worker_->busy();
}

void MainWindow::onTestClicked() {
    // The slot is public and can be called while the button is disabled; a second run is then
    // dropped.
    if (worker_->busy()) return;
    // Settings no request can carry fail at once, from the click, as they always did.
    if (const auto problem = serviceTestSettingsProblem(settings_.service)) {
        throw SettingsError(*problem);
    }
    // Read before the button is disabled, because Qt takes the focus from a disabled widget.
    const bool hadFocus = testButton_->hasFocus();
    testButton_->setEnabled(false);
    // The masks of the session's error, handed from the worker once the job is done with them.
    auto redactor = std::make_shared<Redactor>(redactorOf(settings_));
    worker_->start(
        [settings = settings_, target = &presenter_, context = worker_, file = settingsFile_,
         window = QPointer<QWidget>(this), redactor](ServiceSession& session) {
            const auto cancelled = [&session] { return session.cancelled(); };
            ForwardingPresenter boxes(*target, context, cancelled);
            // Outside the try block: when this fails, the redactor keeps the masks made from the
            // settings before the start.
            session.reset(settings,
                          windowResolver(window.data(), cancelled, {file, settings.profile}));
            try {
                runServiceTest(session, boxes);
            } catch (...) {
                *redactor = session.redactor();
                throw;
            }
        },
        [this, hadFocus, redactor](const std::exception_ptr& error) {
            testEnded(error, *redactor);  // its box belongs to the action
            testButton_->setEnabled(true);
            // The focus returns only if no widget has it now, so a field the user went to
            // meanwhile keeps it.
            if (hadFocus && QApplication::focusWidget() == nullptr) testButton_->setFocus();
        });
}

void MainWindow::testEnded(const std::exception_ptr& error, const Redactor& redactor) {
    if (!error) return;
    // Under a plain QApplication, which has no such handling, the error is shown here instead,
    // masked by the same redactor; a silent abort shows nothing.
    if (auto* application = dynamic_cast<Application*>(QCoreApplication::instance())) {
        application->handleException(this, error, &redactor);
    } else if (!isSilentAbort(error)) {
        presenter_.showError(QString::fromStdString(redactor(errorBoxText(error).toStdString())));
    }
}

void MainWindow::editSettings() {
    editSettingsOver(this);
}

void MainWindow::editSettingsOver(QWidget* parent) {
    // Qualified, because the member function of the same name would hide the free one.
    shell::editSettings(*owner_, presenter_, settingsFile_, parent);
}

void MainWindow::openExplorer() {
    // The signal is connected only when the window is made; connecting at each opening would bring
    // up the dialog several times for one request.
    if (!explorer_) {
        explorer_ = std::make_unique<ExplorerWindow>(*owner_, settingsFile_);
        connect(explorer_.get(), &ExplorerWindow::settingsRequested, this,
                [this] { editSettingsOver(explorer_.get()); });
    }
    explorer_->show();
    explorer_->raise();
    explorer_->activateWindow();
}

void MainWindow::openSuiteRunner() {
    if (!suiteRunner_) {
        // The runner gets a function and not a copy, so it reads the settings in effect at the
        // time it asks.
        suiteRunner_ =
            std::make_unique<SuiteRunnerWindow>([owner = owner_] { return owner->settings(); });
    }
    suiteRunner_->show();
    suiteRunner_->raise();
    suiteRunner_->activateWindow();
}

void MainWindow::showAbout() {
    QMessageBox::about(this, tr("About"),
                       tr("dataquery-client %1\n\nTests a DataQueryService endpoint: "
                          "its test operation, then its first operation, both signed "
                          "with a WS-Security UsernameToken.")
                           .arg(QStringLiteral(DQ_VERSION)));
}

}  // namespace shell
