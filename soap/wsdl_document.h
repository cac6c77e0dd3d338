// A service description read for WSDL mode: finds the service and port, and for
// an operation its SOAP action, its input body namespace and the endpoint address.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "soap/http_transport.h"
#include "soap/transport_options.h"

namespace soap {

// What a call needs from the description.
struct WsdlBinding {
    std::optional<std::string> soapAction;  // absent when the binding names none
    std::string operationNamespace;         // empty when the input body names none
    std::string address;                    // empty when the port has no SOAP address
};

class WsdlDocument {
public:
    // Parses the text; raises the invalid-document or empty-document error.
    WsdlDocument(std::string text, std::string location);
    WsdlDocument(const WsdlDocument&) = delete;
    WsdlDocument& operator=(const WsdlDocument&) = delete;

    // The port of that service (an empty name: the only one there is) and what its
    // binding says of `operation`. An unresolvable service or port gives an empty address.
    WsdlBinding bindingFor(std::string_view service, std::string_view port,
                           std::string_view operation) const;
    const std::string& location() const { return location_; }

private:
    pugi::xml_node findPort(std::string_view service, std::string_view port) const;
    pugi::xml_node findBinding(pugi::xml_node port) const;

    pugi::xml_document document_;
    std::string location_;
};

// The largest description read, from a file or over HTTP.
inline constexpr std::size_t maxWsdlSize = std::size_t{8} * 1024 * 1024;

// Reads a description from an http(s) location through a transport of its own, made with
// the calls' options, send-failure resolution and progress hook (a cancel ends the fetch
// with SilentAbort, as it ends a call), or from a local file; raises the load errors of WSDL
// mode, an HTTP failure as HttpTransportError still saying what the server asked for.
std::string loadWsdlText(
    const std::string& location, const TransportOptions& options,
    const std::function<SendResolution(const SendFailure&, TransportOptions&)>& resolve = {},
    const std::function<bool(std::int64_t, std::int64_t)>& progress = {});

}  // namespace soap
