// Runs an httplib server (plain or TLS, its routes already set) on 127.0.0.1, on a thread
// of its own, from construction until destruction. The port is never shared: a port
// another socket listens on is refused, where cpp-httplib's own default (SO_REUSEPORT)
// would let both listen and split the connections between them.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace testsupport {

class LoopbackListener {
public:
    // Returns once the server accepts on `port` (0: a free one); throws std::runtime_error,
    // naming the port, when it cannot be bound.
    explicit LoopbackListener(httplib::Server& server, int port = 0);
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int port() const { return port_; }

private:
    httplib::Server& server_;
    int port_;
    std::thread thread_;
};

// The text of a refused port, alike for every test server: "cannot listen on 127.0.0.1
// port N: " and the reason errno gives.
std::string cannotListenText(int port, int error);

}  // namespace testsupport
