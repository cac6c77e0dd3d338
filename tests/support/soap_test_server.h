// A DataQueryService stand-in on 127.0.0.1 (cpp-httplib) for ordinary exchanges:
// POSTs to the service path get a scripted answer, a GET gets the service description.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace testsupport {

class SoapTestServer {
public:
    // Answers every POST with the body and status of that peer capture.
    explicit SoapTestServer(std::string fixture = "test.http");
    SoapTestServer(const SoapTestServer&) = delete;
    SoapTestServer& operator=(const SoapTestServer&) = delete;
    ~SoapTestServer();

    void answerWith(std::string fixture);
    // The description served on GET, with the peer's address turned to this server.
    void serveWsdl(const std::string& text);
    int port() const { return port_; }
    std::string endpointUrl() const;
    std::vector<std::string> postBodies() const;
    int getCount() const;

private:
    httplib::Server server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string fixture_;
    std::string wsdl_;
    std::vector<std::string> postBodies_;
    int gets_ = 0;
    std::thread thread_;
};

// The fixture description with its endpoint address moved to 127.0.0.1:port.
std::string wsdlForPort(int port);

}  // namespace testsupport
