/*
 * Builds a DataQueryService whose calls go through a soap::HttpServiceProxy, and gets back from
 * the interface to that proxy for headers and generic calls. The factory picks the address, binds
 * the proxy to the interface description, wraps it in a DataQueryServiceProxy and then points it
 * at a service description or a URL. The other functions recover the adapter with dynamic_cast, so
 * they work only on services of that class.
 */
#include "dataquery/proxy_factory.h"

#include "dataquery/registrations.h"
#include "dataquery/service_proxy_adapter.h"
#include "soap/errors.h"

#include <stdexcept>

namespace dataquery {

namespace {
constexpr const char* wsdlService = "DataQueryServiceService";
constexpr const char* wsdlPort = "DataQueryService";
}  // namespace

std::shared_ptr<DataQueryService> createDataQueryServiceProxy(
    bool viaWsdl, const std::string& address,
    std::shared_ptr<soap::HttpServiceProxy> existingProxy) {
    const ContractSettings& settings = contractSettings();
    const std::string target = !address.empty() ? address
                               : viaWsdl        ? settings.defaultWsdlUrl()
                                                : settings.defaultEndpointUrl();
    std::shared_ptr<soap::HttpServiceProxy> proxy =
        existingProxy ? std::move(existingProxy) : std::make_shared<soap::HttpServiceProxy>();
    // Binding comes before wrapping, so a proxy that refuses the interface never reaches a caller
    // as a service.
    if (!proxy->bind(DataQueryService::interfaceInfo)) {
        throw soap::SoapError("Interface not supported");
    }
    // One control block owns the service interface and, through it, the whole proxy.
    auto service = std::make_shared<DataQueryServiceProxy>(std::move(proxy));
    if (viaWsdl) {
        service->proxy().setWsdlLocation(target);
        service->proxy().setService(wsdlService);
        service->proxy().setPort(wsdlPort);
    } else {
        service->proxy().setUrl(target);
    }
    return service;
}

// Answers null for a null service as well as for another implementation, since dynamic_cast of a
// null pointer gives null.
std::shared_ptr<soap::SoapHeaders> soapHeadersOf(const std::shared_ptr<DataQueryService>& service) {
    auto* adapter = dynamic_cast<DataQueryServiceProxy*>(service.get());
    if (adapter == nullptr) return nullptr;
    // Aliasing: the header list shares the service's control block and keeps it alive.
    return {service, &adapter->proxy().soapHeaders()};
}

namespace {
DataQueryServiceProxy& adapterOf(DataQueryService& service) {
    // The pointer form of the cast yields null on a mismatch, which allows the clearer exception
    // below instead of std::bad_cast.
    auto* adapter = dynamic_cast<DataQueryServiceProxy*>(&service);
    if (adapter == nullptr) throw std::invalid_argument("not a service made by the proxy factory");
    return *adapter;
}
}  // namespace

std::shared_ptr<soap::Remotable> callOperation(DataQueryService& service, Operation op,
                                               std::vector<soap::Value> arguments) {
    return adapterOf(service).invoke(op, std::move(arguments));
}

}  // namespace dataquery
