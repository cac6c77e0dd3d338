// The service interface DataQueryService: nine operations, their parameters and
// results, and the namespaces under which the service and its records travel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dataquery/records.h"
#include "soap/interface_info.h"

namespace dataquery {

// Where the service lives and which namespaces it speaks.
struct ContractSettings {
    std::string serviceNamespace = "http://dataquery.webtier.brelvo.com";
    std::string serviceHost = "localhost";

    // "urn:" and the service namespace without its "http://".
    std::string typeNamespace() const;
    // "http://<host>:9080/BrelvoWebTier/services/DataQueryService".
    std::string defaultEndpointUrl() const;
    std::string defaultWsdlUrl() const { return defaultEndpointUrl() + "?wsdl"; }
    // The array types and element classes live in the default endpoint's namespace.
    std::string arrayNamespace() const { return defaultEndpointUrl(); }

    bool operator==(const ContractSettings&) const = default;
};

inline constexpr std::string_view servicePath = "/BrelvoWebTier/services/DataQueryService";

// Operation positions in the interface (slot order); each indexes `operationTable`.
enum class Operation : std::size_t {
    next,
    previous,
    search,
    first,
    last,
    select,
    getRowCount,
    test,
    getBrowserQueryInfo
};

// Each parameter of the interface once, under the name it travels with.
namespace parameters {
inline constexpr soap::ParameterInfo queryName{"queryName", &soap::builtin::stringType};
inline constexpr soap::ParameterInfo params{"params", &DataQueryParams::staticType};
inline constexpr soap::ParameterInfo maxCount{"maxCount", &soap::builtin::integerType};
inline constexpr soap::ParameterInfo reverse{"reverse", &soap::builtin::booleanType};
inline constexpr soap::ParameterInfo refPrimaryKey{"refPrimaryKey", &soap::builtin::integerType};
inline constexpr soap::ParameterInfo searchComparison{"searchComparison",
                                                      &soap::builtin::integerType};
inline constexpr soap::ParameterInfo browserName{"browserName", &soap::builtin::stringType};
inline constexpr soap::ParameterInfo firm{"firm", &soap::builtin::integerType};
inline constexpr soap::ParameterInfo period{"period", &soap::builtin::integerType};
inline constexpr soap::ParameterInfo language{"language", &soap::builtin::stringType};

// The paging operations take a prefix of this list.
inline constexpr soap::ParameterInfo paging[] = {queryName, params,        maxCount,
                                                 reverse,   refPrimaryKey, searchComparison};
inline constexpr soap::ParameterInfo test[] = {params};
inline constexpr soap::ParameterInfo browserInfo[] = {browserName, firm, period, language};
}  // namespace parameters

// The nine operations in slot order: name, parameters in order, result class.
inline constexpr soap::OperationInfo operationTable[] = {
    {"next", std::span(parameters::paging).first(5), &DataQueryResult::staticType,
     "up to maxCount rows of the query queryName after the reference row refPrimaryKey"},
    {"previous", std::span(parameters::paging).first(5), &DataQueryResult::staticType,
     "up to maxCount rows before the reference row"},
    {"search", std::span(parameters::paging), &DataQueryResult::staticType,
     "as next, with the comparison code searchComparison"},
    {"first", std::span(parameters::paging).first(4), &DataQueryResult::staticType,
     "the first rows of the query"},
    {"last", std::span(parameters::paging).first(4), &DataQueryResult::staticType,
     "the last rows of the query"},
    {"select", std::span(parameters::paging).first(3), &DataQueryResult::staticType,
     "rows of the query"},
    {"getRowCount", std::span(parameters::paging).first(2), &DataQueryCountResult::staticType,
     "the number of rows of the query"},
    {"test", std::span(parameters::test), &DataQueryResult::staticType,
     "a test query with the parameters alone"},
    {"getBrowserQueryInfo", std::span(parameters::browserInfo), &DataQueryBrowserInfo::staticType,
     "the description of a browser: its query name and filters"},
};

constexpr const soap::OperationInfo& operationInfo(Operation op) {
    return operationTable[static_cast<std::size_t>(op)];
}

// The enum and the table name the same operations in the same slots.
static_assert(std::size(operationTable) ==
              static_cast<std::size_t>(Operation::getBrowserQueryInfo) + 1);
static_assert(operationInfo(Operation::next).name == "next");
static_assert(operationInfo(Operation::previous).name == "previous");
static_assert(operationInfo(Operation::search).name == "search");
static_assert(operationInfo(Operation::first).name == "first");
static_assert(operationInfo(Operation::last).name == "last");
static_assert(operationInfo(Operation::select).name == "select");
static_assert(operationInfo(Operation::getRowCount).name == "getRowCount");
static_assert(operationInfo(Operation::test).name == "test");
static_assert(operationInfo(Operation::getBrowserQueryInfo).name == "getBrowserQueryInfo");

// Every operation as its enum value, in slot order.
constexpr std::array<Operation, std::size(operationTable)> allOperations() {
    std::array<Operation, std::size(operationTable)> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Operation>(i);
    return all;
}

// The operation of that name (exact letter case), if the service has one.
std::optional<Operation> findOperation(std::string_view name);

// Every operation answers a new result record owned by the caller, or null when the
// response carries none. `params` is only read; null sends a nil element.
class DataQueryService {
public:
    DataQueryService() = default;
    DataQueryService(const DataQueryService&) = delete;
    DataQueryService& operator=(const DataQueryService&) = delete;
    virtual ~DataQueryService() = default;

    virtual std::shared_ptr<DataQueryResult> next(const std::string& queryName,
                                                  const DataQueryParams* params,
                                                  std::int32_t maxCount, bool reverse,
                                                  std::int32_t refPrimaryKey) = 0;
    virtual std::shared_ptr<DataQueryResult> previous(const std::string& queryName,
                                                      const DataQueryParams* params,
                                                      std::int32_t maxCount, bool reverse,
                                                      std::int32_t refPrimaryKey) = 0;
    virtual std::shared_ptr<DataQueryResult> search(const std::string& queryName,
                                                    const DataQueryParams* params,
                                                    std::int32_t maxCount, bool reverse,
                                                    std::int32_t refPrimaryKey,
                                                    std::int32_t searchComparison) = 0;
    virtual std::shared_ptr<DataQueryResult> first(const std::string& queryName,
                                                   const DataQueryParams* params,
                                                   std::int32_t maxCount, bool reverse) = 0;
    virtual std::shared_ptr<DataQueryResult> last(const std::string& queryName,
                                                  const DataQueryParams* params,
                                                  std::int32_t maxCount, bool reverse) = 0;
    virtual std::shared_ptr<DataQueryResult> select(const std::string& queryName,
                                                    const DataQueryParams* params,
                                                    std::int32_t maxCount) = 0;
    virtual std::shared_ptr<DataQueryCountResult> getRowCount(const std::string& queryName,
                                                              const DataQueryParams* params) = 0;
    virtual std::shared_ptr<DataQueryResult> test(const DataQueryParams* params) = 0;
    virtual std::shared_ptr<DataQueryBrowserInfo> getBrowserQueryInfo(
        const std::string& browserName, std::int32_t firm, std::int32_t period,
        const std::string& language) = 0;

    // The description the generic call routine works from.
    static const soap::InterfaceInfo interfaceInfo;
    static const soap::OperationInfo& operation(Operation op) { return operationInfo(op); }
};

}  // namespace dataquery
