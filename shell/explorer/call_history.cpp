/*
 * Serves the explorer's table of calls from a vector kept oldest first, turning the row numbers
 * round so that row 0 is the newest record. add() appends a record, tells the views and then runs
 * releaseBeyondBudget(), which drops the heavy parts of older records but keeps the records
 * themselves, so rows do not vanish. data() finds its record through record() and builds a cell's
 * text afresh on each request.
 */
#include "shell/explorer/call_history.h"

namespace shell {

CallHistory::CallHistory(QObject* parent) : QAbstractTableModel(parent) {}

void CallHistory::add(std::shared_ptr<CallRecord> record) {
    // The record goes to the back of the vector but shows as row 0, so the views are told of an
    // insertion at the top. The push has to stand between the two calls, where Qt expects the row
    // count to change.
    beginInsertRows({}, 0, 0);
    records_.push_back(std::move(record));
    endInsertRows();
    releaseBeyondBudget();
}

void CallHistory::releaseBeyondBudget() {
    int kept = 0;
    std::int64_t bytes = 0;
    // Newest to oldest, with totals that only grow, so past the first record over a limit the
    // older ones go too. With 51 small results, the oldest brings kept to 51 and is let go.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        CallRecord& record = **it;
        if (record.released) break;  // the older ones were let go before
        if (!record.result && !record.raw) continue;
        ++kept;
        bytes += record.receivedBytes;
        // The newest record stays whatever its size: it is the one on show.
        if (it != records_.rbegin() && (kept > keptResults || bytes > keptBytes)) {
            record.result.reset();
            record.raw.reset();
            record.released = true;
        }
    }
}

std::shared_ptr<const CallRecord> CallHistory::record(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    // With three records, row 0 reads index 2 and row 2 reads index 0.
    return records_[records_.size() - 1 - static_cast<std::size_t>(row)];
}

int CallHistory::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int CallHistory::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant CallHistory::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which record() answers null, and the cell stays empty.
    const std::shared_ptr<const CallRecord> entry = record(index.row());
    if (!entry || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    switch (index.column()) {
        case time:
            return entry->started.toString(role == Qt::DisplayRole
                                               ? QStringLiteral("HH:mm:ss")
                                               : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        case operation: {
            const std::string_view name = dataquery::operationInfo(entry->call.operation).name;
            return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
        case arguments:
            return entry->arguments;
        case outcome:
            if (role == Qt::ToolTipRole && entry->released) {
                return tr("%1 (result no longer kept; call again to see it)").arg(entry->summary);
            }
            return entry->summary;
        case duration:
            return durationText(entry->duration);
        case bytes:
            return tr("%1 sent, %2 received")
                .arg(byteText(entry->sentBytes), byteText(entry->receivedBytes));
        default:
            return {};
    }
}

QVariant CallHistory::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case time:
            return tr("Time");
        case operation:
            return tr("Operation");
        case arguments:
            return tr("Arguments");
        case outcome:
            return tr("Outcome");
        case duration:
            return tr("Duration");
        case bytes:
            return tr("Bytes");
        default:
            return {};
    }
}

}  // namespace shell
