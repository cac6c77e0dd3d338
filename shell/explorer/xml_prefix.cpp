#include "shell/explorer/xml_prefix.h"

#include <vector>

namespace shell {

namespace {

bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The end of a start tag that begins at `at` ('<'): the position after its '>', skipping
// quoted attribute values, which may hold '>'; npos when the tag is not complete.
std::size_t startTagEnd(std::string_view text, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::size_t endAfter(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? found : found + terminator.size();
}

// Where the beginning of `text` of at most `limit` bytes ends between two pieces of markup,
// and the elements still open there, outermost first.
struct XmlCut {
    std::size_t kept = 0;
    std::vector<std::string_view> open;
};

XmlCut xmlCutOf(std::string_view text, std::size_t limit) {
    const std::string_view window = text.substr(0, limit);
    XmlCut cut;
    std::vector<std::string_view>& open = cut.open;
    std::size_t& kept = cut.kept;  // the prefix so far ends between two pieces of markup
    std::size_t at = 0;
    while (at < window.size()) {
        const std::size_t tag = window.find('<', at);
        if (tag == std::string_view::npos) break;  // text up to the cut: left out
        kept = tag;
        const std::string_view rest = window.substr(tag);
        std::size_t end = std::string_view::npos;
        if (rest.starts_with("<!--")) {
            end = endAfter(window, tag + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            end = endAfter(window, tag + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            end = endAfter(window, tag + 2, "?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            end = endAfter(window, tag + 2, ">");
            if (end != std::string_view::npos && rest[1] == '/' && !open.empty()) open.pop_back();
        } else {
            end = startTagEnd(window, tag);
            if (end != std::string_view::npos && window[end - 2] != '/') {
                std::size_t nameEnd = tag + 1;
                while (nameEnd < end && !isNameEnd(window[nameEnd])) ++nameEnd;
                open.push_back(window.substr(tag + 1, nameEnd - tag - 1));
            }
        }
        if (end == std::string_view::npos) break;  // cut inside this piece of markup
        at = end;
        kept = end;
    }
    return cut;
}

}  // namespace

std::string closedXmlPrefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    const XmlCut cut = xmlCutOf(text, limit);
    std::string prefix(text.substr(0, cut.kept));
    for (std::size_t i = cut.open.size(); i-- > 0;) {
        prefix.append("</").append(cut.open[i]).append(">");
    }
    return prefix;
}

std::string_view xmlPrefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    return text.substr(0, xmlCutOf(text, limit).kept);
}

}  // namespace shell
