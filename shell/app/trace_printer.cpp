/*
 * Turns a complete message into readable text: the head line by line, the body parsed and written
 * anew, and both passed through the redactor together.
 */
#include "shell/app/trace_printer.h"

#include <algorithm>
#include <pugixml.hpp>

#include "shell/app/readable_xml.h"
#include "soap/text_encoding.h"

namespace shell {

std::string readableBody(std::string_view body) {
    if (body.empty()) return {};
    pugi::xml_document document;
    // parse_default leaves the XML declaration out of the document, so it is asked for here.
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
        // Without a further line break find() gives npos, which min() turns into the head's end,
        // so "A\r\nB" becomes "A\nB\n".
        const std::size_t end = std::min(head.find('\n', start), head.size());
        std::string_view line = head.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        text += maskCredentials(line);
        text += '\n';
        start = end + 1;
    }
    while (text.ends_with("\n\n")) text.pop_back();
    // A head of line breaks alone has come down to one, and shows as nothing.
    if (text == "\n") text.clear();
    return text;
}

std::string readableMessage(std::string_view head, std::string_view body,
                            const Redactor& redactor) {
    std::string text = readableHead(head);
    if (!body.empty()) {
        std::string readable = readableBody(body);
        if (!readable.empty() && readable.back() != '\n') readable += '\n';
        text += "\n" + readable;
    }
    return redactor(std::move(text));
}

}  // namespace shell
