// Creates DataQueryService proxies bound to an endpoint URL or to a service description.
#pragma once

#include <memory>
#include <string>

#include <vector>

#include "dataquery/contract.h"
#include "soap/call_context.h"
#include "soap/soap_headers.h"

namespace soap {
class HttpServiceProxy;
}

namespace dataquery {

// viaWsdl false: `address` is the endpoint URL (empty: the default endpoint).
// viaWsdl true: `address` is the service description's location (empty: the default
// endpoint followed by "?wsdl"), service "DataQueryServiceService", port "DataQueryService".
// The proxy lives while the returned reference or its header list (soapHeadersOf) lives.
// Raises the transport's invalid-URL error for an address that is not http or https.
std::shared_ptr<DataQueryService> createDataQueryServiceProxy(
    bool viaWsdl, const std::string& address = {},
    std::shared_ptr<soap::HttpServiceProxy> existingProxy = nullptr);

// The header lists of a proxy made by the factory; holding them keeps the proxy alive.
std::shared_ptr<soap::SoapHeaders> soapHeadersOf(const std::shared_ptr<DataQueryService>& service);

// Calls any operation of a service made by the factory with its arguments in declared
// order; raises std::invalid_argument when they do not fit the operation's parameters.
// Answers the result record (of the operation's result class) or null.
std::shared_ptr<soap::Remotable> callOperation(DataQueryService& service, Operation op,
                                               std::vector<soap::Value> arguments);

}  // namespace dataquery
