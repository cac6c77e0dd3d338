/*
 * Serves the rows of a database's browsers to requests that may run at the same time. The
 * constructor opens one connection, loads the descriptor over it, checks each browser against its
 * real table and keeps the connection for the first request. After that, rows() and count() build
 * their SQL from the checked names and take a Lease, which reuses an idle connection or opens
 * another, and a Statement around one of that connection's prepared statements. The mutex guards
 * only the list of idle connections; the browsers are filled in during construction and then only
 * read, so the lookups take no lock.
 */
#include "mock/browser_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>

namespace mock {

namespace {

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // On failure SQLite leaves stmt null, and finalizing null does nothing, so the message
        // read next is still the one of the failed prepare.
        sqlite3_finalize(stmt);
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    return stmt;
}

// A prepared statement, owned for one use or borrowed from those the store keeps.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : stmt_(prepare(db, sql)), owned_(true) {}
    // Leaves the kept statement reset and unbound for the next request.
    explicit Statement(sqlite3_stmt* kept) : stmt_(kept), owned_(false) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            // The reset ends the read, so that an idle connection holds no read lock on the
            // database. It does not unbind the parameters, hence the second call.
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }

    void bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view has to live only for this call.
        // Parameter indexes start at 1, column indexes at 0.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, std::int32_t value) { sqlite3_bind_int(stmt_, index, value); }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    std::string text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        // The byte count is asked for after the text, so that it is the length of the UTF-8 form;
        // with it a text holding a NUL character is copied whole. NULL becomes an empty string
        // here.
        return p == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(p),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    // None for NULL.
    std::optional<std::string> nullableText(int column) const {
        // text() alone cannot tell NULL from an empty string, so the type is looked at first.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return text(column);
    }
    std::int32_t integer(int column) const { return sqlite3_column_int(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_;
};

std::string quotedName(std::string_view identifier) {
    // Only plain identifiers get here, so the quotes need no escaping.
    return "\"" + std::string(identifier) + "\"";
}

// The key stands on the left of the operator: greater with a reference of 10 selects keys from 11
// up. rows() binds the reference as ?1.
const char* comparisonSql(KeyComparison comparison) {
    switch (comparison) {
        case KeyComparison::greater:
            return " > ?1";
        case KeyComparison::greaterOrEqual:
            return " >= ?1";
        case KeyComparison::equal:
            return " = ?1";
        case KeyComparison::lessOrEqual:
            return " <= ?1";
        case KeyComparison::less:
            return " < ?1";
    }
    return " = ?1";
}

}  // namespace

namespace {
sqlite3* openReadOnly(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite may hand out a connection even when opening fails, and it has to be closed. The
        // message belongs to that connection, so it is copied before the close.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StoreError("cannot open '" + file.string() + "': " + message);
    }
    return db;
}
}  // namespace

// A read-only connection with the statements it has prepared: the texts come from the
// descriptor's browsers, so there are few of them.
struct BrowserStore::Connection {
    sqlite3* db;
    std::unordered_map<std::string, sqlite3_stmt*> statements;

    explicit Connection(sqlite3* opened) : db(opened) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        // The statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (const auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // The connection keeps ownership of what it returns; callers borrow it through the non-owning
    // Statement and must not finalize it.
    sqlite3_stmt* statement(const std::string& sql) {
        auto [at, added] = statements.try_emplace(sql, nullptr);
        if (added) {
            try {
                at->second = prepare(db, sql);
            } catch (...) {
                // The null placeholder is taken out again, or the next request with the same text
                // would find it and use it as a prepared statement.
                statements.erase(at);
                throw;
            }
        }
        return at->second;
    }
};

