// A tiny HTTP peer on 127.0.0.1 over plain sockets, for the tests where the exact
// request bytes, the number of connections or a misbehaving answer matter. It serves
// one connection at a time, records every request as received and answers from a script.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawHttpServer {
public:
    struct Reply {
        std::string bytes;   // sent as is: status line, head and body
        bool close = false;  // close the connection after sending
        bool stall = false;  // read the request, then never answer
        // Send all but the last `trickleBytes` bytes at once, then one byte every
        // `trickleDelayMs` milliseconds.
        std::size_t trickleBytes = 0;
        int trickleDelayMs = 0;
        // Wait this long, silent, before the first byte of the answer.
        int delayMs = 0;
        // Above 0: the part sent at once goes out at this pace, as over a link of that speed.
        std::int64_t paceBytesPerSecond = 0;
    };

    // Request n is answered with script[n]; past the end, the last entry repeats. `port` 0:
    // a free one; a port in use is refused (std::runtime_error).
    explicit RawHttpServer(std::vector<Reply> script, int port = 0);
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;
    ~RawHttpServer();

    int port() const { return port_; }
    std::string url(const std::string& target = "/service") const;
    std::vector<std::string> requests() const;  // head and body of each request
    int connections() const { return connections_; }

    // A well-formed HTTP/1.1 answer with Content-Length.
    static Reply ok(const std::string& body,
                    const std::string& contentType = "text/xml; charset=utf-8");
    static Reply status(int code, const std::string& reason, const std::string& body = {},
                        const std::string& contentType = "text/xml; charset=utf-8");
    // A port where nothing listens.
    static int unusedPort();

private:
    void run();
    void serve(int connection);
    bool readRequest(int connection, std::string& request);

    std::vector<Reply> script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace testsupport
