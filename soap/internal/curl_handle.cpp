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

CURLcode CurlHandle::perform(long wakeMs, const std::function<bool()>& carryOn) {
    if (multi_ == nullptr) {
        multi_ = curl_multi_init();
        if (multi_ == nullptr) throw HttpTransportError("Unable to create an HTTP client handle");
    }
    if (curl_multi_add_handle(multi_, handle_) != CURLM_OK) return CURLE_FAILED_INIT;
    // The handle leaves the multi handle whatever happens; its connection stays there.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi_, handle_};
    for (;;) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi_, &running);
        if (!carryOn()) return CURLE_ABORTED_BY_CALLBACK;
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
                return message->data.result;
            }
        }
        if (code == CURLM_OK && running == 0) return CURLE_FAILED_INIT;  // ended without word
        if (code == CURLM_OK)
            code = curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wakeMs), nullptr);
        if (code != CURLM_OK) {
            return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        }
    }
}

void CurlHandle::close() {
    // The easy handle first: the connections it used belong to the multi handle.
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    handle_ = nullptr;
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    multi_ = nullptr;
}

}  // namespace soap
