/*
 * Pairs the rows of two sides by primary key, whatever pages they come on. add sends the rows
 * through take, which either parks a row's cells in pending_ or hands them to compareCells with
 * the parked cells of the other side; the keys are queued in order_ on the way and compared by
 * drainOrder. finish comes last and once per matcher: it turns what is still parked into one-sided
 * keys and hands over found_, but does not reset columns_, seen_ or the order state.
 */
#include "shell/compare/row_matcher.h"

#include <algorithm>

namespace shell {

namespace {
constexpr const char* none = "(none)";
}

RowMatcher::RowMatcher(CompareOptions options) : options_(std::move(options)) {
    // Reads options_, as the parameter has been moved from by now.
    checkingOrder_ = !options_.ignoreOrder;
}

void RowMatcher::add(const std::vector<const dataquery::item7*>& left,
                     const std::vector<const dataquery::item7*>& right, ComparedCase& into) {
    for (const dataquery::item7* row : left) take(0, *row, into);
    for (const dataquery::item7* row : right) take(1, *row, into);
    drainOrder();
}

void RowMatcher::take(int side, const dataquery::item7& row, ComparedCase& into) {
    sawRow_ = true;
    Cells cells;
    cells.reserve(row.columns.size());
    for (const auto& column : row.columns) {
        if (!column) continue;
        std::string key = options_.columnKey(column->columnAlias);
        // Noted before the ignore test, so that finish can tell an ignored column that exists from
        // one no row has.
        seen_.insert(key);
        if (options_.ignores(column->columnAlias)) continue;
        // The first row with the column settles its alias and type for the side. The key is copied
        // here and moved only in the next statement.
        columns_[side].try_emplace(key, Column{column->columnAlias, column->columnType});
        cells.push_back({std::move(key), column->columnAlias,
                         CellValue::of(column->columnValue, column->columnValueNil)});
    }
    const std::int32_t key = row.primaryKey;
    auto& own = pending_[side];
    auto& other = pending_[1 - side];
    if (const auto waiting = other.find(key); waiting != other.end()) {
        if (side == 0) {
            compareCells(key, cells, waiting->second, into);
        } else {
            compareCells(key, waiting->second, cells, into);
        }
        other.erase(waiting);
    } else if (!own.try_emplace(key, std::move(cells)).second) {
        // The key already waits on its own side: the first row's cells stay, this row is not
        // compared, and returning here keeps it out of the order queue.
        found_.keys.push_back({"key " + std::to_string(key), side == 0 ? "twice" : "once",
                               side == 0 ? "once" : "twice"});
        return;
    }
    if (checkingOrder_) order_[side].push_back(key);
}

void RowMatcher::compareCells(std::int32_t key, const Cells& left, const Cells& right,
                              ComparedCase& into) {
    // With no cells on either side, as when each column is ignored, the pair counts as uncompared
    // rather than unchanged.
    if (left.empty() && right.empty()) {
        ++found_.uncompared;
        return;
    }
    bool changed = false;
    const auto find = [](const Cells& cells, const std::string& column) -> const Cell* {
        for (const Cell& cell : cells) {
            if (cell.key == column) return &cell;
        }
        return nullptr;
    };
    // A cell the other row lacks differs, whether or not the other side has the column in
    // another row: a row is never unchanged for cells that were not compared.
    for (const Cell& cell : left) {
        const Cell* other = find(right, cell.key);
        const CellValue otherValue = other != nullptr ? other->value : CellValue{};
        if (otherValue != cell.value) {
            into.cells.push_back({key, cell.alias, cell.value, otherValue});
            changed = true;
        }
    }
    // Cells in both rows were compared above; only those the left row lacks are taken here.
    for (const Cell& cell : right) {
        if (find(left, cell.key) == nullptr) {
            into.cells.push_back({key, cell.alias, CellValue{}, cell.value});
            changed = true;
        }
    }
    ++(changed ? found_.changed : found_.unchanged);
}

// Left 5, 7, 9 against right 7, 5, 9, all matched, stops at place 1 with key 5 against key 7.
void RowMatcher::drainOrder() {
    auto& left = order_[0];
    auto& right = order_[1];
    // A front still waiting for the other side blocks: it may yet be matched.
    while (checkingOrder_ && !left.empty() && !right.empty() &&
           !pending_[0].contains(left.front()) && !pending_[1].contains(right.front())) {
        ++orderPosition_;
        if (left.front() != right.front()) {
            found_.order = FieldDifference{
                "order of keys, at the row both have in place " + std::to_string(orderPosition_),
                "key " + std::to_string(left.front()), "key " + std::to_string(right.front())};
            // The first place is what the report shows; nothing more is kept for it.
            checkingOrder_ = false;
            left.clear();
            right.clear();
            return;
        }
        left.pop_front();
        right.pop_front();
    }
}

void RowMatcher::finish(RowsSummary& summary) {
    // Keys still waiting belong to one side only: they have no place in the common order.
    for (int side = 0; side < 2; ++side) {
        // Has to run before pending_ is cleared, since it reads it. Left 1, 2, 3 against right 2,
        // 3 leaves 2, 3 in both queues, so the extra key 1 makes no difference in order.
        std::erase_if(order_[side], [&](std::int32_t key) { return pending_[side].contains(key); });
    }
    auto& onlyLeft = found_.onlyLeft;
    auto& onlyRight = found_.onlyRight;
    for (const auto& [key, cells] : pending_[0]) onlyLeft.push_back(key);
    for (const auto& [key, cells] : pending_[1]) onlyRight.push_back(key);
    // pending_ is a hash map, so its keys come out in no useful order.
    std::sort(onlyLeft.begin(), onlyLeft.end());
    std::sort(onlyRight.begin(), onlyRight.end());
    pending_[0].clear();
    pending_[1].clear();
    drainOrder();
    for (const auto& [key, column] : columns_[0]) {
        const auto other = columns_[1].find(key);
        if (other == columns_[1].end()) {
            found_.columns.push_back({"column " + column.alias, column.type, none});
        } else if (other->second.type != column.type) {
            found_.columns.push_back({"column " + column.alias, column.type, other->second.type});
        }
    }
    for (const auto& [key, column] : columns_[1]) {
        if (!columns_[0].contains(key)) {
            found_.columns.push_back({"column " + column.alias, none, column.type});
        }
    }
    // Without a single row no column is known, so an ignored name cannot be called unknown.
    if (sawRow_) {
        for (const std::string& ignored : options_.ignoredColumns) {
            if (!seen_.contains(options_.columnKey(ignored)))
                found_.unknownIgnored.push_back(ignored);
        }
    }
    summary = std::move(found_);
    found_ = RowsSummary{};
}

}  // namespace shell
