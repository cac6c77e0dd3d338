/*
 * Builds browser tables and their descriptor rows with the SQLite C API, inside one transaction
 * that lasts from construction to commit() or destruction. beginBrowser checks the description,
 * removes what the browser of that name had, creates a new table and prepares the insert
 * statement; addRow then binds and runs that statement once per row. The two share insert_,
 * places_ and current_, which describe the browser last begun, so rows must follow their
 * beginBrowser. Failures are thrown as StoreError, and the destructor undoes uncommitted work.
 */
#include "browserdb/browser_writer.h"

#include <sqlite3.h>

#include <cctype>

namespace mock {

namespace {

std::string quotedName(std::string_view identifier) {
    // Only plain identifiers get here, so the quotes need no escaping.
    return "\"" + std::string(identifier) + "\"";
}

}  // namespace

// existed_ is read before SQLite opens the path, because opening with the create flag can make the
// file, and the cleanup needs to know whether it was there before.
BrowserWriter::BrowserWriter(const std::filesystem::path& file)
    : file_(file), existed_(std::filesystem::exists(file)) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails, to carry the message; it is
        // null only when memory ran out. The message is copied before the handle is closed.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open '" + file.string() + "': " + message);
    }
    // A constructor that throws gets no destructor call, so the handle and a newly made file are
    // cleared up here.
    try {
        // Another writer waits for this one rather than failing at once.
        sqlite3_busy_timeout(db_, 5000);
        // IMMEDIATE takes the write lock now, so a conflict with another writer shows here and not
        // halfway through the rows.
        execute("BEGIN IMMEDIATE");
        execute(std::string(descriptorSchema));
    } catch (...) {
        sqlite3_close(db_);
        if (!existed_) {
            std::error_code ignored;
            std::filesystem::remove(file_, ignored);
        }
        throw;
    }
}

BrowserWriter::~BrowserWriter() {
    // A connection with an unfinalized statement refuses to close, so the statement goes first;
    // finalizing null does nothing.
    sqlite3_finalize(insert_);
    // Closing inside the transaction rolls it back.
    if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    if (!committed_ && !existed_) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

void BrowserWriter::execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StoreError(file_.string() + ": " + message);
    }
}

namespace {

// Runs a statement with text parameters; calls `row` for each row it answers.
template <class OnRow>
void query(sqlite3* db, const std::string& sql, const std::vector<std::string>& parameters,
           OnRow row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        sqlite3_bind_text(stmt, static_cast<int>(i) + 1, parameters[i].data(),
                          static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // SQL NULL comes back as a null pointer and reads as the empty text.
    const auto* p = sqlite3_column_text(stmt, column);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
}

}  // namespace

// Derives a plain identifier from the name: "Sales 2024" gives browser_sales_2024, and if that is
// taken browser_sales_2024_2, then _3. Each byte other than an ASCII letter or digit becomes an
// underscore, so different names can share a base and the number tells them apart.
std::string BrowserWriter::freeTableName(std::string_view browserName) {
    std::string base = "browser_";
    for (const char c : browserName) {
        const auto u = static_cast<unsigned char>(c);
        base += std::isalnum(u) != 0 && u < 0x80 ? static_cast<char>(std::tolower(u)) : '_';
        // Leaves room for the number below the 128 characters isPlainIdentifier accepts.
        if (base.size() >= 60) break;
    }
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? base : base + "_" + std::to_string(n);
        bool taken = false;
        query(db_, "SELECT 1 FROM sqlite_master WHERE lower(name) = lower(?1)", {name},
              [&](sqlite3_stmt*) { taken = true; });
        if (!taken) return name;
    }
}

