// The trace: a request and a response as a peer may shape them, printed as --trace prints
// them while they travel. The input is a request with its Password element taken out, the
// offset it goes back in, and a raw HTTP answer:
//   [offset: 2 bytes, little endian] [request] 0x00 [status line, head, blank line, body]
// The target puts the Password element back as the client writes it and checks that the
// password it holds never shows in the trace:
// - a long password, which the redactor masks wherever it shows: never, whatever surrounds
//   the element;
// - a short one, which only the masks hide: the trace is the same for any other password of
//   its length, when the element is one (not inside a CDATA section or an attribute value
//   in single quotes, which the text before it would open).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/app/streaming_trace.h"
#include "soap/xml_writer.h"

namespace {

constexpr std::string_view longPassword = "Lq7&<pw>\"'x";
constexpr std::string_view shortPassword = "Zq9";
constexpr std::string_view otherShortPassword = "Xk4";

std::string escaped(std::string_view text, soap::xml::EscapeContext context) {
    std::string out;
    soap::xml::appendEscaped(text, context, out);
    return out;
}

// The element as the client writes it.
std::string passwordElement(std::string_view password) {
    return "<NS1:Password xsi:type=\"NS1:Password\" Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordText\">" +
           escaped(password, soap::xml::EscapeContext::Text) + "</NS1:Password>";
}

struct Exchange {
    std::string_view request;
    std::size_t offset;
    std::string_view responseHead;
    std::string_view responseBody;
};

// Everything the trace prints for the exchange, with the element holding `password`.
std::string trace(const Exchange& exchange, std::string_view password) {
    const std::string request = std::string(exchange.request.substr(0, exchange.offset)) +
                                passwordElement(password) +
                                std::string(exchange.request.substr(exchange.offset));
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) std::abort();
    {
        const shell::Redactor redactor = shell::Redactor::ofSecrets({std::string(password)});
        shell::StreamingTrace capture(stream, redactor);
        capture.onEvent(
            soap::TraceEvent::RequestHead,
            "POST /service HTTP/1.1\r\nAuthorization: Basic " + std::string(password) + "\r\n\r\n");
        capture.onEvent(soap::TraceEvent::RequestBody, request);
        capture.onEvent(soap::TraceEvent::ResponseHead, exchange.responseHead);
        // In two pieces, as the transport hands a body over.
        const std::size_t half = exchange.responseBody.size() / 2;
        capture.onEvent(soap::TraceEvent::ResponseBody, exchange.responseBody.substr(0, half));
        capture.onEvent(soap::TraceEvent::ResponseBody, exchange.responseBody.substr(half));
        capture.finish();
    }
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void check(bool condition, const char* what, const std::string& text) {
    if (condition) return;
    std::fprintf(stderr, "%s\n--- trace ---\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos) return 0;
    Exchange exchange;
    exchange.request = input.substr(0, split);
    exchange.offset = (data[0] | (std::size_t{data[1]} << 8)) % (exchange.request.size() + 1);
    const std::string_view response = input.substr(split + 1);
    std::size_t blank = response.find("\r\n\r\n");
    std::size_t bodyStart = blank == std::string_view::npos ? 0 : blank + 4;
    if (blank == std::string_view::npos) {
        blank = response.find("\n\n");
        bodyStart = blank == std::string_view::npos ? 0 : blank + 2;
    }
    exchange.responseHead = response.substr(0, bodyStart);
    exchange.responseBody = response.substr(bodyStart);

    const std::string full = trace(exchange, longPassword);
    for (const auto context :
         {soap::xml::EscapeContext::Text, soap::xml::EscapeContext::Attribute}) {
        check(!contains(full, escaped(longPassword, context)), "the password shows escaped", full);
    }
    check(!contains(full, longPassword), "the password shows", full);

    const std::string_view before = exchange.request.substr(0, exchange.offset);
    if (!contains(before, "'") && !contains(before, "<![")) {
        const std::string masked = trace(exchange, shortPassword);
        check(masked == trace(exchange, otherShortPassword), "the Password element was not masked",
              masked);
    }
    return 0;
}
