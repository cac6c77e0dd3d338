/*
 * Finds a TCP connection of this process by its two ports and probes or ends it through its
 * descriptor. findConnection() searches the descriptors Linux lists under /proc, and its result,
 * -1 included, can go straight to the other functions. Nothing is remembered between calls, so a
 * descriptor is good only while its owner keeps it open.
 */
#include "mock/connection_control.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mock {

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
    }
    if (address.ss_family == AF_INET6) {
        return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
    }
    // No port is negative, so sockets of other families match no request.
    return -1;
}

}  // namespace

int findConnection(int localPort, int remotePort) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        // Descriptors that are no sockets fail here, and so do listening sockets, which have no
        // peer.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            continue;
        }
        if (portOf(local) == localPort && portOf(peer) == remotePort) return fd;
    }
    return -1;
}

bool shutConnection(int socket) {
    return socket >= 0 && ::shutdown(socket, SHUT_RDWR) == 0;
}

bool resetConnection(int socket) {
    if (socket < 0) return false;
    // With a zero linger time, the close of the last descriptor of a connection sends RST.
    const linger abortive{1, 0};
    // This has to precede the dup2 below, whose implicit close is what sends the RST.
    if (::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) != 0) return false;
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (unconnected < 0) return false;
    // Replacing the descriptor closes the connection's last one, atomically.
    const bool replaced = ::dup2(unconnected, socket) == socket;
    ::close(unconnected);
    return replaced;
}

bool clientHasGone(int socket) {
    char byte = 0;
    const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero is the orderly end of the stream. Errors other than "nothing to read now" count as
    // gone, so a socket of -1 does too and ends a stall at once.
    if (got == 0) return true;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace mock
