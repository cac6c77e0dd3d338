// Owns one libcurl easy handle and the multi handle that runs its transfers. The multi
// handle keeps the open connections between transfers, so dropping both is how a
// transport closes its connection.
#pragma once

#include <curl/curl.h>

namespace soap {

class CurlHandle {
public:
    CurlHandle() = default;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle() { close(); }

    // The handle with every option at its default; created on first use. Open
    // connections survive the reset, which is what keeps a connection alive.
    CURL* fresh();
    // Runs the transfer set up on the handle to its end and answers its outcome. The
    // wait for the peer wakes at least every `wakeMs`, so libcurl's progress callback
    // (and with it a cancel) is heard that often even while nothing arrives.
    CURLcode perform(long wakeMs);
    // Releases the handle and with it every connection it holds.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    CURL* handle_ = nullptr;
    CURLM* multi_ = nullptr;
};

}  // namespace soap
