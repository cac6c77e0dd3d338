// The explorer's "Compare with...": the form's call made on the explorer's service and on
// another (a profile or an endpoint URL), the rows side by side, one line per key. A sign
// column and colours both tell each line apart (= the same, ≠ changed with its cells
// coloured, − only left, + only right), with a legend; Previous and Next page both sides
// together. The calls run on a thread of their own, so the window keeps answering.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <QWidget>

#include "dataquery/call.h"
#include "shell/app/call_outcome.h"
#include "shell/app/settings.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace shell {

class ServiceSession;

class CompareWindow : public QWidget {
    Q_OBJECT
public:
    // `left` are the explorer's settings; the profiles offered come from `settingsFile`.
    CompareWindow(ProgramSettings left, QString settingsFile, dataquery::Call call,
                  QWidget* parent = nullptr);
    ~CompareWindow() override;

    QComboBox* otherSide() const { return other_; }
    QTableWidget* leftTable() const { return leftTable_; }
    QTableWidget* rightTable() const { return rightTable_; }
    // A call of both sides is under way (its job is joined when its outcome is shown).
    bool busy() const { return job_.joinable(); }

public Q_SLOTS:
    // Calls both sides with the call on show (the form's, or the page stepped to).
    void compare();
    void nextPage();
    void previousPage();

Q_SIGNALS:
    // Both sides answered (or one could not be called) and the window shows it.
    void shown();

private:
    struct Outcomes {
        std::optional<CallOutcome> left;  // none: that side was not called
        std::optional<CallOutcome> right;
        QString trouble;  // a side that could not be called, named
    };
    void run(std::optional<dataquery::Call> left, std::optional<dataquery::Call> right);
    void present(const Outcomes& outcomes);
    void step(bool forward);
    void updateButtons();
    void finishJob();

    ProgramSettings leftSettings_;
    QString settingsFile_;
    std::optional<dataquery::Call> calls_[2];
    std::optional<CallOutcome> outcomes_[2];
    std::unique_ptr<ServiceSession> sides_[2];
    QString rightName_;

    std::thread job_;
    std::atomic<bool> cancelled_{false};

    QComboBox* other_;
    QPushButton* compareButton_;
    QLabel* facts_;
    QLabel* leftTitle_ = nullptr;
    QLabel* rightTitle_ = nullptr;
    QTableWidget* leftTable_;
    QTableWidget* rightTable_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* status_;
};

}  // namespace shell
