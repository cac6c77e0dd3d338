#include "mock/fault_actions.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dataquery/records.h"
#include "mock/request_reader.h"
#include "mock/response_writer.h"
#include "wsse/security.h"

namespace mock {

namespace {

namespace p = dataquery::parameters;

std::string reasonPhrase(int code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

// An error page as web servers and proxies in front of a service send one.
FaultAnswer statusAnswer(const StatusFault& status) {
    FaultAnswer answer;
    answer.status = status.code;
    answer.contentType = "text/html; charset=utf-8";
    const std::string title = std::to_string(status.code) + " " + reasonPhrase(status.code);
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title +
                  "</h1></body></html>\n";
    if (status.retryAfterSeconds) {
        answer.headers.emplace_back("Retry-After", std::to_string(*status.retryAfterSeconds));
    }
    if (status.code == 401) {
        answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"DataQueryService\"");
    }
    return answer;
}

FaultAnswer soapFaultAnswer(const SoapFault& fault) {
    FaultAnswer answer;
    answer.status = 500;
    answer.contentType = "text/xml; charset=utf-8";
    Fault written{fault.code, "", "", fault.text};
    if (fault.code.starts_with("wsse:")) {
        written.codePrefix = "wsse";
        written.codeNamespace = std::string(wsse::secextNamespace);
    }
    answer.body = writeFault(written);
    return answer;
}

FaultAnswer unsuccessfulAnswer(const UnsuccessfulFault& fault, dataquery::Operation operation) {
    std::shared_ptr<soap::Remotable> result;
    if (operation == dataquery::Operation::getRowCount) {
        auto count = std::make_shared<dataquery::DataQueryCountResult>();
        count->errorMessage = fault.message;
        result = count;
    } else if (operation == dataquery::Operation::getBrowserQueryInfo) {
        auto info = std::make_shared<dataquery::DataQueryBrowserInfo>();
        info->errorMessage = fault.message;
        result = info;
    } else {
        auto rows = std::make_shared<dataquery::DataQueryResult>();
        rows->errorMessage = fault.message;
        result = rows;
    }
    FaultAnswer answer;
    answer.contentType = "text/xml; charset=utf-8";
    answer.body = writeResponse(operation, result.get());
    return answer;
}

FaultAnswer servedAnswer(const Answer& served) {
    FaultAnswer answer;
    answer.status = served.status;
    answer.contentType = "text/xml; charset=utf-8";
    answer.body = served.body;
    return answer;
}

}  // namespace

RequestFacts readRequestFacts(std::string_view body) noexcept {
    RequestFacts facts;
    try {
        const RequestReader request(body);
        facts.operation = dataquery::findOperation(request.operationName());
        const dataquery::Call call = request.call();
        if (call.operation == dataquery::Operation::getBrowserQueryInfo) {
            facts.query = call.text(p::browserName);
        } else if (dataquery::takes(call.operation, p::queryName)) {
            facts.query = call.text(p::queryName);
        }
    } catch (...) {
        // What cannot be read stays unknown; the service answers it with a fault.
    }
    return facts;
}

std::string describeRequest(const RequestFacts& request) {
    std::string text =
        request.operation ? std::string(dataquery::operationInfo(*request.operation).name) : "?";
    if (request.query.empty()) return text;
    constexpr std::size_t longest = 120;
    text += " query='";
    for (const char c : std::string_view(request.query).substr(0, longest)) {
        text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return text + (request.query.size() > longest ? "...'" : "'");
}

FaultAnswer faultAnswer(const FaultAction& action, const RequestFacts& request,
                        const Answer& served) {
    if (const auto* status = std::get_if<StatusFault>(&action)) return statusAnswer(*status);
    if (const auto* fault = std::get_if<SoapFault>(&action)) return soapFaultAnswer(*fault);
    if (const auto* unsuccessful = std::get_if<UnsuccessfulFault>(&action)) {
        return unsuccessfulAnswer(*unsuccessful,
                                  request.operation.value_or(dataquery::Operation::test));
    }
    FaultAnswer answer = servedAnswer(served);
    if (const auto* truncate = std::get_if<TruncateFault>(&action)) {
        answer.cutAfter = std::min(truncate->bytes, answer.body.size());
    } else if (std::holds_alternative<MalformedFault>(action)) {
        // The envelope's end tag left out, and text no XML allows in its place.
        const std::size_t lastEnd = answer.body.rfind("</");
        if (lastEnd != std::string::npos) answer.body.resize(lastEnd);
        answer.body += "<&";
    }
    return answer;
}

bool shutConnection(int localPort, int remotePort) {
    const auto portOf = [](const sockaddr_storage& address) {
        if (address.ss_family == AF_INET) {
            return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
        }
        if (address.ss_family == AF_INET6) {
            return static_cast<int>(
                ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
        }
        return -1;
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            continue;
        }
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            return ::shutdown(fd, SHUT_RDWR) == 0;
        }
    }
    return false;
}

}  // namespace mock
