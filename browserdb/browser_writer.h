// Writes browsers into a browser database (browser_schema.h), all of them through one
// transaction: until commit() nothing of it reaches the file, and a writer destroyed
// without commit() leaves the file as it was (or leaves none, where there was none).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browserdb/browser_schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mock {

class BrowserWriter {
public:
    // Opens the file, creating it when missing, and begins the transaction; throws StoreError.
    explicit BrowserWriter(const std::filesystem::path& file);
    BrowserWriter(const BrowserWriter&) = delete;
    BrowserWriter& operator=(const BrowserWriter&) = delete;
    ~BrowserWriter();

    // Starts a browser's rows: a browser of that name already in the file is replaced
    // (its rows dropped), the others are kept. The table name is the writer's choice.
    // Throws StoreError when the descriptor cannot keep the description or another
    // browser has the same query name.
    void beginBrowser(BrowserDescription browser);
    // One row of the current browser, a value per column of its description; none is a
    // nil value, kept as NULL (the empty text stays ''). A column named like the key column
    // must hold the key. Throws StoreError (a key given twice).
    void addRow(std::int32_t primaryKey,
                const std::vector<std::optional<std::string_view>>& values);
    // Makes everything written visible in the file at once; throws StoreError.
    void commit();

private:
    void execute(const std::string& sql);
    std::string freeTableName(std::string_view browserName);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    BrowserDescription current_;
    // Per column of the current browser: its place among the insert's values, or -1 for
    // the key column, which is the key itself.
    std::vector<int> places_;
    bool committed_ = false;
    bool existed_ = false;
};

}  // namespace mock
