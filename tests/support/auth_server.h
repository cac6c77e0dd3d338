// A loopback SOAP peer that answers only requests carrying HTTP authentication (Basic or
// Digest), with a peer capture; others get 401 and the challenge.
#pragma once

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace testsupport {

class AuthServer {
public:
    enum class Scheme { Basic, Digest };

    // `port` 0: a free one; a port in use is refused (std::runtime_error).
    AuthServer(Scheme scheme, std::string user, std::string password,
               std::string fixture = "test.http", int port = 0);
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    std::string endpointUrl() const;
    // The Authorization header of each request, empty where there was none.
    std::vector<std::string> authorizations() const;
    // Requests answered with the capture.
    int accepted() const;

private:
    bool authorized(const httplib::Request& request) const;

    Scheme scheme_;
    std::string user_;
    std::string password_;
    std::string fixture_;
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::vector<std::string> authorizations_;
    int accepted_ = 0;
    std::optional<LoopbackListener> listener_;  // last: it stops before the rest goes
};

std::string base64(const std::string& text);
std::string md5Hex(const std::string& text);

}  // namespace testsupport
