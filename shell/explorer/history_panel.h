// The History tab: every call since the program started, newest first; picking one shows
// its record again, "Use these arguments" puts its call back in the form and "Save as
// case..." keeps it in a suite file.
#pragma once

#include <memory>

#include <QWidget>

#include "shell/explorer/call_record.h"

class QPushButton;
class QTableView;

namespace shell {

class CallHistory;

class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPanel(QWidget* parent = nullptr);

    CallHistory* history() const { return history_; }
    QTableView* view() const { return view_; }

Q_SIGNALS:
    void recordPicked(const std::shared_ptr<const shell::CallRecord>& record);
    void reuseRequested(const dataquery::Call& call);
    void saveAsCaseRequested(const std::shared_ptr<const shell::CallRecord>& record);

private:
    CallHistory* history_;
    QTableView* view_;
};

}  // namespace shell
