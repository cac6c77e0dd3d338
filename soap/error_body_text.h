// What an error answer that is no SOAP message says, in one line for an error's message:
// a proxy's or a web server's HTML page, a plain-text complaint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

// True for the content types a SOAP peer may answer with: any XML type, and MIME
// multipart (a message with attachments). An empty type is not judged here.
bool isXmlContentType(std::string_view contentType);

// The first line of the body that holds text, trimmed, without control characters and cut
// to about `maxLength` bytes (never inside a UTF-8 character; "..." marks the cut). For an
// HTML body, the text between the tags: its first line is usually the page's title.
std::string firstTextLine(std::string_view contentType, std::string_view body,
                          std::size_t maxLength = 200);

}  // namespace soap
