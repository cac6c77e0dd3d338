// Runs an httplib server (plain or TLS, its routes already set) on a free port of
// 127.0.0.1, on a thread of its own, from construction until destruction.
#pragma once

#include <httplib.h>

#include <thread>

namespace testsupport {

class LoopbackListener {
public:
    // Returns once the server accepts; throws when no port can be bound.
    explicit LoopbackListener(httplib::Server& server);
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int port() const { return port_; }

private:
    httplib::Server& server_;
    int port_;
    std::thread thread_;
};

}  // namespace testsupport
