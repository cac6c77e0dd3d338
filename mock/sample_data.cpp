/*
 * Creates the SQLite database the mock can serve when it is given no other, and works out where to
 * keep it. The file is built under a temporary name and renamed into place when complete, so a
 * half-written database does not appear under the final name. The content comes from one SQL
 * script: the descriptor schema, then three browsers with 300 items, 40 customers and 120 orders,
 * computed from row numbers so that each build has the same rows. Failures to build it or to find
 * a place for it are thrown as StoreError.
 */
#include "mock/sample_data.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mock/browser_store.h"

namespace mock {

namespace {

// The sample browsers (after the descriptor table of browser_schema.h): KTRVItemBrowser
// first, since the client pages it by default.
constexpr const char* sampleBrowsers = R"SQL(
CREATE TABLE ktrv_items (id INTEGER PRIMARY KEY, name TEXT, amount REAL, posted TEXT);
CREATE TABLE ktrv_customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
CREATE TABLE ktrv_orders (id INTEGER PRIMARY KEY, customer_id INTEGER, order_date TEXT,
                          total REAL);
INSERT INTO dataquery_browsers VALUES
  ('KTRVItemBrowser', 'KTRVItemBrowserQuery', 'ktrv_items',
   'id:Integer,name:String,amount:Float,posted:Date',
   '1|Firm|Integer|0|' || char(10) || '2|Posting date|Date|1|today;this week;this month'),
  ('KTRVCustomerBrowser', 'KTRVCustomerBrowserQuery', 'ktrv_customers',
   'id:Integer,name:String,city:String',
   '1|City|String|0|Berlin;Lisbon;Oslo;Turin;Vienna'),
  ('KTRVOrderBrowser', 'KTRVOrderBrowserQuery', 'ktrv_orders',
   'id:Integer,customer_id:Integer,order_date:Date,total:Float',
   '1|Customer|Integer|0|' || char(10) || '2|Order date|Date|1|');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
  INSERT INTO ktrv_items SELECT i, 'Item ' || i, i * 10 + 0.5,
    date('2024-01-01', '+' || (i % 365) || ' days') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
  INSERT INTO ktrv_customers SELECT i, 'Customer ' || i,
    CASE i % 5 WHEN 0 THEN 'Berlin' WHEN 1 THEN 'Lisbon' WHEN 2 THEN 'Oslo'
               WHEN 3 THEN 'Turin' ELSE 'Vienna' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)
  INSERT INTO ktrv_orders SELECT i, (i % 40) + 1,
    date('2024-01-01', '+' || (i * 3 % 365) || ' days'), i * 7 + 0.25 FROM n;
)SQL";

}  // namespace

std::filesystem::path defaultSampleDatabasePath() {
    std::filesystem::path base;
    // A relative or empty XDG_DATA_HOME is passed over as if unset, and HOME is tried next. An
    // empty HOME counts as unset too, since it would give a path relative to the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        throw StoreError("neither XDG_DATA_HOME nor HOME is set; give a database with --data FILE");
    }
    return base / "dataquery-mock" / "sample.db";
}

// Replaces a file that already exists at this path; ensureSampleDatabase is the one that leaves it
// alone.
void createSampleDatabase(const std::filesystem::path& file) {
    std::error_code ec;
    // The error is not looked at here: if the directory could not be made, opening the database in
    // it fails and is reported below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // The process id keeps two mocks starting together from writing the same file. The name only
    // extends the target's, so both lie in one directory and the rename need not cross file
    // systems.
    const std::filesystem::path temporary =
        file.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    // Clears what an earlier process with the same id may have left; its tables would make the
    // CREATE TABLE statements fail.
    std::filesystem::remove(temporary, ec);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    char* error = nullptr;
    if (rc == SQLITE_OK) {
        // The schema must come first, since the sample script inserts into its dataquery_browsers
        // table. One transaction around it all spares a commit for each statement. Orders refer
        // only to existing customers: order 39 gives 39 % 40 + 1 = 40, and order 40 wraps to 1.
        rc = sqlite3_exec(
            db,
            (std::string("BEGIN;") + std::string(descriptorSchema) + sampleBrowsers + "COMMIT;")
                .c_str(),
            nullptr, nullptr, &error);
    }
    // Copied before the two calls below, which release the memory these messages lie in. Both
    // calls accept null, so they need no test when opening failed early.
    const std::string message =
        error != nullptr ? error : (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::filesystem::remove(temporary, ec);
        throw StoreError("cannot create the sample database '" + file.string() + "': " + message);
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // A second error code, so that removing the temporary file does not overwrite the rename's
        // error, which the message reports.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw StoreError("cannot create the sample database '" + file.string() +
                         "': " + ec.message());
    }
}

void ensureSampleDatabase(const std::filesystem::path& file) {
    // Only existence is tested: a file already there is kept as it is, whatever it holds.
    if (!std::filesystem::exists(file)) createSampleDatabase(file);
}

}  // namespace mock
