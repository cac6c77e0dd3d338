// The Query Explorer: call any operation of the service from a form, page through the
// rows, see what travelled. Calls run on a worker thread, so the window keeps answering;
// Cancel ends a call at once, and a second call cannot start while one runs.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include "shell/app/settings.h"
#include "shell/explorer/call_record.h"
#include "shell/explorer/explorer_state.h"
#include "shell/explorer/operation_call.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace shell {

class CallHistory;
class HistoryPanel;
class PagingBar;
class CallWorker;
class InfoPanel;
class OperationForm;
class RawView;
class RowsPanel;
class SettingsOwner;
class SuiteRunnerWindow;

class ExplorerWindow : public QMainWindow {
    Q_OBJECT
public:
    // An empty settingsFile remembers nothing between runs. The window reads the owner's
    // settings at each call; with settings of its own, nothing else changes them.
    explicit ExplorerWindow(SettingsOwner& settings, QString settingsFile = {},
                            QWidget* parent = nullptr);
    explicit ExplorerWindow(ProgramSettings settings, QString settingsFile = {},
                            QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    // The settings the next call uses.
    const ProgramSettings& settings() const { return settings_; }

    bool busy() const;
    // A copy of the record on show: the last call's, or the one picked in the history.
    std::shared_ptr<const CallRecord> shownRecord() const { return shown_; }

    // The rows as the table shows them (sorted, filtered), the result as `call --json`
    // writes it; the reason when the file could not be written.
    std::optional<QString> saveCsv(const QString& path) const;
    std::optional<QString> saveJson(const QString& path) const;
    // Appends the call to the suite file as a case and remembers the file for the next one.
    std::optional<QString> saveCase(const QString& path, const CallRecord& record);

public Q_SLOTS:
    // Calls what the form says; nothing while a call runs or the form is not valid.
    void callNow();
    void cancelCall();
    // The selected rows, tab-separated, to the clipboard.
    void copySelectedRows();
    // Takes in a call that ended: into the history, and on show unless it was cancelled.
    // The worker's completion comes here; so does the table benchmark.
    void ended(const std::shared_ptr<CallRecord>& record);

Q_SIGNALS:
    // File > Settings...: whoever hosts the window edits the owner's settings with its boxes.
    void settingsRequested();

protected:
    // Closing cancels the call in progress.
    void closeEvent(QCloseEvent* event) override;

    // The suite runner once it was opened, else null.
    SuiteRunnerWindow* suiteRunner() const { return suiteRunner_.get(); }

private:
    void openSuiteRunner();
    void buildMenus();
    QWidget* buildFormPanel();
    QWidget* buildResultPanel();
    void setTabOrder();
    void start(const dataquery::Call& call);
    // Before the first call of a session to a production profile, the user says yes.
    bool productionConfirmed();
    void showRecord(const std::shared_ptr<const CallRecord>& record, bool pickTab);
    void page(PageStep step);
    void updateActions();
    void showProgress(qint64 received, qint64 total);
    // While a call runs: the time taken against the limit it has, "3.2 s of 600 s".
    QString runningTime() const;
    void showStatus(const QString& text);
    // The names the state remembers, and the browser setting, in the form's lists.
    void offerNames();
    void saveFromDialog(bool json);
    void saveCaseFromDialog(const std::shared_ptr<const CallRecord>& record);
    // The address calls go to: `used` once a call has told it, else the configured one.
    void showEndpoint(const QString& used = {});

    SettingsOwner* owner_;
    const ProgramSettings& settings_;  // the owner's: always the ones in effect
    bool reloadDescription_ = false;   // the settings were applied again: fetch it anew
    QString settingsFile_;
    ExplorerState state_;
    CallWorker* worker_;
    std::shared_ptr<const CallRecord> shown_;
    std::set<std::string> confirmedProfiles_;

    OperationForm* form_ = nullptr;
    QPushButton* callButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    PagingBar* paging_ = nullptr;
    std::unique_ptr<SuiteRunnerWindow> suiteRunner_;
    QTabWidget* tabs_ = nullptr;
    RowsPanel* rows_ = nullptr;
    InfoPanel* info_ = nullptr;
    RawView* raw_ = nullptr;
    HistoryPanel* historyPanel_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* endpoint_ = nullptr;
    QAction* callAction_ = nullptr;
    QAction* cancelAction_ = nullptr;
    QAction* csvAction_ = nullptr;
    QAction* jsonAction_ = nullptr;
    QAction* compareAction_ = nullptr;
    QTimer clock_;
    QElapsedTimer running_;
};

}  // namespace shell
