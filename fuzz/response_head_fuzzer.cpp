// Response head handling: status lines and header lines as a peer may send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "soap/http_response_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    soap::HttpResponseHead head;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        head.addLine(text.substr(start, end - start));
        start = end;
    }
    static_cast<void>(soap::isRefusedContentType(head.contentType));
    static_cast<void>(soap::mimeBoundaryOf(text));
    return 0;
}
