// The paging rules against the sample data, through the service's request handling.
#include <gtest/gtest.h>

#include <optional>

#include "mock/browser_store.h"
#include "mock/sample_data.h"
#include "mock/service.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;

// Creates one sample database per test suite instead of one per test, which works because the
// tests only read from it. Paging derives from this class and forms a suite of its own, so the
// mock is made and released again for it.
class SampleService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mock_ = std::make_unique<SampleMock>(); }
    static void TearDownTestSuite() { mock_.reset(); }

    // Sends the default user and password of requestEnvelope(), the same pair SampleMock gives its
    // account, so these requests carry matching credentials.
    static mock::Answer call(const std::string& operation, const std::string& parameters) {
        return mock_->service->handle(requestEnvelope(operation, parameters));
    }

    static inline std::unique_ptr<SampleMock> mock_;
};

// One request and the keys it must answer, in order. An empty optional means that the element is
// left out of the request, which differs from sending 0.
struct PagingCase {
    const char* name;
    const char* operation;
    const char* query;
    std::int32_t maxCount;
    bool reverse;
    std::optional<std::int32_t> refPrimaryKey;
    std::optional<std::int32_t> searchComparison;
    std::vector<std::int32_t> keys;
};

// The item keys run from 1 to 300. reverse turns the whole order round before the operation
// applies, and the page is given in that turned order: previous from 10 takes the nearest three
// before it, 7, 8, 9, while reversed the rows before 10 are 300 down to 11 and the nearest are 13,
// 12, 11. Search follows the same rule, so greater than 10 reversed starts at 9. The comparison
// codes 0 to 4 are greater, greater or equal, equal, less or equal, less. A count of zero or below
// gives an empty page, not an error.
const PagingCase pagingCases[] = {
    {"first", "first", "KTRVItemBrowser", 3, false, {}, {}, {1, 2, 3}},
    {"firstReverse", "first", "KTRVItemBrowser", 3, true, {}, {}, {300, 299, 298}},
    {"firstByQueryName", "first", "KTRVItemBrowserQuery", 1, false, {}, {}, {1}},
    {"firstOfAnotherBrowser", "first", "KTRVCustomerBrowser", 2, false, {}, {}, {1, 2}},
    {"last", "last", "KTRVItemBrowser", 3, false, {}, {}, {298, 299, 300}},
    {"lastReverse", "last", "KTRVItemBrowser", 3, true, {}, {}, {3, 2, 1}},
    {"nextFromKey", "next", "KTRVItemBrowser", 3, false, 10, {}, {11, 12, 13}},
    {"nextReverse", "next", "KTRVItemBrowser", 3, true, 10, {}, {9, 8, 7}},
    {"nextAtTheEnd", "next", "KTRVItemBrowser", 5, false, 299, {}, {300}},
    {"previous", "previous", "KTRVItemBrowser", 3, false, 10, {}, {7, 8, 9}},
    {"previousReverse", "previous", "KTRVItemBrowser", 3, true, 10, {}, {13, 12, 11}},
    {"previousAtTheStart", "previous", "KTRVItemBrowser", 5, false, 2, {}, {1}},
    {"select", "select", "KTRVItemBrowser", 4, false, {}, {}, {1, 2, 3, 4}},
    {"searchGreater", "search", "KTRVItemBrowser", 3, false, 10, 0, {11, 12, 13}},
    {"searchGreaterOrEqual", "search", "KTRVItemBrowser", 3, false, 10, 1, {10, 11, 12}},
    {"searchEqual", "search", "KTRVItemBrowser", 3, false, 10, 2, {10}},
    {"searchLessOrEqual", "search", "KTRVItemBrowser", 3, false, 10, 3, {8, 9, 10}},
    {"searchLess", "search", "KTRVItemBrowser", 3, false, 10, 4, {7, 8, 9}},
    {"searchGreaterReverse", "search", "KTRVItemBrowser", 2, true, 10, 0, {9, 8}},
    {"maxCountZero", "first", "KTRVItemBrowser", 0, false, {}, {}, {}},
    {"maxCountNegative", "next", "KTRVItemBrowser", -5, false, 10, {}, {}},
};

class Paging : public SampleService, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, AnswersTheRowsOfTheKeys) {
    const PagingCase& c = GetParam();
    std::string parameters = stringParameter("queryName", c.query);
    parameters += intParameter("maxCount", c.maxCount);
    // select is sent without a reverse element, so the flag in its case has no effect.
    if (std::string_view(c.operation) != "select") {
        parameters += boolParameter("reverse", c.reverse);
    }
    if (c.refPrimaryKey) parameters += intParameter("refPrimaryKey", *c.refPrimaryKey);
    // Tests whether a value is present, not whether it is nonzero, so comparison 0 is still sent.
    if (c.searchComparison) parameters += intParameter("searchComparison", *c.searchComparison);
    const mock::Answer answer = call(c.operation, parameters);
    // Stops here on another status and shows the body, since the decoding below expects a result
    // record.
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto result = decodeResult(answer.body);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->successful) << result->errorMessage;
    EXPECT_EQ(primaryKeys(*result), c.keys);
}