void BrowserWriter::beginBrowser(BrowserDescription browser) {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Both texts are made before the database is touched, so a description that cannot be kept
    // changes nothing in the transaction.
    const std::string columnsText = formatColumns(browser.columns);
    const std::string filtersText = formatFilters(browser.filters);
    for (std::size_t i = 0; i < browser.columns.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (sameIdentifier(browser.columns[i].name, browser.columns[j].name)) {
                throw StoreError("the column '" + browser.columns[i].name +
                                 "' appears twice, which a table cannot hold");
            }
        }
    }
    std::string otherBrowser;
    query(db_,
          "SELECT browser_name FROM dataquery_browsers WHERE query_name = ?1 AND "
          "browser_name <> ?2",
          {browser.queryName, browser.browserName},
          [&](sqlite3_stmt* stmt) { otherBrowser = columnText(stmt, 0); });
    if (!otherBrowser.empty()) {
        throw StoreError("the browser '" + otherBrowser + "' in " + file_.string() +
                         " has the same query name '" + browser.queryName + "'");
    }
    // The browser this one replaces: its table goes with it.
    std::vector<std::string> oldTables;
    // The names are collected first and the tables dropped after the query ends, since SQLite will
    // not drop a table while a SELECT is still running on the connection.
    query(db_, "SELECT table_name FROM dataquery_browsers WHERE browser_name = ?1",
          {browser.browserName},
          [&](sqlite3_stmt* stmt) { oldTables.push_back(columnText(stmt, 0)); });
    for (const std::string& table : oldTables) {
        if (isPlainIdentifier(table)) execute("DROP TABLE IF EXISTS " + quotedName(table));
    }
    query(db_, "DELETE FROM dataquery_browsers WHERE browser_name = ?1", {browser.browserName},
          [](sqlite3_stmt*) {});

    // Chosen after the old table is dropped, so a replaced browser can get its former table name
    // back.
    browser.tableName = freeTableName(browser.browserName);
    // TEXT columns keep each value as the service wrote it: "10.50" stays "10.50".
    std::string create = "CREATE TABLE " + quotedName(browser.tableName) + " (" +
                         quotedName(keyColumn) + " INTEGER PRIMARY KEY";
    std::string insert =
        "INSERT INTO " + quotedName(browser.tableName) + " (" + quotedName(keyColumn);
    std::string placeholders = "?1";
    places_.clear();
    int place = 2;
    for (const ColumnDescription& column : browser.columns) {
        // The key column is in the table already and gets no second place. Columns code, ID, name
        // give the places 2, -1, 3 and the placeholders ?1, ?2, ?3.
        if (sameIdentifier(column.name, keyColumn)) {
            places_.push_back(-1);
            continue;
        }
        create += ", " + quotedName(column.name) + " TEXT";
        insert += ", " + quotedName(column.name);
        placeholders += ", ?" + std::to_string(place);
        places_.push_back(place++);
    }
    execute(create + ")");
    query(db_,
          "INSERT INTO dataquery_browsers (browser_name, query_name, table_name, columns, "
          "filters) VALUES (?1, ?2, ?3, ?4, ?5)",
          {browser.browserName, browser.queryName, browser.tableName, columnsText, filtersText},
          [](sqlite3_stmt*) {});
    insert += ") VALUES (" + placeholders + ")";
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    current_ = std::move(browser);
}

void BrowserWriter::addRow(std::int32_t primaryKey,
                           const std::vector<std::optional<std::string_view>>& values) {
    if (insert_ == nullptr) throw StoreError("a row before its browser");
    if (values.size() != places_.size()) {
        throw StoreError("the row of key " + std::to_string(primaryKey) + " has " +
                         std::to_string(values.size()) + " values for " +
                         std::to_string(places_.size()) + " columns");
    }
    // A statement that has run must be reset before new values can be bound to it.
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    sqlite3_bind_int(insert_, 1, primaryKey);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The comparison is on text: for key 7 only "7" passes, while "07" or nil throws.
        if (places_[i] < 0) {
            // The table's key column is the key: a value that is not the key cannot be kept.
            if (values[i] != std::to_string(primaryKey)) {
                throw StoreError("the column '" + current_.columns[i].name +
                                 "' of the row of key " + std::to_string(primaryKey) + " holds " +
                                 (values[i] ? "'" + std::string(*values[i]) + "'" : "nil") +
                                 ", not the key, which the mock's key column must be");
            }
            continue;
        }
        if (!values[i]) {
            sqlite3_bind_null(insert_, places_[i]);
            continue;
        }
        sqlite3_bind_text(insert_, places_[i], values[i]->data(),
                          static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(insert_);
    // The primary key is the table's sole constraint, so this result means a repeated key.
    if (rc == SQLITE_CONSTRAINT) {
        throw StoreError("the browser '" + current_.browserName + "' has the key " +
                         std::to_string(primaryKey) + " twice");
    }
    if (rc != SQLITE_DONE) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
}

void BrowserWriter::commit() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    execute("COMMIT");
    // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
    committed_ = true;
}

}  // namespace mock
