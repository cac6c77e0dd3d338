// What comparing two services found, as records and never as XML text: per compared call
// or page, what the results say of themselves and the cells that differ; over all rows,
// matched by primary key, the rows only one side has, the column sets and the key order.
// Every report (text, JSON, JUnit) is written from this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CompareOptions {
    std::vector<std::string> ignoredColumns;  // by alias, exactly
    bool ignoreOrder = false;

    bool ignores(const std::string& column) const;
};

// One thing the two sides say differently; "(none)" where a side does not say it.
struct FieldDifference {
    std::string what;
    std::string left;
    std::string right;
};

struct CellDifference {
    std::int32_t key = 0;
    std::string column;
    std::string left;
    std::string right;
};

// One compared call, or one pair of pages of a walk.
struct ComparedCase {
    std::string name;
    std::vector<FieldDifference> fields;
    std::vector<CellDifference> cells;
    std::int64_t leftRows = 0;
    std::int64_t rightRows = 0;
    bool withRows = true;  // a side answered rows (not a count or a description)

    bool same() const { return fields.empty() && cells.empty(); }
};

// The rows of every case together, matched by primary key.
struct RowsSummary {
    std::int64_t unchanged = 0;
    std::int64_t changed = 0;
    std::vector<std::int32_t> onlyLeft;
    std::vector<std::int32_t> onlyRight;
    std::vector<FieldDifference> columns;  // "column X": its type on each side
    std::vector<FieldDifference> keys;     // a key a side answers more than once
    std::optional<FieldDifference> order;  // where the order of the keys first differs

    bool same() const {
        return changed == 0 && onlyLeft.empty() && onlyRight.empty() && columns.empty() &&
               keys.empty() && !order;
    }
};

struct Comparison {
    std::string left;  // how each side was named, without secrets
    std::string right;
    std::vector<ComparedCase> cases;
    RowsSummary rows;
    double seconds = 0;  // the comparison's own time, both sides called side by side

    bool same() const;
};

}  // namespace shell
