#include "dataquery/service_proxy_adapter.h"

namespace dataquery {

namespace {
const soap::Remotable* record(const DataQueryParams* params) {
    return params;
}
}  // namespace

template <class Result>
std::shared_ptr<Result> DataQueryServiceProxy::call(Operation op,
                                                    std::vector<soap::Value> arguments) {
    soap::CallContext context;
    context.arguments = std::move(arguments);
    proxy_->invoke(static_cast<std::size_t>(op), context);
    // The decoder creates the result as the operation's declared result class.
    return std::static_pointer_cast<Result>(std::move(context.result));
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::next(const std::string& queryName,
                                                             const DataQueryParams* params,
                                                             std::int32_t maxCount, bool reverse,
                                                             std::int32_t refPrimaryKey) {
    return call<DataQueryResult>(Operation::next, {std::string_view(queryName), record(params),
                                                   maxCount, reverse, refPrimaryKey});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::previous(const std::string& queryName,
                                                                 const DataQueryParams* params,
                                                                 std::int32_t maxCount,
                                                                 bool reverse,
                                                                 std::int32_t refPrimaryKey) {
    return call<DataQueryResult>(Operation::previous, {std::string_view(queryName), record(params),
                                                       maxCount, reverse, refPrimaryKey});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::search(const std::string& queryName,
                                                               const DataQueryParams* params,
                                                               std::int32_t maxCount, bool reverse,
                                                               std::int32_t refPrimaryKey,
                                                               std::int32_t searchComparison) {
    return call<DataQueryResult>(Operation::search,
                                 {std::string_view(queryName), record(params), maxCount, reverse,
                                  refPrimaryKey, searchComparison});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::first(const std::string& queryName,
                                                              const DataQueryParams* params,
                                                              std::int32_t maxCount, bool reverse) {
    return call<DataQueryResult>(Operation::first,
                                 {std::string_view(queryName), record(params), maxCount, reverse});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::last(const std::string& queryName,
                                                             const DataQueryParams* params,
                                                             std::int32_t maxCount, bool reverse) {
    return call<DataQueryResult>(Operation::last,
                                 {std::string_view(queryName), record(params), maxCount, reverse});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::select(const std::string& queryName,
                                                               const DataQueryParams* params,
                                                               std::int32_t maxCount) {
    return call<DataQueryResult>(Operation::select,
                                 {std::string_view(queryName), record(params), maxCount});
}

std::shared_ptr<DataQueryCountResult> DataQueryServiceProxy::getRowCount(
    const std::string& queryName, const DataQueryParams* params) {
    return call<DataQueryCountResult>(Operation::getRowCount,
                                      {std::string_view(queryName), record(params)});
}

std::shared_ptr<DataQueryResult> DataQueryServiceProxy::test(const DataQueryParams* params) {
    return call<DataQueryResult>(Operation::test, {record(params)});
}

std::shared_ptr<DataQueryBrowserInfo> DataQueryServiceProxy::getBrowserQueryInfo(
    const std::string& browserName, std::int32_t firm, std::int32_t period,
    const std::string& language) {
    return call<DataQueryBrowserInfo>(
        Operation::getBrowserQueryInfo,
        {std::string_view(browserName), firm, period, std::string_view(language)});
}

}  // namespace dataquery
