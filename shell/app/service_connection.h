// A DataQueryService proxy made from the program's settings: the same for the test
// action, the call command and the explorer.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dataquery/contract.h"
#include "shell/app/settings.h"
#include "soap/http_transport.h"

namespace soap {
class HttpServiceProxy;
}

namespace shell {

// Resolves a send failure during a call, e.g. by asking the user; the window has one,
// the command line none.
using SendFailureResolver =
    std::function<soap::SendResolution(const soap::SendFailure&, soap::TransportOptions&)>;

// The transport options the connection settings ask for.
soap::TransportOptions transportOptionsFor(const ConnectionSettings& connection);

// A proxy for the service: in WSDL mode when a service description is set, else bound
// to the endpoint; the connection settings applied, with credentials remembered from
// earlier dialogs over them. `proxy`, when given, is the one configured (a caller may
// have set its trace hook). Raises the factory's errors.
std::shared_ptr<dataquery::DataQueryService> connectService(
    const ServiceTestSettings& settings, const ConnectionSettings& connection,
    std::shared_ptr<soap::HttpServiceProxy> proxy = nullptr, SendFailureResolver resolver = {});

// For a call without a window: which options would supply what the server or proxy asked
// for, when the error says it asked (HTTP 401 or 407, a client certificate), or which one
// sets the time limit a call ran out of.
std::optional<std::string> connectionHint(const std::exception_ptr& error);

}  // namespace shell
