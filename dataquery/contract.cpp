/*
 * Defines the service's interface description, the lookup of an operation by name, and the
 * namespace and URLs built from the settings.
 */
#include "dataquery/contract.h"

namespace dataquery {

// Constant initialization: static initializers in other files can read it in whatever order they
// run.
constinit const soap::InterfaceInfo DataQueryService::interfaceInfo{
    "DataQueryService", "dataquery_service", "{95BA1A4D-9644-6CBD-E6A9-074A32B45D1C}",
    operationTable};

std::optional<Operation> findOperation(std::string_view name) {
    for (const Operation op : allOperations()) {
        if (operationInfo(op).name == name) return op;
    }
    return std::nullopt;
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
