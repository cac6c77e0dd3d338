#include "soap/internal/curl_handle.h"

#include <mutex>

#include "soap/errors.h"

namespace soap {

namespace {
// libcurl's global set-up is not thread-safe; do it once before the first handle.
void initialiseLibcurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

CURL* CurlHandle::fresh() {
    if (handle_ == nullptr) {
        initialiseLibcurl();
        handle_ = curl_easy_init();
        if (handle_ == nullptr) throw HttpTransportError("Unable to create an HTTP client handle");
    } else {
        curl_easy_reset(handle_);
    }
    return handle_;
}

void CurlHandle::close() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    handle_ = nullptr;
}

}  // namespace soap
