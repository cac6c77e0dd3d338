/*
 * Binds a server to the loopback address and runs its accept loop on a thread. Binding happens in
 * the constructor's initializer list, so a refused port throws before any thread exists; the
 * destructor stops the loop and then joins, and the server must outlive the listener.
 */
#include "support/loopback_listener.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {
constexpr const char* loopback = "127.0.0.1";

void reuseAddressOnly(socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

int bindLoopback(httplib::Server& server, int port) {
    // Must come before the bind, which creates the socket these options apply to.
    server.set_socket_options(reuseAddressOnly);
    // Cleared so that a failed bind which leaves errno untouched is reported as "unknown reason"
    // and not with an older error.
    errno = 0;
    if (port == 0) {
        const int bound = server.bind_to_any_port(loopback);
        if (bound <= 0) throw std::runtime_error(cannotListenText(0, errno));
        return bound;
    }
    if (!server.bind_to_port(loopback, port)) {
        throw std::runtime_error(cannotListenText(port, errno));
    }
    return port;
}
}  // namespace

std::string cannotListenText(int port, int error) {
    return std::string("cannot listen on ") + loopback + " port " + std::to_string(port) + ": " +
           (error == 0 ? std::string("unknown reason")
                       : std::error_code(error, std::generic_category()).message());
}

LoopbackListener::LoopbackListener(httplib::Server& server, int port)
    : server_(server), port_(bindLoopback(server, port)) {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait for it, bounded.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopbackListener::~LoopbackListener() {
    server_.stop();
    thread_.join();
}

}  // namespace testsupport
