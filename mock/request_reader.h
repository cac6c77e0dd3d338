// Reads a request envelope as the client writes it, with the reader the client reads
// responses with (soap::RequestReader) and by its rules: the Header's Security block with
// its UsernameToken and Timestamp, and the Body's operation element with its parameters,
// records as multi-reference elements. What the mock answers for what it cannot read is
// worded here.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dataquery/call.h"
#include "soap/request_reader.h"
#include "wsse/security.h"

namespace mock {

inline constexpr std::size_t maxRequestBytes = std::size_t{8} * 1024 * 1024;
inline constexpr int maxElementDepth = 64;

// A request that cannot be read; the message is the fault string.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UsernameToken {
    std::string user;
    std::string password;
    std::optional<std::string> passwordType;   // the Password's Type attribute
    std::optional<std::string> nonce;          // the Nonce's text
    std::optional<std::string> nonceEncoding;  // its EncodingType attribute
    std::optional<std::string> created;        // the token's wsu:Created
};

// The Security block's wsu:Timestamp; a part it lacks is none.
struct MessageTimestamp {
    std::optional<std::string> created;
    std::optional<std::string> expires;
};

class RequestReader {
public:
    // Parses and checks the envelope; throws RequestError.
    explicit RequestReader(std::string_view body);

    // True when the Header holds a WS-Security Security block.
    bool hasSecurityHeader() const;
    // The UsernameToken of the Security header; none when the header or token is missing.
    // Throws RequestError for text that cannot be read.
    std::optional<UsernameToken> usernameToken() const;
    // The Security block's wsu:Timestamp; none when it has none. Throws RequestError for
    // text that cannot be read.
    std::optional<MessageTimestamp> timestamp() const;
    // The operation element's name (for the log), whatever its parameters hold.
    std::string operationName() const;
    // The operation and its parameters; a parameter left out or nil reads as 0, false or
    // empty. The params record is read, so that one that cannot be is refused, and not
    // kept: nothing the mock answers depends on it. Throws RequestError.
    dataquery::Call call() const;

private:
    const wsse::Security* security() const;

    soap::RequestMessage message_;
};

}  // namespace mock
