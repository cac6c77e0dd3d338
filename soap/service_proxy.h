// The SOAP-over-HTTP proxy: one generic call routine that works from an operation's
// description, the header lists, and the endpoint given by a URL or a service description.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "soap/call_context.h"
#include "soap/http_transport.h"
#include "soap/interface_registry.h"
#include "soap/soap_headers.h"
#include "soap/type_registry.h"

namespace soap {

class MessageEncoder;
class WsdlDocument;

class HttpServiceProxy {
public:
    explicit HttpServiceProxy(InterfaceRegistry& interfaces = interfaceRegistry(),
                              TypeRegistry& types = typeRegistry());
    HttpServiceProxy(const HttpServiceProxy&) = delete;
    HttpServiceProxy& operator=(const HttpServiceProxy&) = delete;
    ~HttpServiceProxy();

    // Binds the proxy to a registered interface, once; false for an unregistered
    // interface or one other than the bound one.
    bool bind(const InterfaceInfo& interface);
    const InterfaceInfo* boundInterface() const { return interface_; }

    // URL mode: a valid URL clears the description settings; others raise the
    // transport's invalid-URL error and change nothing.
    void setUrl(const std::string& url);
    const std::string& url() const { return url_; }
    // WSDL mode: a location clears the URL and empties service and port; a location other
    // than the loaded description's drops it. Nothing is loaded before the next call, and the
    // description is loaded again when the transport's options have changed since.
    void setWsdlLocation(const std::string& location);
    // Drops a loaded description: the next call loads it again.
    void reloadWsdl();
    const std::string& wsdlLocation() const { return wsdlLocation_; }
    void setService(std::string service) { service_ = std::move(service); }
    const std::string& service() const { return service_; }
    void setPort(std::string port) { port_ = std::move(port); }
    const std::string& port() const { return port_; }

    SoapHeaders& soapHeaders() { return headers_; }
    HttpTransport& transport() { return transport_; }

    // One call of the operation at that position: the arguments in, the result out.
    void invoke(std::size_t operationIndex, CallContext& context);

private:
    // Sets the call's SOAP action and, in WSDL mode, the endpoint; answers the
    // operation namespace the description gives (empty otherwise).
    std::string prepare(const OperationInfo& operation, std::size_t operationIndex);

    InterfaceRegistry& interfaces_;
    TypeRegistry& types_;  // for the response reader of each call
    const InterfaceInfo* interface_ = nullptr;
    std::unique_ptr<MessageEncoder> encoder_;
    HttpTransport transport_;
    SoapHeaders headers_;
    std::string url_;
    std::string wsdlLocation_;
    std::string service_;
    std::string port_;
    std::unique_ptr<WsdlDocument> wsdl_;
    TransportOptions wsdlOptions_;  // those it was loaded with
};

}  // namespace soap
