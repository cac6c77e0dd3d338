#include "support/loopback_listener.h"

#include <chrono>
#include <stdexcept>

namespace testsupport {

LoopbackListener::LoopbackListener(httplib::Server& server)
    : server_(server), port_(server.bind_to_any_port("127.0.0.1")) {
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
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
