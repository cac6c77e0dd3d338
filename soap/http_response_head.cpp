/*
 * Picks status, reason, content type and MIME boundary out of raw header lines, fed to addLine in
 * the order they arrive. A status line clears what earlier lines left; a Content-Type line also
 * sets the boundary through mimeBoundaryOf. Other lines change nothing.
 */
#include "soap/http_response_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "soap/xml_names.h"

namespace soap {

namespace {
// Takes any whitespace off the end, so the line break of a raw header line goes too.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}
}  // namespace

void HttpResponseHead::addLine(std::string_view line) {
    line = trim(line);
    if (line.starts_with("HTTP/")) {
        *this = {};
        // "HTTP/1.1 404 Not Found": version, code, then the reason up to the line end.
        const auto firstSpace = line.find(' ');
        if (firstSpace == std::string_view::npos) return;
        std::string_view rest = line.substr(firstSpace + 1);
        // For "HTTP/2 200" there is no second space: the code runs to the end, "200", and reason
        // stays empty.
        const auto codeEnd = rest.find(' ');
        const std::string_view code = rest.substr(0, codeEnd);
        // A code that is no number leaves status at 0.
        std::from_chars(code.data(), code.data() + code.size(), status);
        if (codeEnd != std::string_view::npos) reason = trim(rest.substr(codeEnd + 1));
        return;
    }
    const auto colon = line.find(':');
    // The blank line that ends a head stops here.
    if (colon == std::string_view::npos) return;
    if (!xml::equalsIgnoreCase(trim(line.substr(0, colon)), "content-type")) return;
    const std::string_view value = trim(line.substr(colon + 1));
    // An over-long value is kept cut short and never names a boundary.
    contentType = std::string(value.substr(0, maxContentTypeLength));
    mimeBoundary = value.size() > maxContentTypeLength ? std::string() : mimeBoundaryOf(value);
}

std::string mimeBoundaryOf(std::string_view contentType) {
    const std::string lower = lowerCase(contentType);
    if (!lower.starts_with("multipart/related")) return {};
    static constexpr std::string_view key = "boundary=";
    const auto at = lower.find(key);
    if (at == std::string::npos) return {};
    // Lowering keeps the length, so the offset also fits the original text, whose case the
    // boundary keeps.
    std::string_view boundary = contentType.substr(at + key.size());
    boundary = boundary.substr(0, boundary.find(';'));
    // The size check keeps a lone quote from counting as a pair.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return std::string(boundary);
}

bool isRefusedContentType(std::string_view contentType) {
    return xml::equalsIgnoreCase(contentType, "text/plain") ||
           xml::equalsIgnoreCase(contentType, "text/html");
}

}  // namespace soap
