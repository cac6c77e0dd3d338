// The descriptor's texts: what the descriptor can keep reads back exactly, what it cannot is
// refused by name.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "browserdb/browser_schema.h"

namespace {

using mock::ColumnDescription;
using mock::FilterDescription;
using mock::StoreError;

// Checks that column and filter lists survive a trip through text. Each case table drives one
// parameterised test, and the kept flag picks the outcome asserted: the list read back equals the
// list written, or the format step throws StoreError. A refusal is expected while writing, so no
// parse is attempted for a refused list.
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
    // Comparing whole vectors checks the order and number of the columns as well as their texts.
    EXPECT_EQ(mock::parseColumns(mock::formatColumns(c.columns)), c.columns);
}

// An empty type is kept but an empty list is refused; a colon inside a type is kept but a comma is
// not.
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
        // GoogleTest accepts only letters, digits and underscores in a case name, so "an empty
        // type" becomes "an_empty_type".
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

// Unlike columns, an empty filter list is kept. The literal in the markup case is split after \xA4
// because the following d is a hex digit and would be taken into the escape.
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

}  // namespace