// A connection of the store's for one request, given back when the request is done.
class BrowserStore::Lease {
public:
    explicit Lease(BrowserStore& store) : store_(store) {
        {
            const std::lock_guard lock(store.mutex_);
            if (!store.idle_.empty()) {
                connection_ = std::move(store.idle_.back());
                store.idle_.pop_back();
            }
        }
        // Done outside the lock, so that opening a file holds up no other request. If it throws,
        // the destructor does not run and no null connection gets into the idle list. The list
        // grows to the largest number of leases held at once.
        if (!connection_) connection_ = std::make_unique<Connection>(openReadOnly(store.file_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        const std::lock_guard lock(store_.mutex_);
        store_.idle_.push_back(std::move(connection_));
    }
    sqlite3_stmt* statement(const std::string& sql) { return connection_->statement(sql); }

private:
    BrowserStore& store_;
    std::unique_ptr<Connection> connection_;
};

BrowserStore::BrowserStore(const std::filesystem::path& file) : file_(file) {
    if (!std::filesystem::is_regular_file(file)) {
        throw StoreError("no database file at '" + file.string() + "'");
    }
    auto first = std::make_unique<Connection>(openReadOnly(file));
    try {
        loadDescriptor(first->db);
    } catch (const StoreError& e) {
        // The messages nest from the outside in: the file, then the browser, then what is wrong
        // with it.
        throw StoreError(file.string() + ": " + e.what());
    }
    idle_.push_back(std::move(first));
}

// Defaulted here because destroying the idle connections needs the complete Connection type, which
// the header only declares.
BrowserStore::~BrowserStore() = default;

void BrowserStore::loadDescriptor(sqlite3* db) {
    // The rowid order fixes the order of the browsers, and with it which one a lookup finds first
    // when names repeat. One bad browser makes the whole opening fail.
    Statement select(db, "SELECT browser_name, query_name, table_name, columns, filters FROM " +
                             quotedName(descriptorTable) + " ORDER BY rowid");
    while (select.step()) {
        BrowserDescription browser;
        browser.browserName = select.text(0);
        browser.queryName = select.text(1);
        browser.tableName = select.text(2);
        try {
            browser.columns = parseColumns(select.text(3));
            browser.filters = parseFilters(select.text(4));
            checkBrowser(db, browser);
        } catch (const StoreError& e) {
            throw StoreError("browser '" + browser.browserName + "': " + e.what());
        }
        browsers_.push_back(std::move(browser));
    }
}

void BrowserStore::checkBrowser(sqlite3* db, const BrowserDescription& browser) {
    // This comes before all else because rows() and count() put the name into SQL text, where it
    // cannot be bound as a parameter.
    if (!isPlainIdentifier(browser.tableName)) {
        throw StoreError("the table name '" + browser.tableName + "' is not a plain identifier");
    }
    std::vector<std::string> present;
    Statement info(db, "SELECT name FROM pragma_table_info(?1)");
    info.bind(1, browser.tableName);
    while (info.step()) present.push_back(info.text(0));
    if (present.empty()) throw StoreError("no table '" + browser.tableName + "'");
    const auto has = [&](std::string_view name) {
        for (const auto& p : present) {
            // The lengths are compared first, since std::equal reads as many characters of the
            // second name as the first one has. Case is ignored, as SQLite does for column names.
            if (p.size() == name.size() &&
                std::equal(p.begin(), p.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return true;
            }
        }
        return false;
    };
    if (!has(keyColumn)) {
        throw StoreError("the table '" + browser.tableName + "' has no key column '" +
                         std::string(keyColumn) + "'");
    }
    for (const auto& column : browser.columns) {
        // SQLite can take a quoted name that matches no column for a string literal, so a missing
        // column might otherwise show up as its own name in every row.
        if (!has(column.name)) {
            throw StoreError("the table '" + browser.tableName + "' has no column '" + column.name +
                             "'");
        }
    }
}

// Both names of a browser are tried before the next browser, so an earlier query name wins over a
// later browser name. The pointer stays valid as long as the store.
const BrowserDescription* BrowserStore::findQuery(std::string_view name) const {
    for (const auto& browser : browsers_) {
        if (browser.browserName == name || browser.queryName == name) return &browser;
    }
    return nullptr;
}

const BrowserDescription* BrowserStore::findBrowser(std::string_view browserName) const {
    for (const auto& browser : browsers_) {
        if (browser.browserName == browserName) return &browser;
    }
    return nullptr;
}

std::vector<Row> BrowserStore::rows(const BrowserDescription& browser, bool ascending,
                                    std::optional<KeyComparison> comparison, std::int32_t reference,
                                    std::int32_t limit) {
    std::vector<Row> result;
    // This also keeps negative limits from SQLite, which reads them as no limit at all.
    if (limit <= 0) return result;
    // Every name in the text below was checked against the descriptor and the pattern.
    std::string sql = "SELECT " + quotedName(keyColumn);
    // Only names, direction and comparison go into the text, while reference and limit are bound.
    // A browser thus needs at most 12 row statements per connection: two directions times five
    // comparisons or none.
    for (const auto& column : browser.columns) sql += ", " + quotedName(column.name);
    sql += " FROM " + quotedName(browser.tableName);
    if (comparison) sql += " WHERE " + quotedName(keyColumn) + comparisonSql(*comparison);
    // The order decides which rows the limit keeps: with keys 1 to 10, less than 6, descending and
    // a limit of 2, the result is 5 and 4. The limit is numbered ?2 so that its index holds
    // without a WHERE too.
    sql += " ORDER BY " + quotedName(keyColumn) + (ascending ? " ASC" : " DESC") + " LIMIT ?2";

    Lease connection(*this);
    // Declared after the lease and so destroyed before it: the statement is reset before another
    // request can get the connection.
    Statement select(connection.statement(sql));
    if (comparison) select.bind(1, reference);
    select.bind(2, limit);
    while (select.step()) {
        Row row;
        row.primaryKey = select.integer(0);
        for (std::size_t i = 0; i < browser.columns.size(); ++i) {
            // Column 0 is the key, so the browser's column i is the result's column i + 1.
            row.values.push_back(select.nullableText(static_cast<int>(i) + 1));
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::int32_t BrowserStore::count(const BrowserDescription& browser) {
    Lease connection(*this);
    Statement select(connection.statement("SELECT COUNT(*) FROM " + quotedName(browser.tableName)));
    return select.step() ? select.integer(0) : 0;
}

}  // namespace mock
