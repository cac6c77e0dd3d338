// The service description the mock publishes at "<path>?wsdl": the contract's records,
// messages, port type, an RPC/encoded binding and the service with the given address.
#pragma once

#include <string>

namespace mock {

// `address` is the endpoint URL written as the port's soap:address.
std::string wsdlText(const std::string& address);

}  // namespace mock
