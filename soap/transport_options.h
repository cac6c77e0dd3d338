// The settings of an HTTP transport as one value: a second transport (the service
// description fetch) takes a copy of the whole, so nothing is lost on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace soap {

// Behaviour switches of a transport, one bit each.
enum TransportOption : unsigned {
    NoValueForEmptySoapAction = 1U << 0,  // an empty action goes as "SOAPAction:" alone
    NoSoapActionHeader = 1U << 1,         // no SOAPAction header at all
    // A configured client certificate is sent when the server asks for one, without asking
    // the user; libcurl does so whenever a certificate is configured.
    PickFirstClientCertificate = 1U << 2,
};

struct TransportOptions {
    static constexpr std::string_view defaultAgent = "DataQuery-SOAP/1.3";

    std::string agent{defaultAgent};
    // HTTP authentication of the server (Basic or Digest); unrelated to the security header.
    std::string userName;
    std::string password;
    std::string proxyServer;  // empty: the usual proxy environment variables apply
    std::string proxyBypass;  // hosts reached without the proxy, separated by ";" or ","
    std::string proxyUserName;
    std::string proxyPassword;
    // A PEM file of certificates to trust instead of the system's bundle (a private CA).
    std::string caFile;
    // The client certificate (PEM, or PKCS#12 when the file ends in .p12 or .pfx), its key
    // (PEM; empty: in the certificate's file) and the key's password.
    std::string clientCertificate;
    std::string clientKey;
    std::string clientKeyPassword;
    bool utf8InHeader = true;
    unsigned options = 0;     // TransportOption bits
    long connectTimeout = 0;  // milliseconds; 0: the transport's defaults
    long sendTimeout = 0;
    long receiveTimeout = 0;
    // The longest one exchange may take in all, from the first connection attempt to the
    // last byte, retries included (not the time a resolver waits for the user); 0: no limit.
    // Unlike the stall window, a peer that keeps sending a trickle cannot stretch it.
    long maxTime = 0;  // milliseconds
    std::int64_t maxSinglePostSize = 32768;
    // Largest response body accepted, in bytes; 0 accepts any size.
    std::int64_t maxResponseSize = 0;

    bool operator==(const TransportOptions&) const = default;
};

}  // namespace soap
