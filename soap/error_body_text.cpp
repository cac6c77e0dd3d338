#include "soap/error_body_text.h"

#include <array>
#include <cctype>

#include "soap/xml_names.h"

namespace soap {

namespace {

bool containsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (xml::equalsIgnoreCase(text.substr(at, part.size()), part)) return true;
    }
    return false;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Tags that sit inside a line of text; every other tag ends one.
bool isInlineTag(std::string_view tag) {
    if (tag.starts_with('/')) tag.remove_prefix(1);
    std::size_t end = 0;
    while (end < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[end])) != 0)) ++end;
    static constexpr std::array<std::string_view, 12> inlineTags{
        "a", "b", "i", "u", "em", "strong", "span", "code", "tt", "font", "small", "big"};
    for (const std::string_view name : inlineTags) {
        if (xml::equalsIgnoreCase(tag.substr(0, end), name)) return true;
    }
    return false;
}

// The text of an HTML page, a line break for every tag that is not inline; the content of
// script and style elements left out.
std::string htmlText(std::string_view body) {
    std::string text;
    for (std::size_t at = 0; at < body.size();) {
        if (body[at] != '<') {
            text += body[at++];
            continue;
        }
        const std::size_t close = body.find('>', at);
        if (close == std::string_view::npos) break;  // a tag cut off: nothing more to read
        const std::string_view tag = body.substr(at + 1, close - at - 1);
        at = close + 1;
        for (const std::string_view hidden :
             {std::string_view("script"), std::string_view("style")}) {
            if (tag.size() >= hidden.size() &&
                xml::equalsIgnoreCase(tag.substr(0, hidden.size()), hidden)) {
                const std::string end = "</" + std::string(hidden);
                std::size_t found = at;
                while (found < body.size() &&
                       !xml::equalsIgnoreCase(body.substr(found, end.size()), end)) {
                    ++found;
                }
                at = found;
            }
        }
        if (!isInlineTag(tag)) text += '\n';
    }
    return text;
}

// Cut to at most `maxLength` bytes, at the start of a UTF-8 character.
void cutTo(std::string& line, std::size_t maxLength) {
    if (line.size() <= maxLength) return;
    std::size_t end = maxLength;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0U) == 0x80U) --end;
    line.resize(end);
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    line += "...";
}

}  // namespace

bool isXmlContentType(std::string_view contentType) {
    return containsIgnoreCase(contentType, "xml") ||
           containsIgnoreCase(contentType.substr(0, 10), "multipart/");
}

std::string firstTextLine(std::string_view contentType, std::string_view body,
                          std::size_t maxLength) {
    const bool isHtml = containsIgnoreCase(contentType, "html");
    const std::string html = isHtml ? htmlText(body) : std::string();
    const std::string_view text = isHtml ? std::string_view(html) : body;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        for (const char c : text.substr(start, end - start)) {
            const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            const char shown = control ? ' ' : c;
            // Runs of blanks as one blank, none at the start.
            if (isBlank(shown) && (line.empty() || isBlank(line.back()))) continue;
            line += shown;
            if (line.size() > maxLength + 4) break;  // enough to cut
        }
        while (!line.empty() && isBlank(line.back())) line.pop_back();
        if (!line.empty()) {
            cutTo(line, maxLength);
            return line;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace soap
