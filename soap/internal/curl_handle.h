// Owns one libcurl easy handle. The handle keeps its open connections between
// transfers, so dropping it is how a transport closes its connection.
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
    // Releases the handle and with it every connection it holds.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

private:
    CURL* handle_ = nullptr;
};

}  // namespace soap
