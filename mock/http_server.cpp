#include "mock/http_server.h"

#include <httplib.h>

#include <stdexcept>

#include "dataquery/contract.h"
#include "mock/request_reader.h"
#include "mock/wsdl_text.h"

namespace mock {

namespace {
constexpr const char* xmlContentType = "text/xml; charset=utf-8";
}

struct HttpServer::Impl {
    MockService& service;
    LogSink log;
    httplib::Server server;
    std::string address;
    int port = 0;

    Impl(MockService& s, LogSink sink) : service(s), log(std::move(sink)) {}
};

HttpServer::HttpServer(MockService& service, LogSink log)
    : impl_(std::make_unique<Impl>(service, std::move(log))) {
    Impl& impl = *impl_;
    // A larger body is refused by the server (413) before it reaches the service.
    impl.server.set_payload_max_length(maxRequestBytes);
    impl.server.set_read_timeout(10, 0);
    impl.server.set_write_timeout(10, 0);
    const std::string path(dataquery::servicePath);
    impl.server.Post(path, [&impl](const httplib::Request& request, httplib::Response& response) {
        const Answer answer = impl.service.handle(request.body);
        response.status = answer.status;
        response.set_content(answer.body, xmlContentType);
        impl.log(answer.logLine);
    });
    impl.server.Get(path, [this, &impl](const httplib::Request& request,
                                        httplib::Response& response) {
        if (request.has_param("wsdl") || request.target.ends_with("?wsdl")) {
            response.set_content(wsdlText(endpointUrl()), xmlContentType);
            impl.log("wsdl served");
        } else {
            response.set_content(
                "DataQueryService mock: POST SOAP requests here; GET ?wsdl for the description.\n",
                "text/plain");
        }
    });
    impl.server.set_exception_handler(
        [&impl](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
            impl.log("internal error while answering a request");
        });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& address, int port) {
    impl_->address = address;
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port(address);
        if (impl_->port < 0) throw std::runtime_error("cannot listen on " + address);
    } else {
        if (!impl_->server.bind_to_port(address, port)) {
            throw std::runtime_error("cannot listen on " + address + " port " +
                                     std::to_string(port) + " (in use, or not an address here)");
        }
        impl_->port = port;
    }
    return impl_->port;
}

bool HttpServer::run() {
    return impl_->server.listen_after_bind();
}

void HttpServer::stop() {
    impl_->server.stop();
}

std::string HttpServer::endpointUrl() const {
    const std::string host =
        impl_->address.find(':') != std::string::npos ? "[" + impl_->address + "]" : impl_->address;
    return "http://" + host + ":" + std::to_string(impl_->port) +
           std::string(dataquery::servicePath);
}

}  // namespace mock
