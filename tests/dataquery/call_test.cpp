// The call value: every parameter once, one set of defaults, the arguments each operation
// takes in its order; and what any result says of itself.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "dataquery/call.h"
#include "dataquery/result_status.h"

namespace {

using namespace dataquery;
namespace p = dataquery::parameters;

// Checks the Call value against the operation table: each parameter is listed once, typed access
// refuses other kinds, and argumentValues turns a call into the arguments of its operation, in
// declared order. The operation table is the reference throughout, so a new operation is covered
// as soon as allOperations returns it. The last test covers statusOf, which reduces different
// result classes to one common view.
TEST(Call, HoldsEveryParameterOfEveryOperationOnce) {
    std::set<std::string_view> listed;
    for (const soap::ParameterInfo* parameter : p::all) {
        EXPECT_TRUE(listed.insert(parameter->name).second) << parameter->name;
    }
    std::set<std::string_view> declared;
    for (const Operation op : allOperations()) {
        for (const soap::ParameterInfo& parameter : operationInfo(op).parameters) {
            declared.insert(parameter.name);
            EXPECT_TRUE(takes(op, parameter));
        }
    }
    // Equality works both ways: it fails for a listed parameter that no operation takes and for a
    // declared one missing from the list.
    EXPECT_EQ(listed, declared);
    EXPECT_FALSE(takes(Operation::test, p::queryName));
    EXPECT_FALSE(takes(Operation::select, p::reverse));
    EXPECT_TRUE(takes(Operation::getBrowserQueryInfo, p::firm));
}

TEST(Call, DefaultsAreOneSetForEveryMode) {
    const Call call;
    EXPECT_EQ(call.operation, Operation::first);
    EXPECT_EQ(call.number(p::maxCount), defaultMaxCount);
    EXPECT_EQ(call.number(p::firm), defaultFirm);
    EXPECT_EQ(call.number(p::period), defaultPeriod);
    EXPECT_EQ(call.text(p::params), defaultParamsText());
    EXPECT_FALSE(call.flag(p::reverse));
    EXPECT_EQ(call.number(p::refPrimaryKey), 0);
    EXPECT_TRUE(call.text(p::queryName).empty());
    // A request that names nothing reads as nothing.
    const Call blank = Call::blank(Operation::next);
    EXPECT_EQ(blank.number(p::maxCount), 0);
    EXPECT_EQ(blank.number(p::firm), 0);
    EXPECT_TRUE(blank.text(p::params).empty());
    // Both have the same operation, so the difference lies in the values: the constructor fills in
    // the defaults and blank does not.
    EXPECT_FALSE(blank == Call(Operation::next));
}

TEST(Call, RefusesAValueOfAnotherKind) {
    Call call;
    // The text is not converted, even though it spells a valid number.
    EXPECT_THROW(call.set(p::maxCount, std::string("10")), std::invalid_argument);
    EXPECT_THROW(call.set(p::queryName, true), std::invalid_argument);
    EXPECT_THROW((void)call.flag(p::maxCount), std::invalid_argument);
    // Its type is a known one, so the refusal comes from the parameter not being among those a
    // call holds.
    const soap::ParameterInfo stranger{"stranger", &soap::builtin::integerType};
    EXPECT_THROW((void)call.value(stranger), std::invalid_argument);
    // The refused calls above leave the object usable.
    call.set(p::maxCount, 3);
    EXPECT_EQ(call.number(p::maxCount), 3);
}

TEST(Call, ArgumentsFollowEachOperationsDeclaredOrder) {
    Call call;
    // One call carries values for all operations, and the loop changes only the operation. The
    // numbers 7, 42 and 3 differ, so two of them changed round would show.
    call.set(p::queryName, std::string("Q"));
    call.set(p::maxCount, 7);
    call.set(p::reverse, true);
    call.set(p::refPrimaryKey, 42);
    call.set(p::searchComparison, 3);
    call.set(p::browserName, std::string("B"));
    call.set(p::language, std::string("en"));
    const DataQueryParams params;
    for (const Operation op : allOperations()) {
        call.operation = op;
        const auto values = argumentValues(call, params);
        const auto& declared = operationInfo(op).parameters;
        // This must stop the test on a mismatch, because the loop below indexes declared by
        // positions in values.
        ASSERT_EQ(values.size(), declared.size()) << operationInfo(op).name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const soap::ParameterInfo& parameter = declared[i];
            const soap::Value& value = values[i];
            switch (parameter.type->kind) {
                case soap::TypeKind::Integer:
                    EXPECT_EQ(std::get<std::int32_t>(value), call.number(parameter));
                    break;
                case soap::TypeKind::Boolean:
                    EXPECT_EQ(std::get<bool>(value), call.flag(parameter));
                    break;
                case soap::TypeKind::Text:
                    EXPECT_EQ(std::get<std::string_view>(value), call.text(parameter));
                    break;
                case soap::TypeKind::Record:
                    // The record is passed by address, not copied, so params has to live as long
                    // as the values are used.
                    EXPECT_EQ(std::get<const soap::Remotable*>(value), &params);
                    break;
                case soap::TypeKind::Array:
                    ADD_FAILURE() << "no operation takes an array";
                    break;
            }
        }
    }
}

TEST(ResultStatus, ReadsEachResultAlike) {
    DataQueryResult rows;
    rows.rows.push_back(std::make_shared<item7>());
    rows.successful = true;
    DataQueryCountResult count;
    count.rowCount = 300;
    count.errorMessage = "late";
    DataQueryBrowserInfo info;
    info.successful = true;

    // The status points to the result it was made from, so that result must outlive it. Of rows,
    // count and description, only the one matching the result's class is filled.
    const auto ofRows = statusOf(&rows);
    ASSERT_TRUE(ofRows);
    EXPECT_TRUE(ofRows->successful);
    EXPECT_EQ(ofRows->rows, &rows);
    EXPECT_FALSE(ofRows->count);
    EXPECT_EQ(ofRows->description, nullptr);

    const auto ofCount = statusOf(&count);
    ASSERT_TRUE(ofCount);
    // successful was not set on this result, and having a count does not make it count as a
    // success.
    EXPECT_FALSE(ofCount->successful);
    EXPECT_EQ(ofCount->errorMessage, "late");
    EXPECT_EQ(ofCount->count, 300);
    EXPECT_EQ(ofCount->rows, nullptr);

    const auto ofInfo = statusOf(&info);
    ASSERT_TRUE(ofInfo);
    EXPECT_EQ(ofInfo->description, &info);
    EXPECT_FALSE(ofInfo->count);

    // Null and an object that is no result both give an empty status instead of an error.
    EXPECT_FALSE(statusOf(nullptr));
    const DataQueryParams notAResult;
    EXPECT_FALSE(statusOf(&notAResult));
}

}  // namespace
