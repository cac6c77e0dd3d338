// Tools > Run Suites...: suite files run against the current settings (the profile in use),
// each case's status shown as it ends, the failures alone on request, a case's messages,
// rows and exchange (password masked) when it is selected, the failed cases run again, and
// the JUnit report saved. The run goes on off the GUI thread; Cancel ends it within a second.
// The Load tab runs the first suite open as load (load_panel.h).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <QMainWindow>

#include "shell/app/settings_sources.h"
#include "shell/suite/suite_model.h"
#include "shell/suite/suite_runner.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace shell {

class FailuresFilter;
class LoadPanel;
class SuiteRunModel;

class SuiteRunnerWindow : public QMainWindow {
    Q_OBJECT
public:
    // `currentSettings` gives the settings a run uses, read when it starts.
    explicit SuiteRunnerWindow(std::function<ProgramSettings()> currentSettings,
                               QWidget* parent = nullptr);
    ~SuiteRunnerWindow() override;

    // Reads the suite files; the reason, and the suites kept as they were, when one cannot.
    std::optional<QString> openSuites(const QStringList& files);
    bool running() const;
    LoadPanel* loadPanel() const { return loadPanel_; }
    // The report of the last run, as `run --junit` writes it; the reason when it could not.
    std::optional<QString> saveJunit(const QString& path) const;

public Q_SLOTS:
    void runAll();
    void rerunFailed();
    void cancel();

Q_SIGNALS:
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Listener;

    void start(suite::RunOptions options);
    void finished(const suite::RunTotals& totals);
    void showCase(const QModelIndex& index);
    void updateControls();
    void chooseSuites();
    void saveJunitFromDialog();

    std::function<ProgramSettings()> currentSettings_;
    std::vector<suite::Suite> suites_;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    double runSeconds_ = 0;

    SuiteRunModel* model_;
    FailuresFilter* filter_;
    QLabel* files_;
    QLabel* summary_;
    QPushButton* openButton_;
    QPushButton* runButton_;
    QPushButton* rerunButton_;
    QPushButton* cancelButton_;
    QPushButton* saveButton_;
    QCheckBox* failuresOnly_;
    QSpinBox* jobs_;
    QTableView* view_;
    QTabWidget* details_;
    QPlainTextEdit* messages_;
    QTableWidget* rows_;
    QPlainTextEdit* raw_;
    QTabWidget* modes_;
    LoadPanel* loadPanel_;
};

}  // namespace shell
