// Rows of two sides matched by primary key as pages of them arrive: a row waits until the
// other side shows its key, so only the rows not yet matched are kept, never the rows
// already compared. The key order is checked the same way: a queue of keys per side,
// emptied as far as both fronts are matched.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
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
    using Cells = std::vector<std::pair<std::string, std::string>>;  // alias, value
    void take(int side, const dataquery::item7& row, ComparedCase& into);
    void compareCells(std::int32_t key, const Cells& left, const Cells& right, ComparedCase& into);
    void drainOrder();

    CompareOptions options_;
    std::unordered_map<std::int32_t, Cells> pending_[2];
    std::map<std::string, std::string> columns_[2];
    std::deque<std::int32_t> order_[2];
    bool checkingOrder_ = true;
    std::int64_t orderPosition_ = 0;
    RowsSummary found_;
};

}  // namespace shell
