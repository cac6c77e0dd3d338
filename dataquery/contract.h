// The service interface DataQueryService: nine operations, their parameters and
// results, and the namespaces under which the service and its records travel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
};

inline constexpr std::string_view servicePath = "/BrelvoWebTier/services/DataQueryService";

// Operation positions in the interface (slot order).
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
    static const soap::OperationInfo& operation(Operation op);
};

}  // namespace dataquery
