#include "shell/app/service_connection.h"

#include "dataquery/proxy_factory.h"
#include "soap/service_proxy.h"

namespace shell {

soap::TransportOptions transportOptionsFor(const ConnectionSettings& connection) {
    soap::TransportOptions options;
    options.maxResponseSize = connection.maxResponseSize;
    return options;
}

std::shared_ptr<dataquery::DataQueryService> connectService(
    const ServiceTestSettings& settings, const ConnectionSettings& connection,
    std::shared_ptr<soap::HttpServiceProxy> proxy) {
    if (!proxy) proxy = std::make_shared<soap::HttpServiceProxy>();
    proxy->transport().options() = transportOptionsFor(connection);
    return dataquery::createDataQueryServiceProxy(false, settings.endpointUrl, std::move(proxy));
}

}  // namespace shell
