// Rows of two sides matched by primary key as pages of them arrive: a row waits until the
// other side shows its key, so only the rows not yet matched are kept, never the rows
// already compared. The key order is checked the same way: a queue of keys per side,
// emptied as far as both fronts are matched. A cell one side has and the other's row
// lacks is a difference of that row; nil and the empty text are two values.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataquery/records.h"
#include "shell/compare/comparison.h"

namespace shell {

class RowMatcher {
public:
    explicit RowMatcher(CompareOptions options);

    // The rows of one page of each side (either may be empty); the cells that differ go
    // to `into`.
    void add(const std::vector<const dataquery::item7*>& left,
             const std::vector<const dataquery::item7*>& right, ComparedCase& into);
    // The rows never matched, the column sets and the order, into `summary`.
    void finish(RowsSummary& summary);

    // Rows held while they wait for the other side.
    std::size_t waiting() const { return pending_[0].size() + pending_[1].size(); }

private:
    struct Cell {
        std::string key;    // what the column is matched by
        std::string alias;  // as the side named it
        CellValue value;
    };
    using Cells = std::vector<Cell>;
    struct Column {
        std::string alias;
        std::string type;
    };
    void take(int side, const dataquery::item7& row, ComparedCase& into);
    void compareCells(std::int32_t key, const Cells& left, const Cells& right, ComparedCase& into);
    void drainOrder();

    CompareOptions options_;
    std::unordered_map<std::int32_t, Cells> pending_[2];
    std::map<std::string, Column> columns_[2];  // by key
    std::set<std::string> seen_;                // every column's key, ignored ones too
    bool sawRow_ = false;
    std::deque<std::int32_t> order_[2];
    bool checkingOrder_ = true;
    std::int64_t orderPosition_ = 0;
    RowsSummary found_;
};

}  // namespace shell
