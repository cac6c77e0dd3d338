// What the transport keeps of a response head: status, reason phrase, content
// type and MIME boundary, collected line by line as the head arrives.
#pragma once

#include <string>
#include <string_view>

namespace soap {

struct HttpResponseHead {
    int status = 0;
    std::string reason;
    std::string contentType;  // at most maxContentTypeLength characters
    std::string mimeBoundary;

    static constexpr std::size_t maxContentTypeLength = 127;

    // Takes one raw header line (with its line break). A status line starts a new
    // head, so interim and redirect heads are replaced by the final one.
    void addLine(std::string_view line);
};

// The boundary parameter of a multipart/related content type; empty otherwise.
std::string mimeBoundaryOf(std::string_view contentType);
// True for the plain-text and HTML content types that a SOAP peer never answers.
bool isRefusedContentType(std::string_view contentType);

}  // namespace soap
