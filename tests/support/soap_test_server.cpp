#include "support/soap_test_server.h"

#include <chrono>
#include <stdexcept>

#include "dataquery/contract.h"
#include "support/fixtures.h"

namespace testsupport {

SoapTestServer::SoapTestServer(std::string fixture) : fixture_(std::move(fixture)) {
    const std::string path(dataquery::servicePath);
    server_.Post(path, [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        postBodies_.push_back(request.body);
        response.status = fixtureStatus(fixture_);
        response.set_content(fixtureBody(fixture_), "text/xml; charset=utf-8");
    });
    server_.Get(path, [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        ++gets_;
        if (wsdl_.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(wsdl_, "text/xml; charset=utf-8");
    });
    server_.set_keep_alive_max_count(1000000);
    // Head and body go out in separate writes; without this Nagle holds the body back.
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait for it, bounded.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SoapTestServer::~SoapTestServer() {
    server_.stop();
    thread_.join();
}

void SoapTestServer::answerWith(std::string fixture) {
    std::lock_guard lock(mutex_);
    fixture_ = std::move(fixture);
}

void SoapTestServer::serveWsdl(const std::string& text) {
    std::lock_guard lock(mutex_);
    wsdl_ = text;
}

std::string SoapTestServer::endpointUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(dataquery::servicePath);
}

std::vector<std::string> SoapTestServer::postBodies() const {
    std::lock_guard lock(mutex_);
    return postBodies_;
}

int SoapTestServer::getCount() const {
    std::lock_guard lock(mutex_);
    return gets_;
}

std::string wsdlForPort(int port) {
    std::string text = readFixture("DataQueryService.wsdl");
    const std::string peer = "http://127.0.0.1:9080/";
    const auto at = text.find(peer);
    if (at == std::string::npos) throw std::runtime_error("fixture description has no address");
    return text.replace(at, peer.size(), "http://127.0.0.1:" + std::to_string(port) + "/");
}

}  // namespace testsupport
