// The main window MainWindow with its one button testButton, whose click runs the
// service test action, and the menus for the settings and the about box.
#pragma once

#include <QMainWindow>

#include "shell/app/presenter.h"
#include "shell/app/settings.h"

class QPushButton;

namespace shell {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The client area below the menu bar keeps the stored 643 x 304 layout.
    static constexpr QSize clientSize{643, 304};
    static constexpr QRect testButtonGeometry{72, 24, 169, 25};

    // An empty settingsFile keeps changed settings in memory only.
    MainWindow(ServiceTestSettings settings, Presenter& presenter, QString settingsFile = {},
               QWidget* parent = nullptr);

    QWidget* clientArea() const { return centralWidget(); }
    QPushButton* testButton() const { return testButton_; }
    const ServiceTestSettings& settings() const { return settings_.service; }
    const ConnectionSettings& connectionSettings() const { return settings_.connection; }
    void setConnectionSettings(ConnectionSettings connection) {
        settings_.connection = std::move(connection);
    }

public Q_SLOTS:
    // The service test action; its errors go on to the application's default handling.
    void onTestClicked();
    void editSettings();
    void showAbout();

private:
    ProgramSettings settings_;
    Presenter& presenter_;
    QString settingsFile_;
    QPushButton* testButton_;
};

// "Tahoma" 11 px where installed, else the desktop's sans-serif at that pixel height.
QFont storedLayoutFont();

}  // namespace shell
