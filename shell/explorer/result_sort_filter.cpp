/*
 * Orders and filters the result table through the two roles the model offers for this, and
 * translates what is on show back to rows of the source model. lessThan first compares the kinds
 * of two values and compares the values themselves only within one kind.
 */
#include "shell/explorer/result_sort_filter.h"

#include <set>

#include "shell/explorer/result_table_model.h"

namespace shell {

namespace {

// 0 for an empty cell, 1 for a number, 2 for a text: the order of the kinds.
int rank(const QVariant& value) {
    if (!value.isValid()) return 0;
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Double ? 1 : 2;
}

}  // namespace

std::vector<int> ResultSortFilter::sourceRows() const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(rowCount()));
    for (int r = 0; r < rowCount(); ++r) rows.push_back(mapToSource(index(r, 0)).row());
    return rows;
}

// Several picked cells of one row count once, and the set puts the rows in shown order: cells in
// rows 5, 5 and 2 give the source rows of 2 and then 5.
std::vector<int> ResultSortFilter::sourceRows(const QModelIndexList& picked) const {
    std::set<int> shown;
    for (const QModelIndex& cell : picked) shown.insert(cell.row());
    std::vector<int> rows;
    rows.reserve(shown.size());
    for (const int row : shown) rows.push_back(mapToSource(index(row, 0)).row());
    return rows;
}

ResultSortFilter::ResultSortFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(ResultTableModel::sortRole);
    setFilterRole(ResultTableModel::fullTextRole);
    // Column -1 makes the filter look in every column; the full text role lets it match beyond the
    // shortened text on display.
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

bool ResultSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = sourceModel()->data(left, sortRole());
    const QVariant b = sourceModel()->data(right, sortRole());
    const int rankA = rank(a);
    const int rankB = rank(b);
    if (rankA != rankB) return rankA < rankB;
    if (rankA == 1) {
        // Two integers are compared as integers, since a double cannot tell 9007199254740992 from
        // 9007199254740993.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            return a.toLongLong() < b.toLongLong();
        }
        return a.toDouble() < b.toDouble();
    }
    if (rankA == 2) {
        const QString textA = a.toString();
        const QString textB = b.toString();
        const int order = QString::compare(textA, textB, Qt::CaseInsensitive);
        // Texts equal but for case get a fixed order from the exact comparison: "ABC" comes before
        // "abc".
        return order != 0 ? order < 0 : textA < textB;
    }
    // Both cells are without a value, so neither comes before the other.
    return false;
}

}  // namespace shell
