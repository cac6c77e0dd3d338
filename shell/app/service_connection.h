// A DataQueryService proxy made from the program's settings: the same for the test
// action, the call command and the explorer.
#pragma once

#include <memory>

#include "dataquery/contract.h"
#include "shell/app/settings.h"
#include "soap/transport_options.h"

namespace soap {
class HttpServiceProxy;
}

namespace shell {

// The transport options the connection settings ask for.
soap::TransportOptions transportOptionsFor(const ConnectionSettings& connection);

// A proxy bound to the endpoint with the connection settings applied; `proxy`, when
// given, is the one configured (a caller may have set its trace hook). Raises the
// factory's errors (an endpoint that is not an http or https URL).
std::shared_ptr<dataquery::DataQueryService> connectService(
    const ServiceTestSettings& settings, const ConnectionSettings& connection,
    std::shared_ptr<soap::HttpServiceProxy> proxy = nullptr);

}  // namespace shell
