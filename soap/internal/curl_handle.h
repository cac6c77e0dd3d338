// Owns one libcurl easy handle and the multi handle that runs its transfers. The multi
// handle keeps the open connections between transfers, so dropping both is how a
// transport closes its connection.
#pragma once

#include <curl/curl.h>

#include <functional>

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
    // Runs the transfer set up on the handle to its end and answers its outcome. Asks
    // `carryOn` after every step of the transfer, and at least every `wakeMs` while
    // nothing arrives; when it says false, the transfer ends with CURLE_ABORTED_BY_CALLBACK.
    CURLcode perform(long wakeMs, const std::function<bool()>& carryOn);
    // Releases the handle and with it every connection it holds.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    CURL* handle_ = nullptr;
    CURLM* multi_ = nullptr;
};

}  // namespace soap
