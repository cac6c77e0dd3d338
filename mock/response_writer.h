// Writes response envelopes as the peer does: a "<op>Response" element in the service
// namespace with one "<op>Return" reference, and the result record as multiRef elements of
// the Body in the peer's layout (peer_encoding.h).
#pragma once

#include <optional>
#include <string>

#include "dataquery/contract.h"
#include "soap/remotable.h"

namespace mock {

// The response of the operation; a null result gives a nil return element.
std::string writeResponse(dataquery::Operation operation, const soap::Remotable* result);

struct Fault {
    std::string code;           // qualified, e.g. "wsse:FailedAuthentication" or "soapenv:Client"
    std::string codePrefix;     // a prefix the code uses beyond soapenv; empty when none
    std::string codeNamespace;  // the namespace of codePrefix
    std::string text;
    std::optional<std::string> detail{};  // the text of a <detail> element
};
std::string writeFault(const Fault& fault);

}  // namespace mock
