// The main window MainWindow with its one button testButton, whose click runs the
// service test action on a worker thread, and the menus for the settings, the Query
// Explorer and the about box.
#pragma once

#include <exception>
#include <memory>

#include <QMainWindow>

#include "shell/app/presenter.h"
#include "shell/app/redactor.h"
#include "shell/app/settings.h"

class QPushButton;

namespace shell {

class CallWorker;
class ExplorerWindow;
class SuiteRunnerWindow;
class SettingsOwner;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The client area below the menu bar keeps the stored 643 x 304 layout.
    static constexpr QSize clientSize{643, 304};
    static constexpr QRect testButtonGeometry{72, 24, 169, 25};

    // An empty settingsFile keeps changed settings in memory only. The window owns the
    // program's settings; the explorer it opens reads and changes the same ones.
    MainWindow(ServiceTestSettings settings, Presenter& presenter, QString settingsFile = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* clientArea() const { return centralWidget(); }
    QPushButton* testButton() const { return testButton_; }
    const ServiceTestSettings& settings() const { return settings_.service; }
    const ConnectionSettings& connectionSettings() const { return settings_.connection; }
    void setConnectionSettings(const ConnectionSettings& connection);
    SettingsOwner& settingsOwner() const { return *owner_; }
    // The Query Explorer once it was opened, else null.
    ExplorerWindow* explorer() const { return explorer_.get(); }
    // The suite runner once it was opened, else null.
    SuiteRunnerWindow* suiteRunner() const { return suiteRunner_.get(); }
    // Whether the test action is running.
    bool testRunning() const;

public Q_SLOTS:
    // Starts the service test action on the worker; the button stays disabled until it
    // ends. Its boxes come on this thread in order; its errors go on to the application's
    // default handling.
    void onTestClicked();
    void editSettings();
    void openExplorer();
    void openSuiteRunner();
    void showAbout();

private:
    void testEnded(const std::exception_ptr& error, const Redactor& redactor);
    void editSettingsOver(QWidget* parent);

    SettingsOwner* owner_;             // a child of the window
    const ProgramSettings& settings_;  // the owner's: always the ones in effect
    Presenter& presenter_;
    QString settingsFile_;
    QPushButton* testButton_;
    CallWorker* worker_;
    std::unique_ptr<ExplorerWindow> explorer_;
    std::unique_ptr<SuiteRunnerWindow> suiteRunner_;
    bool profileBarShown_ = false;
};

// "Tahoma" 11 px where installed, else the desktop's sans-serif at that pixel height.
QFont storedLayoutFont();

}  // namespace shell
