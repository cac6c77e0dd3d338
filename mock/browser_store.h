// The mock's data, read from an SQLite database in the schema of browser_schema.h.
// Table and column names come only from the descriptor, checked once at opening.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browserdb/browser_schema.h"

struct sqlite3;

namespace mock {

struct Row {
    std::int32_t primaryKey = 0;
    // One per column of the browser; none for NULL, which the service answers as nil.
    std::vector<std::optional<std::string>> values;
};

// How a row's key compares with a reference key.
enum class KeyComparison { greater, greaterOrEqual, equal, lessOrEqual, less };

class BrowserStore {
public:
    // Opens an existing database read-only and checks its descriptor; throws StoreError.
    explicit BrowserStore(const std::filesystem::path& file);
    BrowserStore(const BrowserStore&) = delete;
    BrowserStore& operator=(const BrowserStore&) = delete;
    ~BrowserStore();

    const std::vector<BrowserDescription>& browsers() const { return browsers_; }
    // The browser of that browser name or query name; null when none.
    const BrowserDescription* findQuery(std::string_view name) const;
    const BrowserDescription* findBrowser(std::string_view browserName) const;

    // Up to `limit` rows ordered by key (ascending or not), optionally only those whose
    // key compares so with `reference`.
    std::vector<Row> rows(const BrowserDescription& browser, bool ascending,
                          std::optional<KeyComparison> comparison, std::int32_t reference,
                          std::int32_t limit);
    std::int32_t count(const BrowserDescription& browser);

private:
    void loadDescriptor(sqlite3* db);
    static void checkBrowser(sqlite3* db, const BrowserDescription& browser);

    struct Connection;
    class Lease;

    std::filesystem::path file_;
    // Connections no request uses at the moment: one per request running at once, so
    // request threads never wait for each other's queries.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::vector<BrowserDescription> browsers_;
};

}  // namespace mock
