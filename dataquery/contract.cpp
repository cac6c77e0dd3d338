#include "dataquery/contract.h"

namespace dataquery {

namespace {
using soap::OperationInfo;
using soap::ParameterInfo;
using soap::builtin::booleanType;
using soap::builtin::integerType;
using soap::builtin::stringType;

constexpr ParameterInfo pagingParameters[] = {
    {"queryName", &stringType},      {"params", &DataQueryParams::staticType},
    {"maxCount", &integerType},      {"reverse", &booleanType},
    {"refPrimaryKey", &integerType}, {"searchComparison", &integerType},
};
constexpr std::span<const ParameterInfo> firstParameters(std::size_t count) {
    return std::span<const ParameterInfo>(pagingParameters).first(count);
}
constexpr ParameterInfo testParameters[] = {{"params", &DataQueryParams::staticType}};
constexpr ParameterInfo browserInfoParameters[] = {
    {"browserName", &stringType},
    {"firm", &integerType},
    {"period", &integerType},
    {"language", &stringType},
};

const OperationInfo operations[] = {
    {"next", firstParameters(5), &DataQueryResult::staticType,
     "up to maxCount rows of the query queryName after the reference row refPrimaryKey"},
    {"previous", firstParameters(5), &DataQueryResult::staticType,
     "up to maxCount rows before the reference row"},
    {"search", firstParameters(6), &DataQueryResult::staticType,
     "as next, with the comparison code searchComparison"},
    {"first", firstParameters(4), &DataQueryResult::staticType, "the first rows of the query"},
    {"last", firstParameters(4), &DataQueryResult::staticType, "the last rows of the query"},
    {"select", firstParameters(3), &DataQueryResult::staticType, "rows of the query"},
    {"getRowCount", firstParameters(2), &DataQueryCountResult::staticType,
     "the number of rows of the query"},
    {"test", testParameters, &DataQueryResult::staticType,
     "a test query with the parameters alone"},
    {"getBrowserQueryInfo", browserInfoParameters, &DataQueryBrowserInfo::staticType,
     "the description of a browser: its query name and filters"},
};
}  // namespace

const soap::InterfaceInfo DataQueryService::interfaceInfo{
    "DataQueryService", "dataquery_service", "{95BA1A4D-9644-6CBD-E6A9-074A32B45D1C}", operations};

const soap::OperationInfo& DataQueryService::operation(Operation op) {
    return operations[static_cast<std::size_t>(op)];
}

std::string ContractSettings::typeNamespace() const {
    std::string_view rest = serviceNamespace;
    if (rest.starts_with("http://")) rest.remove_prefix(7);
    return "urn:" + std::string(rest);
}

std::string ContractSettings::defaultEndpointUrl() const {
    return "http://" + serviceHost + ":9080" + std::string(servicePath);
}

}  // namespace dataquery
