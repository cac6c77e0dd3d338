// Defaults and ownership of the service's records.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "soap/response_reader.h"
#include "support/fixtures.h"

namespace {

using namespace dataquery;

// Looks at the records from two sides: through their plain members, and through the property
// tables in staticType, which propertyOf searches by name. Ownership is watched from outside: a
// test keeps weak references, lets the record or result go, and expects the references to have
// expired. The last test does this with a whole result decoded from a fixture response.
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
    // Positions count from 0, so mainTableParams is the fifteenth element, right after
    // globalOrderName at 13.
    EXPECT_EQ(DataQueryParams::staticType.properties[14].name, "mainTableParams");
    // operator is a C++ keyword and cannot name a member, so the table has to carry the wire name
    // as text.
    EXPECT_EQ(DataQueryColumnFilter::staticType.properties[1].name, "operator");
    // An empty table does not mean a type without properties: those of item4 are reached through
    // its base pointer.
    EXPECT_TRUE(item4::staticType.properties.empty());
    EXPECT_EQ(item4::staticType.base, &DataQueryTableParams::staticType);
}

// The decoder fills records through their property tables, not through their members.
const soap::PropertyInfo& propertyOf(const soap::TypeInfo& type, std::string_view name) {
    // Searches the type's own table and does not walk to the base, so a type like item4 would find
    // nothing here. A miss throws, because there is no property a reference could be returned to.
    for (const soap::PropertyInfo& property : type.properties) {
        if (property.name == name) return property;
    }
    throw std::logic_error("no property " + std::string(name));
}

TEST(Records, ArrayPropertyAppendsInOrderKeepsNullSlotsAndFreesWithItsRecord) {
    std::vector<std::weak_ptr<soap::Remotable>> nested;
    std::vector<const soap::Remotable*> appended;
    {
        DataQueryParams params;
        soap::ArrayBase& filters =
            propertyOf(DataQueryParams::staticType, "columnFilters").array(params);
        for (int i = 0; i < 3; ++i) {
            auto filter = std::make_shared<item2>();
            nested.push_back(filter);
            appended.push_back(filter.get());
            // Once the loop variable is gone the array holds the sole owning pointer, since nested
            // is weak and appended is raw and serves for comparing addresses.
            filters.append(filter);
        }
        filters.append(nullptr);  // a nil item stays a slot
        appended.push_back(nullptr);
        // Three filters and one null make four slots. An ASSERT, because the loop below indexes up
        // to that size.
        ASSERT_EQ(params.columnFilters.size(), appended.size());
        for (std::size_t i = 0; i < appended.size(); ++i) {
            EXPECT_EQ(params.columnFilters[i].get(), appended[i]);
            EXPECT_EQ(filters.get(i), appended[i]);
        }
    }
    for (const auto& n : nested) EXPECT_TRUE(n.expired());
}

TEST(Records, RecordPropertySetsTheMemberAndReleasesTheOldOne) {
    DataQueryParams params;
    const soap::PropertyInfo& main = propertyOf(DataQueryParams::staticType, "mainTableParams");
    auto first = std::make_shared<DataQueryTableParams>();
    std::weak_ptr<DataQueryTableParams> watched = first;
    // Moving leaves params as the sole owner; a copy would keep the first record alive here and
    // watched could not expire on replacement.
    main.setRecord(params, std::move(first));
    EXPECT_EQ(params.mainTableParams.get(), main.getRecord(params));
    EXPECT_FALSE(watched.expired());
    auto second = std::make_shared<DataQueryTableParams>();
    main.setRecord(params, second);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(params.mainTableParams, second);
    EXPECT_EQ(main.getRecord(params), second.get());
}

// A decoded answer shares its records by reference (multiRef); nothing of the decoder keeps
// them once the result is let go.
TEST(Records, ADecodedResultIsFreedWithItsLastOwner) {
    std::vector<std::weak_ptr<soap::Remotable>> nested;
    {
        soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                    DataQueryService::interfaceInfo,
                                    DataQueryService::operation(Operation::first));
        const auto result = std::static_pointer_cast<DataQueryResult>(
            reader.read(testsupport::fixtureBody("first-2rows.http")));
        ASSERT_TRUE(result);
        nested.push_back(result);
        for (const auto& row : result->rows) {
            nested.push_back(row);
            for (const auto& column : row->columns) nested.push_back(column);
        }
    }
    // One result, its rows and the columns of each row: with two rows, 1 + 2 + 6. Without this
    // count the loop below would also pass on a nearly empty list.
    ASSERT_EQ(nested.size(), 9U);
    for (const auto& n : nested) EXPECT_TRUE(n.expired());
}

}  // namespace
