// The browser writer against the mock's store: what the writer commits the store reads (a
// nil value as NULL, answered as nil), and what it refuses or does not commit leaves the
// file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "browserdb/browser_writer.h"
#include "mock/browser_store.h"
#include "mock/service.h"
#include "mock_test_support.h"

namespace {

using mock::BrowserDescription;
using mock::BrowserStore;
using mock::BrowserWriter;
using mock::StoreError;

class BrowserWriterTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("dq-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "browsers.db";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static BrowserDescription items() {
        return {"Items",
                "ItemsQuery",
                "",
                {{"id", "Integer"}, {"name", "String"}},
                {{1, "Firm", "Integer", false, ""}}};
    }
    // Writes browsers of `rows` rows each, named as given.
    void write(const std::vector<BrowserDescription>& browsers, int rows) {
        BrowserWriter writer(file_);
        for (const BrowserDescription& browser : browsers) {
            writer.beginBrowser(browser);
            for (int key = 1; key <= rows; ++key) {
                const std::string id = std::to_string(key);
                writer.addRow(key, {id, browser.browserName + " " + id});
            }
        }
        writer.commit();
    }
    std::string bytes() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(BrowserWriterTest, TheStoreReadsWhatItCommitted) {
    BrowserDescription other = items();
    other.browserName = "Others";
    other.queryName = "OthersQuery";
    write({items(), other}, 3);
    BrowserStore store(file_);
    ASSERT_EQ(store.browsers().size(), 2U);
    const BrowserDescription* read = store.findBrowser("Items");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->queryName, "ItemsQuery");
    EXPECT_EQ(read->columns, items().columns);
    EXPECT_EQ(read->filters, items().filters);
    const auto rows = store.rows(*read, true, std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2].values, (std::vector<std::optional<std::string>>{"3", "Items 3"}));
}

TEST_F(BrowserWriterTest, ABrowserWrittenAgainIsReplacedAndTheOthersKept) {
    BrowserDescription other = items();
    other.browserName = "Others";
    other.queryName = "OthersQuery";
    write({items(), other}, 3);
    write({items()}, 1);
    BrowserStore store(file_);
    EXPECT_EQ(store.count(*store.findBrowser("Items")), 1);
    EXPECT_EQ(store.count(*store.findBrowser("Others")), 3);
}

// Each refusal comes before commit: the file keeps its earlier browsers byte for byte.
TEST_F(BrowserWriterTest, ARefusalLeavesTheFileAsItWas) {
    write({items()}, 2);
    const std::string before = bytes();
    const auto refused = [&](auto&& action) {
        BrowserWriter writer(file_);
        EXPECT_THROW(action(writer), StoreError);
    };
    refused([](BrowserWriter& w) {
        w.beginBrowser(items());
        w.addRow(1, {"1", "a"});
        w.addRow(1, {"1", "b"});  // a key twice
    });
    refused([](BrowserWriter& w) {
        w.beginBrowser(items());
        w.addRow(5, {"6", "a"});  // an id column that is not the key
    });
    refused([](BrowserWriter& w) {
        BrowserDescription twice = items();
        twice.columns.push_back({"NAME", "String"});  // the same column to SQLite
        w.beginBrowser(twice);
    });
    refused([](BrowserWriter& w) {
        BrowserDescription clash = items();
        clash.browserName = "Clash";  // another browser's query name
        w.beginBrowser(clash);
    });
    {
        // Written, never committed.
        BrowserWriter writer(file_);
        BrowserDescription more = items();
        more.browserName = "More";
        more.queryName = "MoreQuery";
        writer.beginBrowser(more);
        writer.addRow(1, {"1", "x"});
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(BrowserStore(file_).browsers().size(), 1U);
}

// A nil value is kept as NULL and read back as none; the empty text stays the empty text.
TEST_F(BrowserWriterTest, NilAndTheEmptyTextAreKeptApart) {
    {
        BrowserWriter writer(file_);
        writer.beginBrowser(items());
        writer.addRow(1, {"1", std::nullopt});
        writer.addRow(2, {"2", ""});
        writer.addRow(3, {"3", "x"});
        writer.commit();
    }
    BrowserStore store(file_);
    const std::vector<mock::Row> rows =
        store.rows(*store.findBrowser("Items"), true, std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 3U);
    const std::vector<std::optional<std::string>> names{rows[0].values[1], rows[1].values[1],
                                                        rows[2].values[1]};
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{std::nullopt, "", "x"}));
}

// The service answers NULL as the peer writes a nil value, typed and nil, and the empty
// text as an empty element; the client reads them apart.
TEST_F(BrowserWriterTest, TheServiceAnswersNullAsNil) {
    {
        BrowserWriter writer(file_);
        writer.beginBrowser(items());
        writer.addRow(1, {"1", std::nullopt});
        writer.addRow(2, {"2", ""});
        writer.commit();
    }
    mocktest::registerTypes();
    BrowserStore store(file_);
    mock::MockService service(store, mock::Account{mocktest::testUser, mocktest::testPassword});
    const mock::Answer answer = service.handle(
        mocktest::requestEnvelope("first", mocktest::stringParameter("queryName", "ItemsQuery") +
                                               mocktest::intParameter("maxCount", 10) +
                                               mocktest::boolParameter("reverse", false)));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(std::regex_search(
        answer.body, std::regex(R"(<columnValue xsi:type="[A-Za-z0-9]+:string" xsi:nil="true"/>)")))
        << answer.body;
    const auto result = mocktest::decodeResult(answer.body);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows.size(), 2U);
    EXPECT_TRUE(result->rows[0]->columns[1]->columnValueNil);
    EXPECT_EQ(result->rows[0]->columns[1]->columnValue, "");
    EXPECT_FALSE(result->rows[1]->columns[1]->columnValueNil);
    EXPECT_EQ(result->rows[1]->columns[1]->columnValue, "");
}

TEST_F(BrowserWriterTest, NoFileIsLeftWhereThereWasNone) {
    {
        BrowserWriter writer(file_);
        writer.beginBrowser(items());
        writer.addRow(1, {"1", "x"});
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
