/*
 * Carries the service's operations to the generic proxy along two paths. The named methods go
 * through the call template, which checks argument types and result class at compile time. The
 * generic invoke() takes a list built at run time, so it makes the matching checks itself, with
 * fits(), before anything reaches the proxy. Both paths put the arguments in a CallContext, pass
 * the operation's number to the proxy and take the result out of the same context.
 */
#include "dataquery/service_proxy_adapter.h"

#include <stdexcept>
#include <variant>

namespace dataquery {

namespace {
// Whether a value can be written as the declared type.
bool fits(const soap::Value& value, const soap::TypeInfo& type) {
    switch (type.kind) {
        case soap::TypeKind::Integer:
            return std::holds_alternative<std::int32_t>(value);
        case soap::TypeKind::Boolean:
            return std::holds_alternative<bool>(value);
        case soap::TypeKind::Text:
            return std::holds_alternative<std::string_view>(value);
        case soap::TypeKind::Record: {
            // get_if gives null when the value holds another alternative, which is a mismatch. A
            // held null pointer is different: it stands for an absent record and fits every record
            // type. A non-null record is judged by its own run-time type, not by the pointer's.
            const auto* record = std::get_if<const soap::Remotable*>(&value);
            return record != nullptr &&
                   (*record == nullptr || (*record)->typeInfo().derivesFrom(type));
        }
        case soap::TypeKind::Array:
            return std::holds_alternative<const soap::ArrayBase*>(value);
    }
    // Reached only if kind holds a value outside the cases above; such a type accepts nothing.
    return false;
}
}  // namespace

std::shared_ptr<soap::Remotable> DataQueryServiceProxy::invoke(Operation op,
                                                               std::vector<soap::Value> arguments) {
    const soap::OperationInfo& operation = operationInfo(op);
    // The count is compared first because the loop below indexes the parameters by argument
    // position. With three arguments for first, which has four parameters, this throws before any
    // type is looked at.
    if (arguments.size() != operation.parameters.size()) {
        throw std::invalid_argument(std::string(operation.name) + " takes " +
                                    std::to_string(operation.parameters.size()) + " arguments");
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!fits(arguments[i], *operation.parameters[i].type)) {
            throw std::invalid_argument("the argument " +
                                        std::string(operation.parameters[i].name) + " of " +
                                        std::string(operation.name) + " has the wrong type");
        }
    }
    soap::CallContext context;
    // Moving the vector does not extend the life of what its values refer to: strings are held as
    // views and records as raw pointers, so the caller keeps both alive until the call returns.
    context.arguments = std::move(arguments);
    // The enumerator's numeric value is the operation's position, so the order of Operation has to
    // agree with the interface's operation table.
    proxy_->invoke(static_cast<std::size_t>(op), context);
    // The result is a member of a local, which a plain return would copy; the move hands over
    // ownership without touching the reference count.
    return std::move(context.result);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::next(const std::string& queryName,
                                                             const DataQueryParams* params,
                                                             std::int32_t maxCount, bool reverse,
                                                             std::int32_t refPrimaryKey) {
    // The compile-time check compares types only. maxCount and refPrimaryKey are both int32, so
    // swapping them here would still compile.
    return call<Operation::next, DataQueryResult>(queryName, params, maxCount, reverse,
                                                  refPrimaryKey);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::previous(const std::string& queryName,
                                                                 const DataQueryParams* params,
                                                                 std::int32_t maxCount,
                                                                 bool reverse,
                                                                 std::int32_t refPrimaryKey) {
    // Takes the same argument types and result class as next, so the Operation template argument
    // alone tells the two apart and the compiler cannot notice a wrong one. The same holds for
    // first and last.
    return call<Operation::previous, DataQueryResult>(queryName, params, maxCount, reverse,
                                                      refPrimaryKey);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::search(const std::string& queryName,
                                                               const DataQueryParams* params,
                                                               std::int32_t maxCount, bool reverse,
                                                               std::int32_t refPrimaryKey,
                                                               std::int32_t searchComparison) {
    return call<Operation::search, DataQueryResult>(queryName, params, maxCount, reverse,
                                                    refPrimaryKey, searchComparison);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::first(const std::string& queryName,
                                                              const DataQueryParams* params,
                                                              std::int32_t maxCount, bool reverse) {
    return call<Operation::first, DataQueryResult>(queryName, params, maxCount, reverse);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::last(const std::string& queryName,
                                                             const DataQueryParams* params,
                                                             std::int32_t maxCount, bool reverse) {
    return call<Operation::last, DataQueryResult>(queryName, params, maxCount, reverse);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::select(const std::string& queryName,
                                                               const DataQueryParams* params,
                                                               std::int32_t maxCount) {
    return call<Operation::select, DataQueryResult>(queryName, params, maxCount);
}

std::shared_ptr<DataQueryCountResult> DataQueryServiceProxy::getRowCount(
    const std::string& queryName, const DataQueryParams* params) {
    // The result class named here has to be the table's own for the operation: call asserts that
    // at compile time and then downcasts without a run-time check.
    return call<Operation::getRowCount, DataQueryCountResult>(queryName, params);
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::test(const DataQueryParams* params) {
    // A null params still passes the type check, which uses the pointer's static type, and travels
    // as a null record.
    return call<Operation::test, DataQueryResult>(params);
}

std::shared_ptr<DataQueryBrowserInfo> DataQueryServiceProxy::getBrowserQueryInfo(
    const std::string& browserName, std::int32_t firm, std::int32_t period,
    const std::string& language) {
    // The two strings, and likewise firm and period, share a type, so their order here has to be
    // kept by hand.
    return call<Operation::getBrowserQueryInfo, DataQueryBrowserInfo>(browserName, firm, period,
                                                                      language);
}

}  // namespace dataquery
