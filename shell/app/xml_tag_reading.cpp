#include "shell/app/xml_tag_reading.h"

#include <cstdint>
#include <utility>

#include "shell/app/readable_xml.h"

namespace shell::xml_reading {

using soap::xml::EscapeContext;

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsXmlName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

namespace {

void appendUtf8(std::uint32_t code, std::string& out) {
    // Surrogate halves as three bytes each, as the parser writes them; joined on the way out.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a reference ("&amp;", "&#x41;") stands for, appended; false when it is none
// the parser knows, which then stays as it was written.
}  // namespace

bool appendReferenced(std::string_view reference, std::string& out) {
    const std::string_view name = reference.substr(1, reference.size() - 2);
    static constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : named) {
        if (name == entity) {
            out += c;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    std::uint32_t code = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) return false;
    }
    appendUtf8(code, out);
    return true;
}

// An attribute value as the parser reads it: references resolved, a line end or tab as one
// blank each (CR LF as one).
namespace {

std::string attributeValue(std::string_view raw) {
    std::string value;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c == '&') {
            const std::size_t end = raw.find(';', at);
            if (end != std::string_view::npos && end - at < longestReference &&
                appendReferenced(raw.substr(at, end - at + 1), value)) {
                at = end;
                continue;
            }
        }
        if (c == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') ++at;
        value += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    return value;
}

}  // namespace

// The name at the start of `text`, and after it the attributes as readable_xml writes them
// (name="value", escaped), appended to `out`; `text` is what follows "<" or "<?" up to the
// tag's end. Answers the name.
std::string_view appendNameAndAttributes(std::string_view text, std::string& out) {
    std::size_t at = 0;
    while (at < text.size() && !isXmlSpace(text[at]) && text[at] != '/' && text[at] != '>' &&
           text[at] != '?') {
        ++at;
    }
    const std::string_view name = text.substr(0, at);
    out += name;
    for (;;) {
        while (at < text.size() && isXmlSpace(text[at])) ++at;
        const std::size_t nameStart = at;
        while (at < text.size() && !isXmlSpace(text[at]) && text[at] != '=' && text[at] != '/' &&
               text[at] != '>' && text[at] != '?') {
            ++at;
        }
        if (at == nameStart) break;
        const std::string_view attribute = text.substr(nameStart, at - nameStart);
        while (at < text.size() && isXmlSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '=') break;
        ++at;
        while (at < text.size() && isXmlSpace(text[at])) ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) break;
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string_view::npos) break;
        out += ' ';
        out += attribute;
        out += "=\"";
        appendVisible(attributeValue(text.substr(at + 1, close - at - 1)), EscapeContext::Attribute,
                      out);
        out += '"';
        at = close + 1;
    }
    return name;
}

}  // namespace shell::xml_reading
