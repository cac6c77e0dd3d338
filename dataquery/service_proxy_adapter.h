// DataQueryService on top of the generic proxy: each operation packs its arguments
// and calls the one call routine with its position.
#pragma once

#include <memory>

#include "dataquery/contract.h"
#include "soap/service_proxy.h"

namespace dataquery {

class DataQueryServiceProxy final : public DataQueryService {
public:
    explicit DataQueryServiceProxy(std::shared_ptr<soap::HttpServiceProxy> proxy)
        : proxy_(std::move(proxy)) {}

    soap::HttpServiceProxy& proxy() { return *proxy_; }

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
    template <class Result>
    std::shared_ptr<Result> call(Operation op, std::vector<soap::Value> arguments);

    std::shared_ptr<soap::HttpServiceProxy> proxy_;
};

}  // namespace dataquery
