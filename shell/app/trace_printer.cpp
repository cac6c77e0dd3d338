#include "shell/app/trace_printer.h"

#include <algorithm>
#include <pugixml.hpp>

#include "shell/app/readable_xml.h"
#include "soap/text_encoding.h"

namespace shell {

std::string readableBody(std::string_view body) {
    if (body.empty()) return {};
    pugi::xml_document document;
    const unsigned options = pugi::parse_default | pugi::parse_declaration;
    if (!document.load_buffer(body.data(), body.size(), options, pugi::encoding_utf8)) {
        return maskPasswordTags(body);
    }
    std::string text;
    appendReadableXml(document, text);
    soap::joinSurrogatePairs(text, soap::LoneSurrogate::AsReference);
    return text;
}

std::string readableHead(std::string_view head) {
    std::string text;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = std::min(head.find('\n', start), head.size());
        std::string_view line = head.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        text += maskCredentials(line);
        text += '\n';
        start = end + 1;
    }
    while (text.ends_with("\n\n")) text.pop_back();
    if (text == "\n") text.clear();
    return text;
}

std::string readableMessage(std::string_view head, std::string_view body,
                            const std::string& password) {
    std::string text = readableHead(head);
    if (!body.empty()) {
        std::string readable = readableBody(body);
        if (!readable.empty() && readable.back() != '\n') readable += '\n';
        text += "\n" + readable;
    }
    return scrubPassword(std::move(text), password);
}

void TracePrinter::onEvent(soap::TraceEvent event, std::string_view data) noexcept {
    try {
        const bool request =
            event == soap::TraceEvent::RequestHead || event == soap::TraceEvent::RequestBody;
        if (request && phase_ == Phase::Response) flush("response");
        if (event == soap::TraceEvent::RequestHead && phase_ == Phase::Request && !body_.empty()) {
            flush("request");  // sent again without an answer in between
        }
        if (!request && phase_ == Phase::Request) flush("request");
        phase_ = request ? Phase::Request : Phase::Response;
        const bool head =
            event == soap::TraceEvent::RequestHead || event == soap::TraceEvent::ResponseHead;
        (head ? head_ : body_).append(data);
    } catch (...) {
        // Tracing never breaks a call; a piece that cannot be kept is left out.
    }
}

void TracePrinter::finish() noexcept {
    try {
        if (phase_ == Phase::Request) flush("request");
        if (phase_ == Phase::Response) flush("response");
    } catch (...) {
    }
    phase_ = Phase::Idle;
}

void TracePrinter::flush(const char* title) {
    const std::string text =
        "--- " + std::string(title) + " ---\n" + readableMessage(head_, body_, password_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
    head_.clear();
    body_.clear();
    phase_ = Phase::Idle;
}

}  // namespace shell
