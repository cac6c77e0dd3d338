#include "shell/compare/row_matcher.h"

#include <algorithm>

namespace shell {

namespace {
constexpr const char* none = "(none)";
}

RowMatcher::RowMatcher(CompareOptions options) : options_(std::move(options)) {
    checkingOrder_ = !options_.ignoreOrder;
}

void RowMatcher::add(const std::vector<const dataquery::item7*>& left,
                     const std::vector<const dataquery::item7*>& right, ComparedCase& into) {
    for (const dataquery::item7* row : left) take(0, *row, into);
    for (const dataquery::item7* row : right) take(1, *row, into);
    drainOrder();
}

void RowMatcher::take(int side, const dataquery::item7& row, ComparedCase& into) {
    Cells cells;
    cells.reserve(row.columns.size());
    for (const auto& column : row.columns) {
        if (!column || options_.ignores(column->columnAlias)) continue;
        columns_[side].try_emplace(column->columnAlias, column->columnType);
        cells.emplace_back(column->columnAlias, column->columnValue);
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
        found_.keys.push_back({"key " + std::to_string(key), side == 0 ? "twice" : "once",
                               side == 0 ? "once" : "twice"});
        return;
    }
    if (checkingOrder_) order_[side].push_back(key);
}

void RowMatcher::compareCells(std::int32_t key, const Cells& left, const Cells& right,
                              ComparedCase& into) {
    bool changed = false;
    const auto find = [](const Cells& cells, const std::string& alias) -> const std::string* {
        for (const auto& [name, value] : cells) {
            if (name == alias) return &value;
        }
        return nullptr;
    };
    for (const auto& [alias, value] : left) {
        const std::string* other = find(right, alias);
        // A column the other side has nowhere is a difference of the column sets.
        if (other == nullptr && !columns_[1].contains(alias)) continue;
        if (other == nullptr || *other != value) {
            into.cells.push_back({key, alias, value, other != nullptr ? *other : none});
            changed = true;
        }
    }
    for (const auto& [alias, value] : right) {
        if (find(left, alias) == nullptr && columns_[0].contains(alias)) {
            into.cells.push_back({key, alias, none, value});
            changed = true;
        }
    }
    ++(changed ? found_.changed : found_.unchanged);
}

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
        std::erase_if(order_[side], [&](std::int32_t key) { return pending_[side].contains(key); });
    }
    auto& onlyLeft = found_.onlyLeft;
    auto& onlyRight = found_.onlyRight;
    for (const auto& [key, cells] : pending_[0]) onlyLeft.push_back(key);
    for (const auto& [key, cells] : pending_[1]) onlyRight.push_back(key);
    std::sort(onlyLeft.begin(), onlyLeft.end());
    std::sort(onlyRight.begin(), onlyRight.end());
    pending_[0].clear();
    pending_[1].clear();
    drainOrder();
    for (const auto& [alias, type] : columns_[0]) {
        const auto other = columns_[1].find(alias);
        if (other == columns_[1].end()) {
            found_.columns.push_back({"column " + alias, type, none});
        } else if (other->second != type) {
            found_.columns.push_back({"column " + alias, type, other->second});
        }
    }
    for (const auto& [alias, type] : columns_[1]) {
        if (!columns_[0].contains(alias)) found_.columns.push_back({"column " + alias, none, type});
    }
    summary = std::move(found_);
    found_ = RowsSummary{};
}

}  // namespace shell
