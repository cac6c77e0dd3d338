// The mock's command line (no built-in password) and the checks of a database's descriptor.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "mock/browser_store.h"
#include "mock/mock_options.h"
#include "mock_test_support.h"

namespace {

using mocktest::TemporaryFolder;

TEST(MockOptions, WithoutAPasswordItRefusesAndSaysHow) {
    try {
        // The null pointer stands for an environment variable that is not set. The message has to
        // name both ways to give a password, the file option and the variable.
        mock::parseMockOptions({"--port", "9999"}, nullptr);
        FAIL() << "started without a password";
    } catch (const mock::OptionsError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("--password-file FILE"), std::string::npos);
        EXPECT_NE(text.find("DATAQUERY_MOCK_PASSWORD"), std::string::npos);
    }
    // An empty variable counts as no password, not as an empty one.
    EXPECT_THROW(mock::parseMockOptions({}, ""), mock::OptionsError);
}

TEST(MockOptions, ReadsEveryOption) {
    TemporaryFolder folder;
    const auto file = folder.path() / "password";
    // The carriage return and the second line are there on purpose: the password must be the first
    // line alone, without its line ending.
    std::ofstream(file) << "from-file\r\nsecond line\n";
    // The port is joined with an equals sign and the other values follow as separate arguments, so
    // both forms are read. A password comes from the file and from the environment at once, and
    // the file wins.
    const mock::MockOptions options =
        mock::parseMockOptions({"--port=0", "--bind", "::1", "--data", "x.db", "--user", "bob",
                                "--password-file", file.string()},
                               "from-env");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.bind, "::1");
    EXPECT_EQ(options.dataFile, "x.db");
    EXPECT_EQ(options.user, "bob");
    EXPECT_EQ(options.password, "from-file");

    // With no arguments the password can come only from the environment value, and the absent data
    // file stays an empty optional instead of an empty path.
    const mock::MockOptions defaults = mock::parseMockOptions({}, "from-env");
    EXPECT_EQ(defaults.port, 9080);
    EXPECT_EQ(defaults.bind, "127.0.0.1");
    EXPECT_FALSE(defaults.dataFile);
    EXPECT_EQ(defaults.user, "admin");
    EXPECT_EQ(defaults.password, "from-env");
}

TEST(MockOptions, RefusesBadArguments) {
    // 70000 lies above 65535, the highest port number. The last case is well formed but names a
    // file that does not exist, which has to surface as the same exception type as a bad argument.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--port", "70000"},
                                                      {"--port", "x"},
                                                      {"--port"},
                                                      {"--what"},
                                                      {"--password-file", "/no/such/file"}}) {
        EXPECT_THROW(mock::parseMockOptions(arguments, "pw"), mock::OptionsError) << arguments[0];
    }
}

TEST(PlainIdentifier, AcceptsOnlyTheStrictPattern) {
    struct Case {
        const char* name;
        bool plain;
    };
    // A letter or underscore comes first, then digits may follow; the empty name, blanks, quotes
    // and hyphens are refused. SQL cannot bind a table or column name as a value, so such names
    // need a check of their own.
    for (const Case& c : {Case{"ktrv_items", true}, Case{"_x9", true}, Case{"A", true},
                          Case{"", false}, Case{"9a", false}, Case{"a b", false},
                          Case{"a\"; DROP TABLE t; --", false}, Case{"a-b", false}}) {
        EXPECT_EQ(mock::isPlainIdentifier(c.name), c.plain) << c.name;
    }
}

