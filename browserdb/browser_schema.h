// The browser database's schema, shared by the mock that reads it and by whatever writes it
// (the mock's sample, the client's clone): the descriptor table "dataquery_browsers" names
// each browser's query, table, columns and filters; each browser's rows live in a table of
// their own keyed by an INTEGER PRIMARY KEY column "id".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mock {

inline constexpr std::string_view descriptorTable = "dataquery_browsers";
// Every browser table keys its rows with this INTEGER PRIMARY KEY column.
inline constexpr std::string_view keyColumn = "id";

// The descriptor table; created when missing.
inline constexpr std::string_view descriptorSchema = R"SQL(
CREATE TABLE IF NOT EXISTS dataquery_browsers (
  browser_name TEXT PRIMARY KEY,
  query_name   TEXT NOT NULL UNIQUE,
  table_name   TEXT NOT NULL,
  columns      TEXT NOT NULL,
  filters      TEXT NOT NULL DEFAULT ''
);
)SQL";

struct ColumnDescription {
    std::string name;  // a column of the browser's table, sent as columnAlias
    std::string type;  // sent as columnType: Integer, String, Float, Date...

    bool operator==(const ColumnDescription&) const = default;
};

struct FilterDescription {
    std::int32_t id = 0;
    std::string caption;
    std::string type;
    bool range = false;
    std::string list;

    bool operator==(const FilterDescription&) const = default;
};

struct BrowserDescription {
    std::string browserName;
    std::string queryName;
    std::string tableName;
    std::vector<ColumnDescription> columns;
    std::vector<FilterDescription> filters;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for [A-Za-z_][A-Za-z0-9_]*.
bool isPlainIdentifier(std::string_view name);
// Whether two identifiers name the same SQLite column (SQLite ignores ASCII case).
bool sameIdentifier(std::string_view a, std::string_view b);
// "a:b,c:d" -> columns; throws StoreError.
std::vector<ColumnDescription> parseColumns(std::string_view text);
// One filter a line, "id|caption|type|range|list"; throws StoreError.
std::vector<FilterDescription> parseFilters(std::string_view text);

// The descriptor's texts that parse back to exactly these descriptions; throws StoreError
// naming the value the descriptor cannot keep (a separator inside a text, spaces at its
// ends, a column name that is no plain identifier).
std::string formatColumns(const std::vector<ColumnDescription>& columns);
std::string formatFilters(const std::vector<FilterDescription>& filters);

}  // namespace mock