// The case's name becomes the last part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SampleData, Paging, ::testing::ValuesIn(pagingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleService, RowsCarryTheDescribedColumns) {
    const auto result = decodeResult(call("first", stringParameter("queryName", "KTRVItemBrowser") +
                                                       intParameter("maxCount", 1) +
                                                       boolParameter("reverse", false))
                                         .body);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows.size(), 1u);
    const auto& columns = result->rows[0]->columns;
    // Stops the test on a wrong number of columns, before the indexing below. Values arrive as
    // text whatever their type, so the Integer id is compared with "1".
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0]->columnAlias, "id");
    EXPECT_EQ(columns[0]->columnType, "Integer");
    EXPECT_EQ(columns[0]->columnValue, "1");
    EXPECT_EQ(columns[1]->columnAlias, "name");
    EXPECT_EQ(columns[1]->columnType, "String");
    EXPECT_EQ(columns[1]->columnValue, "Item 1");
    EXPECT_EQ(columns[2]->columnType, "Float");
}

TEST_F(SampleService, CountsTheRowsOfAQuery) {
    struct Case {
        const char* query;
        std::int32_t count;
    };
    // Two cases give the browser's name and the third a query's name; the queryName parameter
    // accepts either.
    for (const Case& c : {Case{"KTRVItemBrowser", 300}, Case{"KTRVCustomerBrowser", 40},
                          Case{"KTRVOrderBrowserQuery", 120}}) {
        const auto result =
            decodeCountResult(call("getRowCount", stringParameter("queryName", c.query)).body);
        ASSERT_TRUE(result) << c.query;
        EXPECT_TRUE(result->successful) << c.query;
        EXPECT_EQ(result->rowCount, c.count) << c.query;
    }
}

TEST_F(SampleService, TestAnswersTheFirstTwoRows) {
    // No parameter elements are sent, so the operation has to choose the query and the number of
    // rows by itself.
    const auto result = decodeResult(call("test", "").body);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->successful);
    EXPECT_EQ(primaryKeys(*result), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(SampleService, DescribesABrowser) {
    const auto info = decodeBrowserInfo(
        call("getBrowserQueryInfo", stringParameter("browserName", "KTRVItemBrowser") +
                                        intParameter("firm", 1) + intParameter("period", 1) +
                                        stringParameter("language", "en"))
            .body);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->successful);
    EXPECT_EQ(info->queryName, "KTRVItemBrowserQuery");
    // Filters are compared by position, so their order is part of what is checked. The choices of
    // the second arrive as one text with semicolons, not split into items.
    ASSERT_EQ(info->filters.size(), 2u);
    EXPECT_EQ(info->filters[1]->caption, "Posting date");
    EXPECT_EQ(info->filters[1]->id, 2);
    EXPECT_TRUE(info->filters[1]->range);
    EXPECT_EQ(info->filters[1]->type_, "Date");
    EXPECT_EQ(info->filters[1]->list, "today;this week;this month");
}

TEST_F(SampleService, UnknownNamesGiveUnsuccessfulResults) {
    // An unknown name is answered with an ordinary result record whose successful flag is false,
    // not with a fault. That is why each response is decoded by the same function as a good one,
    // and must not be null.
    const std::string unknown = stringParameter("queryName", "NoSuchBrowser");
    const auto first = decodeResult(call("first", unknown + intParameter("maxCount", 5)).body);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->successful);
    EXPECT_EQ(first->errorMessage, "Unknown query 'NoSuchBrowser'");
    EXPECT_TRUE(first->rows.empty());

    const auto count = decodeCountResult(call("getRowCount", unknown).body);
    ASSERT_TRUE(count);
    EXPECT_FALSE(count->successful);
    EXPECT_FALSE(count->errorMessage.empty());

    // Only the browser's name is sent, without firm, period or language, and the message still has
    // to be about the name.
    const auto info = decodeBrowserInfo(
        call("getBrowserQueryInfo", stringParameter("browserName", "NoSuchBrowser")).body);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->successful);
    EXPECT_EQ(info->errorMessage, "Unknown browser 'NoSuchBrowser'");
}

// 7 lies outside the codes 0 to 4. The reference key is valid, so the comparison is the only thing
// to object to, and the message must repeat the number.
TEST_F(SampleService, AnUnknownSearchComparisonIsUnsuccessful) {
    const auto result = decodeResult(
        call("search", stringParameter("queryName", "KTRVItemBrowser") +
                           intParameter("maxCount", 3) + intParameter("refPrimaryKey", 1) +
                           intParameter("searchComparison", 7))
            .body);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->successful);
    EXPECT_NE(result->errorMessage.find("search comparison 7"), std::string::npos);
}

TEST_F(SampleService, LogLinesNameTheCall) {
    const mock::Answer answer = call(
        "first", stringParameter("queryName", "KTRVItemBrowser") + intParameter("maxCount", 10));
    // The line gives the operation, the query as it was requested, the number of rows answered and
    // the outcome. It comes back inside the answer, so it can be compared without capturing any
    // output.
    EXPECT_EQ(answer.logLine, "first query='KTRVItemBrowser' rows=10 ok");
}

}  // namespace
