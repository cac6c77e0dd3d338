// The fixed namespaces of SOAP 1.1 with SOAP encoding.
#pragma once

#include <string_view>

namespace soap::ns {

// Namespace URIs as compile-time constants, four of which the encoder declares on its envelopes.
// They view string literals, so data() is null-terminated; buildRequest relies on that when it
// hands data() to pugixml as a C string.
inline constexpr std::string_view soapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view soap12Envelope = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view soapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view xsd = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view xsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view xsi1999 = "http://www.w3.org/1999/XMLSchema-instance";
inline constexpr std::string_view xsi2000 = "http://www.w3.org/2000/10/XMLSchema-instance";

}  // namespace soap::ns
