// The calls the explorer made since the program started, newest first: time, operation,
// arguments, outcome, duration and bytes. Results and exchanges of the older calls are
// let go beyond a budget, so a long session does not keep every page in memory.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>

#include "shell/explorer/call_record.h"

namespace shell {

class CallHistory : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { time, operation, arguments, outcome, duration, bytes, columnCount_ };
    // The newest records keep their results while there are at most this many of them
    // and their responses add up to at most this many bytes.
    static constexpr int keptResults = 50;
    static constexpr std::int64_t keptBytes = std::int64_t{512} * 1024 * 1024;

    explicit CallHistory(QObject* parent = nullptr);

    // Adds the record at the top.
    void add(std::shared_ptr<CallRecord> record);
    // The record shown in that row (0: the newest).
    std::shared_ptr<const CallRecord> record(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void releaseBeyondBudget();

    std::vector<std::shared_ptr<CallRecord>> records_;  // oldest first
};

}  // namespace shell
