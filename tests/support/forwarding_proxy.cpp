/*
 * Relays each request to the origin named in its target, in steps that can end the exchange early:
 * 407 for wrong credentials, 400 for a target not in the expected absolute form, 502 when the
 * origin gives no answer. One handler serves both POST and GET, and both routes are set before the
 * listener starts. The lists it fills are guarded by mutex_, held only while appending and not
 * during the call to the origin.
 */
#include "support/forwarding_proxy.h"

#include <regex>

#include "support/auth_server.h"

namespace testsupport {

ForwardingProxy::ForwardingProxy(std::string user, std::string password, int port)
    : user_(std::move(user)), password_(std::move(password)) {
    const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
        const std::string authorization = request.get_header_value("Proxy-Authorization");
        {
            std::lock_guard lock(mutex_);
            authorizations_.push_back(authorization);
        }
        if (!user_.empty() && authorization != "Basic " + base64(user_ + ":" + password_)) {
            response.status = 407;
            response.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            response.set_content("proxy authentication required", "text/plain");
            return;
        }
        static const std::regex absolute(R"(http://([^/:]+):(\d+)(/.*))");
        std::smatch parts;
        if (!std::regex_match(request.target, parts, absolute)) {
            response.status = 400;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Noted before the origin is contacted, so a request that ends in 502 is listed as
            // well.
            forwarded_.push_back(request.target);
        }
        httplib::Client origin(parts[1].str(), std::stoi(parts[2].str()));
        httplib::Headers headers;
        // Only these headers and, for POST, the content type travel on; Proxy-Authorization is
        // meant for this hop and stays here.
        for (const char* name : {"SOAPAction", "Authorization", "Accept"}) {
            if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
        }
        const auto result = request.method == "GET"
                                ? origin.Get(parts[3].str(), headers)
                                : origin.Post(parts[3].str(), headers, request.body,
                                              request.get_header_value("Content-Type"));
        if (!result) {
            response.status = 502;
            return;
        }
        response.status = result->status;
        response.set_content(result->body, result->get_header_value("Content-Type"));
    };
    server_.Post(".*", forward);
    server_.Get(".*", forward);
    listener_.emplace(server_, port);
}

std::string ForwardingProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(listener_->port());
}

std::vector<std::string> ForwardingProxy::forwarded() const {
    std::lock_guard lock(mutex_);
    return forwarded_;
}

std::vector<std::string> ForwardingProxy::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

}  // namespace testsupport
