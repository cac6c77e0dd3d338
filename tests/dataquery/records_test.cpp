// Defaults and ownership of the service's records.
#include <gtest/gtest.h>

#include "dataquery/records.h"

namespace {

using namespace dataquery;

TEST(Records, NewParamsHoldDefaults) {
    const DataQueryParams p;
    EXPECT_FALSE(p.browserFilters);
    EXPECT_FALSE(p.mainTableParams);
    EXPECT_TRUE(p.columnFilters.empty() && p.parameterValues.empty() &&
                p.tableLinksParams.empty() && p.variableValues.empty());
    EXPECT_EQ(p.firm, 0);
    EXPECT_EQ(p.period, 0);
    EXPECT_EQ(p.maxRowCount, 0);
    for (bool flag : {p.disableAllLinks, p.disableAllTerms, p.forceNoHint, p.forceSubqueryRownum,
                      p.forceWhereRownum, p.negateAllTerms, p.noJoins, p.noOrder, p.noSqlRowlimit,
                      p.onlyKeys}) {
        EXPECT_FALSE(flag);
    }
    for (const std::string* text :
         {&p.customization, &p.disabledTableLinks, &p.disabledTerms, &p.enabledTableLinks,
          &p.enabledTerms, &p.globalOrderName, &p.negatedTerms, &p.setValue, &p.userOrder}) {
        EXPECT_TRUE(text->empty());
    }
}

TEST(Records, PropertyTablesAreInWireOrderInheritedFirst) {
    EXPECT_EQ(DataQueryParams::staticType.properties.size(), 28U);
    EXPECT_EQ(DataQueryParams::staticType.properties[14].name, "mainTableParams");
    EXPECT_EQ(DataQueryColumnFilter::staticType.properties[1].name, "operator");
    EXPECT_TRUE(item4::staticType.properties.empty());
    EXPECT_EQ(item4::staticType.base, &DataQueryTableParams::staticType);
}

TEST(Records, FreeingParamsFreesNestedRecordsAndSkipsNullSlots) {
    std::vector<std::weak_ptr<soap::Remotable>> nested;
    {
        DataQueryParams params;
        for (int i = 0; i < 3; ++i) {
            auto filter = std::make_shared<item2>();
            nested.push_back(filter);
            params.columnFilters.push_back(filter);
        }
        params.columnFilters.resize(4);  // a null slot at the end
        params.mainTableParams = std::make_shared<DataQueryTableParams>();
        nested.push_back(params.mainTableParams);
    }
    for (const auto& n : nested) EXPECT_TRUE(n.expired());
}

TEST(Records, FreeingAResultFreesRowsAndColumns) {
    std::vector<std::weak_ptr<soap::Remotable>> nested;
    {
        auto result = std::make_shared<DataQueryResult>();
        for (int r = 0; r < 2; ++r) {
            auto row = std::make_shared<item7>();
            for (int c = 0; c < 3; ++c) {
                auto column = std::make_shared<item6>();
                nested.push_back(column);
                row->columns.push_back(column);
            }
            nested.push_back(row);
            result->rows.push_back(row);
        }
    }
    ASSERT_EQ(nested.size(), 8U);
    for (const auto& n : nested) EXPECT_TRUE(n.expired());
}

TEST(Records, AssigningARecordPropertyReleasesTheOldOne) {
    DataQueryParams params;
    auto first = std::make_shared<DataQueryTableParams>();
    std::weak_ptr<DataQueryTableParams> watched = first;
    params.mainTableParams = std::move(first);
    params.mainTableParams = std::make_shared<DataQueryTableParams>();
    EXPECT_TRUE(watched.expired());
}

}  // namespace
