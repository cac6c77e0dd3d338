/*
 * Plays one side of an HTTP exchange from a script, on a thread of its own. run() accepts a
 * connection and hands it to serve(), which alternates between readRequest() and sending a reply
 * until the client leaves, a reply asks for a close, or the server stops. The request log, guarded
 * by mutex_, also sets the place in the script, so the script carries on across connections.
 * Requests are parsed just far enough to find where they end.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "support/loopback_listener.h"

namespace testsupport {

namespace {
// Every wait is short and rechecks the stop flag, so the server never hangs a test.
constexpr int pollMs = 50;
constexpr auto requestDeadline = std::chrono::seconds(10);

// `port` 0 asks for a free one and answers it. SO_REUSEADDR alone (never SO_REUSEPORT):
// a port another socket listens on is refused rather than shared.
int listenOnLoopback(int& port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // With `listen` false the port is merely bound. getsockname comes last because port 0 gets its
    // real number from bind.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (listen && ::listen(fd, 8) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(cannotListenText(port, error));
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A hang-up or socket error also counts as readable; the accept or recv that follows reports it.
// False means a stop or a failed poll.
bool waitReadable(int fd, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, pollMs);
        if (ready > 0) return true;
        if (ready < 0) return false;
    }
    return false;
}

// The leading line break keeps a name such as X-Content-Length from matching, and 17 is the length
// of the search text. From "Content-Length: 12" stoul gets " 12", skips the blank and gives 12.
// Without the header the body counts as empty.
std::size_t contentLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
}

// False once the client has gone.
bool sendAll(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Pieces of 64 KiB, each sent no earlier than the pace allows; false once the client has gone.
bool sendPaced(int fd, std::string_view bytes, std::int64_t bytesPerSecond) {
    constexpr std::size_t piece = std::size_t{64} << 10;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // Due times count from the start, so a late piece does not delay the rest. At 65536 bytes
        // per second the second piece is due at 65536 * 1000000 / 65536 microseconds, one second
        // in. The rate must be above 0, which serve() checks.
        const auto due = start + std::chrono::microseconds(static_cast<std::int64_t>(at) * 1000000 /
                                                           bytesPerSecond);
        std::this_thread::sleep_until(due);
        if (!sendAll(fd, bytes.substr(at, piece))) return false;
    }
    return true;
}
}  // namespace

RawHttpServer::RawHttpServer(std::vector<Reply> script, int port)
    : script_(std::move(script)), port_(port) {
    if (script_.empty()) throw std::invalid_argument("RawHttpServer needs a script");
    // Listening begins before the thread does, so a client can connect as soon as the constructor
    // returns, and a refused port throws with no thread to join.
    listener_ = listenOnLoopback(port_, true);
    thread_ = std::thread([this] { run(); });
}

RawHttpServer::~RawHttpServer() {
    stopping_ = true;
    // The thread polls the listener, so it has to end before that descriptor is closed.
    thread_.join();
    ::close(listener_);
}

std::string RawHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

RawHttpServer::Reply RawHttpServer::ok(const std::string& body, const std::string& contentType) {
    return status(200, "OK", body, contentType);
}

RawHttpServer::Reply RawHttpServer::status(int code, const std::string& reason,
                                           const std::string& body,
                                           const std::string& contentType) {
    return {"HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Type: " + contentType +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

// Binds port 0 without listening, notes the number and lets it go; nothing holds the port after
// the return.
int RawHttpServer::unusedPort() {
    int port = 0;
    ::close(listenOnLoopback(port, false));
    return port;
}

void RawHttpServer::run() {
    while (waitReadable(listener_, stopping_)) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        ++connections_;
        serve(connection);
        ::close(connection);
    }
}

void RawHttpServer::serve(int connection) {
    std::string request;
    while (readRequest(connection, request)) {
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // The new request is already counted, so with two replies the third request gives
            // min(3, 2) - 1 = 1, the last one. The constructor refuses an empty script, which
            // keeps this from going below 0.
            index = std::min(requests_.size(), script_.size()) - 1;
        }
        const Reply& reply = script_[index];
        if (reply.stall) {
            // Hold the connection without a byte until the client gives up or the test ends.
            char sink[256];
            while (waitReadable(connection, stopping_) &&
                   ::recv(connection, sink, sizeof sink, 0) > 0) {
            }
            return;
        }
        const auto answerAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
        // Sleeping in slices lets a stop cut the delay short. The wait rounds up to whole slices:
        // 120 ms takes three of 50.
        while (!stopping_ && std::chrono::steady_clock::now() < answerAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
        // The min keeps the unsigned subtraction from wrapping: 100 bytes with a trickle of 10
        // send 90 at once, with a trickle of 500 none.
        const std::size_t atOnce =
            reply.bytes.size() - std::min(reply.trickleBytes, reply.bytes.size());
        // Views, not copies: the benchmarks send replies of a few hundred megabytes.
        const std::string_view bytes(reply.bytes);
        if (reply.paceBytesPerSecond > 0) {
            if (!sendPaced(connection, bytes.substr(0, atOnce), reply.paceBytesPerSecond)) return;
        } else {
            // A failure can be ignored here, since the drip or the next readRequest() meets the
            // same closed connection.
            sendAll(connection, bytes.substr(0, atOnce));
        }
        // A client that gave up ends the drip, so the next connection is served at once.
        for (std::size_t i = atOnce; i < bytes.size() && !stopping_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleDelayMs));
            if (!sendAll(connection, bytes.substr(i, 1))) return;
        }
        if (reply.close) return;
    }
}

// Relies on the client waiting for its answer before it sends again, because bytes read past the
// end stay in this request.
bool RawHttpServer::readRequest(int connection, std::string& request) {
    request.clear();
    const auto deadline = std::chrono::steady_clock::now() + requestDeadline;
    std::size_t headEnd = std::string::npos;
    char buffer[16384];
    while (std::chrono::steady_clock::now() < deadline) {
        if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
        // The head passed on keeps its last line break. With the blank line found at 80 and a
        // length of 20, the request is complete at 80 + 4 + 20 = 104 bytes.
        if (headEnd != std::string::npos &&
            request.size() >= headEnd + 4 + contentLength(request.substr(0, headEnd + 2))) {
            return true;
        }
        if (!waitReadable(connection, stopping_)) return false;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // Zero is the client's orderly close, the usual end of a kept connection. A request cut
        // off here is not recorded.
        if (n <= 0) return false;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

}  // namespace testsupport
