// A loopback HTTP proxy for the tests: takes requests in absolute form, checks Basic
// proxy authentication when a user is set (407 otherwise), forwards them to the origin
// and relays the answer. It records the targets it was asked for.
#pragma once

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace testsupport {

class ForwardingProxy {
public:
    // With an empty user, no authentication is asked for. `port` 0: a free one; a port in
    // use is refused (std::runtime_error).
    explicit ForwardingProxy(std::string user = {}, std::string password = {}, int port = 0);
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    std::string url() const;
    // The request targets forwarded, e.g. "http://127.0.0.1:1234/path".
    std::vector<std::string> forwarded() const;
    // The Proxy-Authorization header of each request, empty where there was none.
    std::vector<std::string> authorizations() const;

private:
    std::string user_;
    std::string password_;
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::vector<std::string> forwarded_;
    std::vector<std::string> authorizations_;
    std::optional<LoopbackListener> listener_;  // last: it stops before the rest goes
};

}  // namespace testsupport
