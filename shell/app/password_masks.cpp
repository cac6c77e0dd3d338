#include "shell/app/password_masks.h"

#include <algorithm>

#include "soap/xml_names.h"

namespace shell {

namespace {

constexpr std::size_t none = std::string_view::npos;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Letters, digits, "_.-:" and every byte of a multi-byte character.
bool isNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '.' || u == '-' || u == ':' || u >= 0x80;
}

std::size_t nameEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && isNameChar(text[from])) ++from;
    return from;
}

// Where the end tag of a Password element starts at or after `from`; none when there is none.
std::size_t passwordEndTag(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("</", from); at != none; at = text.find("</", from)) {
        std::size_t end = nameEnd(text, at + 2);
        if (isPasswordElement(text.substr(at + 2, end - at - 2))) {
            while (end < text.size() && isBlank(text[end])) ++end;
            if (end < text.size() && text[end] == '>') return at;
        }
        from = std::max(end, at + 2);
    }
    return none;
}

}  // namespace

bool isPasswordElement(std::string_view qualifiedName) {
    const std::string_view name = soap::xml::localName(qualifiedName);
    return name == "Password" || name == "Nonce";
}

std::string maskPasswordTags(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    // The first '>' after the last place searched from: start tags that overlap reuse it,
    // so no stretch of the text is searched twice.
    std::size_t tagClose = text.find('>');
    for (std::size_t at = text.find('<'); at != none && tagClose != none; at = text.find('<', at)) {
        const std::size_t end = nameEnd(text, at + 1);
        if (end == at + 1 || end == text.size() ||
            !isPasswordElement(text.substr(at + 1, end - at - 1)) ||
            (text[end] != '>' && !isBlank(text[end]))) {
            at = std::max(end, at + 1);
            continue;
        }
        if (end > tagClose) {
            tagClose = text.find('>', end);
            if (tagClose == none) break;  // cut off inside the start tag: no content yet
        }
        if (text[tagClose - 1] == '/') {  // <Password/>: no content
            at = end;
            continue;
        }
        const std::size_t content = tagClose + 1;
        out.append(text.substr(copied, content - copied));
        out.append(passwordMask);
        copied = passwordEndTag(text, content);
        if (copied == none) return out;  // cut off inside the element: masked to the end
        at = copied;
    }
    out.append(text.substr(copied));
    return out;
}

std::string maskCredentials(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == none) return std::string(line);
    const std::string_view name = line.substr(0, colon);
    if (!soap::xml::equalsIgnoreCase(name, "Authorization") &&
        !soap::xml::equalsIgnoreCase(name, "Proxy-Authorization")) {
        return std::string(line);
    }
    // "Authorization: Basic dTpw": the scheme stays, what follows it is masked.
    std::size_t at = colon + 1;
    while (at < line.size() && isBlank(line[at])) ++at;
    const std::size_t scheme = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at == scheme || at == line.size()) return std::string(line);
    return std::string(line.substr(0, at + 1)) + std::string(passwordMask);
}

}  // namespace shell
