// What comparing two services found, as records and never as XML text: per compared call
// or page, what the results say of themselves, the cells that differ and a side that
// failed; over all rows, matched by primary key, the rows only one side has, the column
// sets and the key order. Every report (text, JSON, JUnit) is written from this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CompareOptions {
    std::vector<std::string> ignoredColumns;  // by alias (letter case as ignoreCaseColumns says)
    bool ignoreOrder = false;
    // Column aliases match without regard to letter case ("ID" is "id").
    bool ignoreCaseColumns = false;
    // An unsuccessful result on both sides with the same error text is the same, not trouble.
    bool sameErrors = false;

    bool ignores(const std::string& column) const;
    // What a column is matched by: its alias, case-folded when letter case does not count.
    std::string columnKey(const std::string& alias) const;
};

// One thing the two sides say differently; "(none)" where a side does not say it.
struct FieldDifference {
    std::string what;
    std::string left;
    std::string right;
};

// A cell as one side answered it: no such cell in the row, a nil value, or a text.
struct CellValue {
    enum class Kind { absent, nil, text };
    Kind kind = Kind::absent;
    std::string text;  // of a text

    static CellValue of(const std::string& text, bool nil) {
        return nil ? CellValue{Kind::nil, {}} : CellValue{Kind::text, text};
    }
    bool operator==(const CellValue&) const = default;
};

struct CellDifference {
    std::int32_t key = 0;
    std::string column;
    CellValue left;
    CellValue right;
};

// A side whose call failed: the service answered a fault, or a result that says it did
// not succeed, or it could not be called at all (unreachable, an HTTP error, no message).
struct SideFailure {
    enum class Kind { fault, unsuccessful, error };
    Kind kind = Kind::fault;
    std::string code;  // a fault's code
    std::string text;  // a fault's text, the result's errorMessage, or why it was not called

    bool operator==(const SideFailure&) const = default;
};

// One compared call, or one pair of pages of a walk.
struct ComparedCase {
    std::string name;
    std::vector<FieldDifference> fields;
    std::vector<CellDifference> cells;
    std::int64_t leftRows = 0;
    std::int64_t rightRows = 0;
    bool withRows = true;  // a side answered rows (not a count or a description)
    std::optional<SideFailure> leftFailure;
    std::optional<SideFailure> rightFailure;
    // Both sides unsuccessful with the same error text, and the options call that the same.
    bool failuresExcused = false;

    // Nothing differs (whether or not a side failed).
    bool same() const { return fields.empty() && cells.empty(); }
    // A side failed: whatever the other side says, the comparison cannot be trusted.
    bool troubled() const { return (leftFailure || rightFailure) && !failuresExcused; }
};

// The rows of every case together, matched by primary key.
struct RowsSummary {
    std::int64_t unchanged = 0;
    std::int64_t changed = 0;
    // Rows matched by key that had no cell to compare on either side (every column ignored):
    // neither unchanged nor changed.
    std::int64_t uncompared = 0;
    std::vector<std::int32_t> onlyLeft;
    std::vector<std::int32_t> onlyRight;
    std::vector<FieldDifference> columns;  // "column X": its type on each side
    std::vector<FieldDifference> keys;     // a key a side answers more than once
    std::optional<FieldDifference> order;  // where the order of the keys first differs
    // Ignored columns that neither side has although rows came.
    std::vector<std::string> unknownIgnored;

    bool same() const {
        return changed == 0 && onlyLeft.empty() && onlyRight.empty() && columns.empty() &&
               keys.empty() && !order;
    }
};

enum class Verdict { same, different, trouble };

struct Comparison {
    std::string left;  // how each side was named, without secrets
    std::string right;
    std::vector<ComparedCase> cases;
    RowsSummary rows;
    double seconds = 0;  // the comparison's own time, both sides called side by side

    // Nothing differs (whether or not a side failed).
    bool same() const;
    // A side failed (trouble) before anything differs: a failure is never "the same".
    Verdict verdict() const;
};

}  // namespace shell
