/*
 * Makes signed calls over a single proxy and keeps a bounded copy of the latest exchange for
 * reports. The constructor points the transport's trace at a Capture, which collects the traced
 * pieces while a call runs. call() empties it first, and exchange() then renders what it holds.
 */
#include "shell/suite/suite_connection.h"

#include "shell/app/service_connection.h"
#include "shell/app/signed_call.h"
#include "shell/app/trace_printer.h"
#include "soap/service_proxy.h"

namespace shell::suite {

struct SuiteConnection::Capture {
    std::string requestHead, requestBody, responseHead, responseBody;
    bool responseBegun = false;
    bool cut = false;

    void keep(std::string& into, std::string_view data) {
        // Room is what is left of keptBytes: with 65000 bytes held and 1000 arriving, 536 are
        // appended and cut is set. Once full, room is 0 and nothing more is added.
        const std::size_t room = keptBytes > into.size() ? keptBytes - into.size() : 0;
        if (data.size() > room) cut = true;
        into.append(data.substr(0, room));
    }

    void onEvent(soap::TraceEvent event, std::string_view data) {
        using soap::TraceEvent;
        if (event == TraceEvent::RequestHead && responseBegun) clear();  // sent again
        switch (event) {
            case TraceEvent::RequestHead:
                keep(requestHead, data);
                break;
            case TraceEvent::RequestBody:
                keep(requestBody, data);
                break;
            case TraceEvent::ResponseHead:
                responseBegun = true;
                keep(responseHead, data);
                break;
            case TraceEvent::ResponseBody:
                responseBegun = true;
                keep(responseBody, data);
                break;
        }
    }

    void clear() {
        requestHead.clear();
        requestBody.clear();
        responseHead.clear();
        responseBody.clear();
        responseBegun = false;
        cut = false;
    }
};

SuiteConnection::SuiteConnection(ProgramSettings settings, const std::atomic<bool>* cancelled)
    : settings_(std::move(settings)), cancelled_(cancelled), capture_(std::make_unique<Capture>()) {
    auto proxy = std::make_shared<soap::HttpServiceProxy>();
    Capture* capture = capture_.get();
    // The hook holds a plain pointer to the Capture. service_ is declared after capture_, so the
    // connection lets go of its service before the Capture is destroyed.
    proxy->transport().trace = [capture](soap::TraceEvent event, std::string_view data) {
        try {
            capture->onEvent(event, data);
        } catch (...) {  // out of memory: the report does without the exchange
        }
    };
    if (cancelled_ != nullptr) {
        proxy->transport().progress = [this](std::int64_t, std::int64_t) {
            return !cancelled_->load();
        };
    }
    service_ = connectService(settings_.service, settings_.connection, std::move(proxy));
}

// Defined here because the header only declares Capture, and unique_ptr needs the complete type to
// delete it.
SuiteConnection::~SuiteConnection() = default;

std::shared_ptr<soap::Remotable> SuiteConnection::call(const CaseCall& call) {
    // Without this, a call that fails before sending would leave the previous call's exchange to
    // be reported as its own.
    capture_->clear();
    return callSigned(service_, settings_.service, call.call, call.params);
}

std::string SuiteConnection::exchange() const {
    const std::string& password = settings_.service.password;
    std::string text =
        "--- request\n" + readableMessage(capture_->requestHead, capture_->requestBody, password);
    if (capture_->responseBegun) {
        text += "--- response\n" +
                readableMessage(capture_->responseHead, capture_->responseBody, password);
    } else {
        text += "--- no response\n";
    }
    if (capture_->cut) {
        text += "--- cut after " + std::to_string(keptBytes / 1024) + " KiB of each part\n";
    }
    return text;
}

}  // namespace shell::suite
