// How an answer's body goes out through cpp-httplib: framed by a Content-Length or by the
// end of the connection, and, for a fault, paced, padded, cut off, or ended by a close, a
// stall or a reset.
#pragma once

#include <atomic>
#include <chrono>

#include "mock/fault_actions.h"

namespace httplib {
struct Response;
}

namespace mock {

enum class Framing {
    contentLength,   // a Content-Length, the connection kept alive
    closeDelimited,  // no length: the body ends when the connection closes, as the peer does
};

struct DeliveryContext {
    int localPort = 0;  // the request's, to find its connection
    int remotePort = 0;
    Framing framing = Framing::contentLength;
    // Set when the mock stops: a slow or stalled answer then ends at once.
    const std::atomic<bool>* stopping = nullptr;
};

// Puts the answer into the response: its body at once when nothing in its delivery is
// unusual, else a provider that writes it as the answer asks.
void deliver(FaultAnswer answer, httplib::Response& response, const DeliveryContext& context);

// Sleeps for `length` unless `stopping` is set first; false when it was.
bool sleepUnlessStopping(std::chrono::milliseconds length, const std::atomic<bool>& stopping);

}  // namespace mock
