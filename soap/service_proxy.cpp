#include "soap/service_proxy.h"

#include <optional>

#include "soap/errors.h"
#include "soap/message_encoder.h"
#include "soap/response_reader.h"
#include "soap/url_password.h"
#include "soap/wsdl_document.h"

namespace soap {

HttpServiceProxy::HttpServiceProxy(InterfaceRegistry& interfaces, TypeRegistry& types)
    : interfaces_(interfaces),
      types_(types),
      encoder_(std::make_unique<MessageEncoder>(types, interfaces)) {}

HttpServiceProxy::~HttpServiceProxy() = default;

bool HttpServiceProxy::bind(const InterfaceInfo& interface) {
    if (interface_ != nullptr) return interface_ == &interface;
    if (!interfaces_.isRegistered(interface)) return false;
    // The encoder speaks RPC style, SOAP encoding and SOAP 1.1 only; an interface
    // registered for anything else cannot be served.
    if ((interfaces_.optionsOf(interface) & (ioDocument | ioLiteral | ioSoap12)) != 0) return false;
    interface_ = &interface;
    return true;
}

void HttpServiceProxy::setUrl(const std::string& url) {
    transport_.setUrl(url);
    url_ = url;
    if (!url.empty()) {
        wsdlLocation_.clear();
        service_.clear();
        port_.clear();
        wsdl_.reset();
    }
}

void HttpServiceProxy::setWsdlLocation(const std::string& location) {
    if (location != wsdlLocation_) wsdl_.reset();
    wsdlLocation_ = location;
    if (!location.empty()) {
        url_.clear();
        service_.clear();
        port_.clear();
    }
}

void HttpServiceProxy::reloadWsdl() {
    wsdl_.reset();
}

std::string HttpServiceProxy::prepare(const OperationInfo& operation, std::size_t operationIndex) {
    const std::string contractAction =
        interfaces_.soapActionOf(*interface_, operation.name, operationIndex);
    if (!url_.empty()) {
        transport_.soapAction = contractAction;
        return {};
    }
    if (wsdlLocation_.empty()) {
        throw HttpTransportError(
            "No WSDL or URL property was set in the HttpServiceProxy component. You must set the "
            "WSDL or URL property before invoking the Web Service");
    }
    // Fetched again only when what reaches it (proxy, credentials, TLS, limits) has changed.
    if (wsdl_ && !(wsdlOptions_ == transport_.options())) wsdl_.reset();
    if (!wsdl_) {
        wsdlOptions_ = transport_.options();
        wsdl_ = std::make_unique<WsdlDocument>(
            loadWsdlText(wsdlLocation_, transport_.options(), transport_.resolveSendFailure,
                         transport_.progress),
            wsdlLocation_);
    }
    const WsdlBinding binding = wsdl_->bindingFor(
        service_, port_, interfaces_.operationWireName(*interface_, operation.name));
    const std::string action = binding.soapAction.value_or(contractAction);
    // What a description supplies must never add or split a header or request line.
    if (hasControlCharacter(action)) {
        throw HttpTransportError("The SOAPAction for operation '" + std::string(operation.name) +
                                 "' in WSDL '" + displayedUrl(wsdlLocation_) +
                                 "' contains control characters");
    }
    if (binding.address.empty()) {
        throw HttpTransportError("Unable to retrieve the URL endpoint for Service/Port '" +
                                 service_ + "'/'" + port_ + "' from WSDL '" +
                                 displayedUrl(wsdlLocation_) + "'");
    }
    if (hasControlCharacter(binding.address)) {
        throw HttpTransportError("The endpoint address for Service/Port '" + service_ + "'/'" +
                                 port_ + "' in WSDL '" + displayedUrl(wsdlLocation_) +
                                 "' contains control characters");
    }
    // A new URL closes the connection; the same one keeps it for the next call.
    if (binding.address != transport_.url()) transport_.setUrl(binding.address);
    transport_.soapAction = action;
    return binding.operationNamespace;
}

void HttpServiceProxy::invoke(std::size_t operationIndex, CallContext& context) {
    if (interface_ == nullptr) throw SoapError("Interface not supported");
    const OperationInfo& operation = interface_->operations[operationIndex];
    headers_.clearIncoming();
    const std::string operationNamespace = prepare(operation, operationIndex);
    const std::vector<SoapHeader*> outgoing = headers_.outgoing();
    // Each send, a repeated one too, gets headers renewed for it.
    const auto build = [&] {
        for (SoapHeader* header : outgoing) header->renew();
        return encoder_->buildRequest(*interface_, operation, context, outgoing,
                                      operationNamespace);
    };
    const std::string request = build();
    // The response is decoded as it arrives, by a reader of its own for each send; what is
    // wrong with it is told once the exchange has ended, after the transport's own errors.
    std::optional<ResponseReader> reader;
    const ResponseBodySink sink{
        [&] { reader.emplace(types_, interfaces_, *interface_, operation); },
        [&reader](std::string_view piece) { reader->feed(piece); }};
    try {
        transport_.execute(request, build, sink);
    } catch (...) {
        headers_.clearOutgoing();
        throw;
    }
    headers_.clearOutgoing();
    context.result.reset();
    context.result = reader.value().finish();
}

}  // namespace soap
