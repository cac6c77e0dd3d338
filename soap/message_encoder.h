// The message encoder: builds SOAP 1.1 RPC/encoded request envelopes. Responses are read by
// a ResponseReader (response_reader.h) as they arrive.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/call_context.h"
#include "soap/interface_info.h"
#include "soap/interface_registry.h"
#include "soap/soap_header.h"
#include "soap/value_encoder.h"

namespace soap {

class MessageEncoder : public ValueEncoder {
public:
    explicit MessageEncoder(TypeRegistry& types = typeRegistry(),
                            InterfaceRegistry& interfaces = interfaceRegistry());

    // The request body: <?xml version="1.0"?> and the Envelope, UTF-8.
    // `operationNamespace` overrides the interface namespace (from a service description).
    std::string buildRequest(const InterfaceInfo& interface, const OperationInfo& operation,
                             const CallContext& context, std::span<SoapHeader* const> headers,
                             std::string_view operationNamespace = {});

private:
    void writeHeaderBlock(pugi::xml_node header, const SoapHeader& block);

    TypeRegistry& types_;
    InterfaceRegistry& interfaces_;
};

}  // namespace soap
