// DataQueryService on top of the generic proxy: each operation packs its arguments and
// calls the one call routine with its position. The compiler checks each against the
// operation table: the argument types and the result class.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dataquery/contract.h"
#include "soap/service_proxy.h"

namespace dataquery {

class DataQueryServiceProxy final : public DataQueryService {
public:
    explicit DataQueryServiceProxy(std::shared_ptr<soap::HttpServiceProxy> proxy)
        : proxy_(std::move(proxy)) {}

    soap::HttpServiceProxy& proxy() { return *proxy_; }

    // Any operation with its arguments in declared order; raises std::invalid_argument
    // when they do not fit the operation's parameters. Answers the result or null.
    std::shared_ptr<soap::Remotable> invoke(Operation op, std::vector<soap::Value> arguments);

    std::shared_ptr<DataQueryResult> next(const std::string& queryName,
                                          const DataQueryParams* params, std::int32_t maxCount,
                                          bool reverse, std::int32_t refPrimaryKey) override;
    std::shared_ptr<DataQueryResult> previous(const std::string& queryName,
                                              const DataQueryParams* params, std::int32_t maxCount,
                                              bool reverse, std::int32_t refPrimaryKey) override;
    std::shared_ptr<DataQueryResult> search(const std::string& queryName,
                                            const DataQueryParams* params, std::int32_t maxCount,
                                            bool reverse, std::int32_t refPrimaryKey,
                                            std::int32_t searchComparison) override;
    std::shared_ptr<DataQueryResult> first(const std::string& queryName,
                                           const DataQueryParams* params, std::int32_t maxCount,
                                           bool reverse) override;
    std::shared_ptr<DataQueryResult> last(const std::string& queryName,
                                          const DataQueryParams* params, std::int32_t maxCount,
                                          bool reverse) override;
    std::shared_ptr<DataQueryResult> select(const std::string& queryName,
                                            const DataQueryParams* params,
                                            std::int32_t maxCount) override;
    std::shared_ptr<DataQueryCountResult> getRowCount(const std::string& queryName,
                                                      const DataQueryParams* params) override;
    std::shared_ptr<DataQueryResult> test(const DataQueryParams* params) override;
    std::shared_ptr<DataQueryBrowserInfo> getBrowserQueryInfo(const std::string& browserName,
                                                              std::int32_t firm,
                                                              std::int32_t period,
                                                              const std::string& language) override;

private:
    template <Operation op, class Result, class... Args>
    std::shared_ptr<Result> call(const Args&... arguments);

    std::shared_ptr<soap::HttpServiceProxy> proxy_;
};

// The declared type an argument of this C++ type travels as.
template <class Arg>
constexpr const soap::TypeInfo* declaredTypeOf() {
    if constexpr (std::is_same_v<Arg, std::string>) return &soap::builtin::stringType;
    if constexpr (std::is_same_v<Arg, std::int32_t>) return &soap::builtin::integerType;
    if constexpr (std::is_same_v<Arg, bool>) return &soap::builtin::booleanType;
    if constexpr (std::is_pointer_v<Arg>)
        return &std::remove_cv_t<std::remove_pointer_t<Arg>>::staticType;
}

// True when the arguments have exactly the types of the operation's parameters.
template <Operation op, class... Args>
constexpr bool argumentsFit() {
    const auto& parameters = operationInfo(op).parameters;
    constexpr const soap::TypeInfo* types[] = {declaredTypeOf<Args>()..., nullptr};
    if (parameters.size() != sizeof...(Args)) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].type != types[i]) return false;
    }
    return true;
}

// An argument as the value the encoder writes.
template <class Arg>
soap::Value argumentValue(const Arg& argument) {
    if constexpr (std::is_pointer_v<Arg>) {
        return static_cast<const soap::Remotable*>(argument);
    } else if constexpr (std::is_same_v<Arg, std::string>) {
        return std::string_view(argument);
    } else {
        return argument;
    }
}

template <Operation op, class Result, class... Args>
std::shared_ptr<Result> DataQueryServiceProxy::call(const Args&... arguments) {
    static_assert(&Result::staticType == operationInfo(op).result,
                  "the C++ result type differs from the operation table's result class");
    static_assert(argumentsFit<op, Args...>(),
                  "the C++ arguments differ from the operation table's parameters");
    soap::CallContext context;
    context.arguments = {argumentValue(arguments)...};
    proxy_->invoke(static_cast<std::size_t>(op), context);
    // The decoder builds the result as the operation's declared result class.
    return std::static_pointer_cast<Result>(std::move(context.result));
}

}  // namespace dataquery
