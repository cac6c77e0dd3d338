// The runtime's errors. Each carries the exact text that the user sees.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace soap {

class SoapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A SOAP fault answered by the peer.
class SoapFault : public SoapError {
public:
    explicit SoapFault(const std::string& message) : SoapError(message) {}
    std::string faultCode;
    std::string faultActor;
    std::string faultDetail;                            // the whole detail element as XML text
    std::string faultReasonLang, faultNode, faultRole;  // SOAP 1.2 only; empty here
};

// A response or request that breaks the message rules.
class SoapMessageError : public SoapError {
public:
    using SoapError::SoapError;
};

// A response that is not well-formed XML; the message is the parser's.
class XmlParseError : public SoapError {
public:
    using SoapError::SoapError;
};

// A text that cannot be converted to the declared scalar kind.
class ConversionError : public SoapError {
public:
    using SoapError::SoapError;
};

class PropertyConversionError : public SoapError {
public:
    using SoapError::SoapError;
};

// A send that failed for want of something the user may supply.
struct SendFailure {
    enum Kind {
        ServerAuthentication,  // status 401: the server asks for HTTP authentication
        ProxyAuthentication,   // status 407: the proxy does
        ClientCertificate,     // the server asks for a client certificate and none is set
    };
    Kind kind;
    std::string url;
};

// A failure of the HTTP exchange; statusCode is the HTTP status for a status error, else 0.
class HttpTransportError : public SoapError {
public:
    explicit HttpTransportError(const std::string& message, int statusCode = 0)
        : SoapError(message), statusCode_(statusCode) {}
    int statusCode() const { return statusCode_; }
    // When the exchange failed for want of credentials or a client certificate that nobody
    // supplied: which of them. The message stays the failure's own.
    const std::optional<SendFailure::Kind>& unresolved() const { return unresolved_; }
    void setUnresolved(SendFailure::Kind kind) { unresolved_ = kind; }
    // The exchange ran out of the time the transport's maxTime gives it.
    bool outOfTime() const { return outOfTime_; }
    void setOutOfTime() { outOfTime_ = true; }

private:
    int statusCode_;
    std::optional<SendFailure::Kind> unresolved_;
    bool outOfTime_ = false;
};

// Ends an action without any message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

}  // namespace soap