// A database with one described browser; the descriptor's fields are the test's.
void writeDatabase(const std::filesystem::path& file, const std::string& table,
                   const std::string& columns, const std::string& filters = "") {
    // The ASSERT macros return from the function they stand in and so need one returning void;
    // that is why the path is not returned here and the fixture below wraps this call in
    // written().
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE dataquery_browsers (browser_name TEXT PRIMARY KEY, query_name TEXT, "
        "table_name TEXT, columns TEXT, filters TEXT);"
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO t VALUES (1, 'one'), (2, NULL);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // The browser is always B with query BQ. Binding the other three fields stores even a text
    // like "t; DROP TABLE t" literally, so that the store meets it when it reads the descriptor.
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO dataquery_browsers VALUES ('B', 'BQ', ?, ?, ?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(insert, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, columns.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, filters.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

TEST(BrowserStore, ReadsAUsersDatabase) {
    TemporaryFolder folder;
    const auto file = folder.path() / "own.db";
    // The five filter fields are split at the bars: 3 is the id, the fourth field 1 sets the range
    // flag, and "a;b" stays one text because semicolons do not separate fields.
    writeDatabase(file, "t", "id:Integer, name:String", "3|Name|String|1|a;b");
    mock::BrowserStore store(file);
    ASSERT_EQ(store.browsers().size(), 1u);
    const mock::BrowserDescription* browser = store.findQuery("BQ");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(store.count(*browser), 2);
    // With false the highest key comes first, so row 2, whose name is NULL, is at index 0. Without
    // a comparison the rows are not limited by a reference key.
    const auto rows = store.rows(*browser, false, std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].primaryKey, 2);
    // NULL is read as none (the service answers it as nil), not as the empty text.
    EXPECT_EQ(rows[0].values, (std::vector<std::optional<std::string>>{"2", std::nullopt}));
    ASSERT_EQ(browser->filters.size(), 1u);
    EXPECT_EQ(browser->filters[0].id, 3);
    EXPECT_TRUE(browser->filters[0].range);
    EXPECT_EQ(browser->filters[0].list, "a;b");
}

// The store keeps its statements between requests: each use binds afresh, and none holds the
// database between requests, so a user may add rows while the mock runs.
// A user's database of one browser over table t (id 1 and 2, one column "name").
class OneBrowserStore : public ::testing::Test {
protected:
    // Writes the database while the member file is being initialised. Members are initialised in
    // the order of declaration, so folder, file, store and browser must keep theirs: the store
    // opens a finished database, and browser refers to an entry inside the store.
    static std::filesystem::path written(const std::filesystem::path& file) {
        writeDatabase(file, "t", "name");
        return file;
    }

    TemporaryFolder folder;
    const std::filesystem::path file = written(folder.path() / "own.db");
    mock::BrowserStore store{file};
    const mock::BrowserDescription& browser = store.browsers().at(0);
};

TEST_F(OneBrowserStore, KeptStatementsBindAfreshAndLeaveTheDatabaseFree) {
    using mock::KeyComparison;
    // Only the bound values differ between these calls: after key 1 there is one row, after key 0
    // there are two, and a limit of 1 cuts those to one. A value left over from the call before
    // would change a result.
    EXPECT_EQ(store.rows(browser, true, KeyComparison::greater, 1, 10).at(0).primaryKey, 2);
    EXPECT_EQ(store.rows(browser, true, KeyComparison::greater, 0, 10).size(), 2u);
    EXPECT_EQ(store.rows(browser, true, KeyComparison::greater, 0, 1).size(), 1u);
    EXPECT_EQ(store.count(browser), 2);

    // A second connection writes while the store is still open. A statement left unfinished by the
    // calls above could keep a read lock and make this insert fail.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (3, 'three')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(store.count(browser), 3);
    // Descending order puts the new row 3 first, so a single row is enough to see it.
    EXPECT_EQ(store.rows(browser, false, std::nullopt, 0, 1).at(0).values.at(0), "three");
}

// Requests on many threads at once each get the rows of their own arguments.
TEST_F(OneBrowserStore, ConcurrentRequestsGetTheirOwnRows) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it; the rest may be captured by reference
        // since the threads are joined before the test returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::int32_t reference = (t + i) % 2;  // rows after 0: 1 and 2; after 1: 2
                const auto rows =
                    store.rows(browser, true, mock::KeyComparison::greater, reference, 10);
                // Reference 0 expects 2 - 0 = 2 rows and reference 1 expects one, and both end
                // with key 2. The size is tested first, so back() is not reached on an empty
                // result.
                if (rows.size() != static_cast<std::size_t>(2 - reference) ||
                    rows.back().primaryKey != 2 || store.count(browser) != 2) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}
TEST(BrowserStore, RefusesDescriptorsOutsideTheVettedNames) {
    struct Case {
        const char* name;
        const char* table;
        const char* columns;
        const char* filters;
        const char* message;
    };
    // Each message is a fragment to be found in the error text. "x|y" fails on the number of
    // fields, while "x|a|b|0|" has five, the last one empty, and so gets as far as the id, where x
    // is not a number.
    const Case cases[] = {
        {"InjectedTable", "t; DROP TABLE t", "id", "", "not a plain identifier"},
        {"MissingTable", "nothing", "id", "", "no table 'nothing'"},
        {"InjectedColumn", "t", "id,name) FROM t; --:String", "", "not a plain identifier"},
        {"MissingColumn", "t", "id,amount", "", "no column 'amount'"},
        {"NoColumns", "t", " ", "", "no columns"},
        {"BadFilter", "t", "id", "x|y", "5 fields"},
        {"BadFilterId", "t", "id", "x|a|b|0|", "not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto file = folder.path() / "bad.db";
        writeDatabase(file, c.table, c.columns, c.filters);
        try {
            // The constructor itself has to throw: a bad descriptor is reported on opening, before
            // a query is made.
            mock::BrowserStore store(file);
            ADD_FAILURE() << "opened";
        } catch (const mock::StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(mock::BrowserStore("/no/such/file.db"), mock::StoreError);
}

}  // namespace
