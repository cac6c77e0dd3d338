#include "shell/window/main_window.h"

#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "shell/app/service_test_action.h"
#include "shell/window/send_failure_resolver.h"
#include "shell/window/settings_dialog.h"

namespace shell {

QFont storedLayoutFont() {
    const QString stored = QStringLiteral("Tahoma");
    QFont font = QFontDatabase::families().contains(stored)
                     ? QFont(stored)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

MainWindow::MainWindow(ServiceTestSettings settings, Presenter& presenter, QString settingsFile,
                       QWidget* parent)
    : QMainWindow(parent),
      settings_{std::move(settings), {}},
      presenter_(presenter),
      settingsFile_(std::move(settingsFile)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Form1"));

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(tr("&Settings..."), this, &MainWindow::editSettings);
    fileMenu->addSeparator();
    fileMenu->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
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
    testButton_->setGeometry(testButtonGeometry);
    testButton_->setFocus();
    connect(testButton_, &QPushButton::clicked, this, &MainWindow::onTestClicked);

    // No move(): the window system picks the place; only the size is stored.
    resize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
}

void MainWindow::onTestClicked() {
    runServiceTest(settings_.service, presenter_, settings_.connection, windowResolver(this));
}

void MainWindow::editSettings() {
    SettingsDialog dialog(settings_.service, presenter_, this);
    dialog.setConnectionSettings(settings_.connection);
    if (dialog.exec() != QDialog::Accepted) return;
    settings_.service = dialog.settings();
    settings_.connection = dialog.connectionSettings();
    if (!settingsFile_.isEmpty()) {
        writeSettingsFile(settingsFile_, settings_.service, settings_.connection);
    }
}

void MainWindow::showAbout() {
    QMessageBox::about(this, tr("About"),
                       tr("dataquery-client %1\n\nTests a DataQueryService endpoint: "
                          "its test operation, then its first operation, both signed "
                          "with a WS-Security UsernameToken.")
                           .arg(QStringLiteral(DQ_VERSION)));
}

}  // namespace shell
