// The mock's descriptor texts and the browser writer: what the descriptor can keep reads
// back exactly, what it cannot is refused by name; what the writer commits the store reads,
// and what it refuses or does not commit leaves the file as it was.
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mock/browser_store.h"
#include "mock/database/browser_writer.h"

namespace {

using mock::BrowserDescription;
using mock::BrowserStore;
using mock::BrowserWriter;
using mock::ColumnDescription;
using mock::FilterDescription;
using mock::StoreError;

struct ColumnsCase {
    const char* name;
    std::vector<ColumnDescription> columns;
    bool kept;
};

class DescriptorColumns : public testing::TestWithParam<ColumnsCase> {};

TEST_P(DescriptorColumns, KeepsThemExactlyOrRefusesThem) {
    const ColumnsCase& c = GetParam();
    if (!c.kept) {
        EXPECT_THROW(mock::formatColumns(c.columns), StoreError);
        return;
    }
    EXPECT_EQ(mock::parseColumns(mock::formatColumns(c.columns)), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DescriptorColumns,
    testing::Values(ColumnsCase{"plain", {{"id", "Integer"}, {"NAME", "String"}}, true},
                    ColumnsCase{"an empty type", {{"a", ""}}, true},
                    ColumnsCase{"a type with a colon and odd signs", {{"a", "x:y(10;2) €"}}, true},
                    ColumnsCase{"a comma in a type", {{"a", "Decimal(10,2)"}}, false},
                    ColumnsCase{"spaces around a type", {{"a", " String"}}, false},
                    ColumnsCase{"a name that is no identifier", {{"T1.NAME", "String"}}, false},
                    ColumnsCase{"no columns", {}, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

struct FiltersCase {
    const char* name;
    std::vector<FilterDescription> filters;
    bool kept;
};

class DescriptorFilters : public testing::TestWithParam<FiltersCase> {};

TEST_P(DescriptorFilters, KeepsThemExactlyOrRefusesThem) {
    const FiltersCase& c = GetParam();
    if (!c.kept) {
        EXPECT_THROW(mock::formatFilters(c.filters), StoreError);
        return;
    }
    EXPECT_EQ(mock::parseFilters(mock::formatFilters(c.filters)), c.filters);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DescriptorFilters,
    testing::Values(FiltersCase{"none", {}, true},
                    FiltersCase{"markup and non-ASCII",
                                {{-3,
                                  "St\xC3\xA4"
                                  "dte & <Orte>",
                                  "String", true, "a;b;c"},
                                 {0, "", "", false, ""}},
                                true},
                    FiltersCase{"a bar in a caption", {{1, "a|b", "String", false, ""}}, false},
                    FiltersCase{
                        "a line break in a list", {{1, "c", "String", false, "x\ny"}}, false},
                    FiltersCase{"spaces around a type", {{1, "c", "String ", false, ""}}, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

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
    EXPECT_EQ(rows[2].values, (std::vector<std::string>{"3", "Items 3"}));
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

TEST_F(BrowserWriterTest, NoFileIsLeftWhereThereWasNone) {
    {
        BrowserWriter writer(file_);
        writer.beginBrowser(items());
        writer.addRow(1, {"1", "x"});
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
