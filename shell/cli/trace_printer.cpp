/*
 * Gathers the pieces of an HTTP exchange and writes each request and response as readable text
 * with the passwords masked. onEvent appends the pieces to a head and a body buffer, and phase_
 * records which message they belong to. When an event belongs to the next message, flush formats
 * both buffers, writes them and empties them for what follows. The last message has no later event
 * to push it out, so finish has to run after the exchange.
 */
#include "shell/cli/trace_printer.h"

#include <regex>
#include <sstream>

#include <pugixml.hpp>

namespace shell {

namespace {

// Cuts at the first colon, so "wsse:Password" and "Password" both give "Password" whatever prefix
// the sender chose.
std::string_view localName(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Every child of a matching element is removed before the mask goes in, so text split over several
// nodes or nested elements leaves nothing behind. An empty element gets the mask too. Other
// elements are searched recursively.
void maskPasswordElements(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (localName(child.name()) == "Password") {
            while (child.first_child()) child.remove_child(child.first_child());
            child.append_child(pugi::node_pcdata).set_value(std::string(passwordMask).c_str());
        } else {
            maskPasswordElements(child);
        }
    }
}

// For what the parser refuses (a cut-off body): the element found by its tags.
std::string maskPasswordTags(std::string_view text) {
    // The first group keeps the opening tag with its prefix and attributes, the second the closing
    // tag or, in a cut-off body, the empty end of the text. "<a:Password>sec" thus becomes the
    // opening tag and the mask. The mask is part of the replacement format, so it must not contain
    // "$" or begin with a digit.
    static const std::regex element(
        R"((<(?:[A-Za-z_][\w.-]*:)?Password(?:\s[^>]*)?>)[\s\S]*?(</(?:[A-Za-z_][\w.-]*:)?Password\s*>|$))");
    return std::regex_replace(std::string(text), element, "$1" + std::string(passwordMask) + "$2");
}

// Gives the form a password takes inside XML, "a&b" as "a&amp;b", for scrubPassword to search for.
// Each source character is handled once, so an ampersand added here is not escaped again.
std::string xmlEscaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\'':
                result += "&apos;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position, hence the early return.
void replaceAll(std::string& text, const std::string& from, std::string_view to) {
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string readableBody(std::string_view body) {
    if (body.empty()) return {};
    pugi::xml_document document;
    const unsigned options = pugi::parse_default | pugi::parse_declaration;
    // A body that parses is indented anew from the masked tree; one that is refused keeps its own
    // layout and is masked by pattern.
    if (!document.load_buffer(body.data(), body.size(), options, pugi::encoding_utf8)) {
        return maskPasswordTags(body);
    }
    maskPasswordElements(document);
    std::ostringstream text;
    // A declaration only when the body had one: parse_declaration keeps it as a node.
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);
    return text.str();
}

std::string readableHead(std::string_view head) {
    std::string text;
    std::istringstream lines{std::string(head)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keeps the header name and the scheme and masks what follows: "Authorization: Basic abc"
        // ends in the mask after "Basic ". Letter case does not matter, as header names have none.
        static const std::regex authorization(R"(^((?:Proxy-)?Authorization:\s*\S+\s).*$)",
                                              std::regex::icase);
        line = std::regex_replace(line, authorization, "$1" + std::string(passwordMask));
        text += line + "\n";
    }
    while (text.ends_with("\n\n")) text.pop_back();
    if (text == "\n") text.clear();
    return text;
}

std::string scrubPassword(std::string text, const std::string& password) {
    // So short a text would also match inside ordinary words of the trace and blank them out.
    if (password.size() < 4) return text;
    replaceAll(text, password, passwordMask);
    replaceAll(text, xmlEscaped(password), passwordMask);
    return text;
}

void TracePrinter::onEvent(soap::TraceEvent event, std::string_view data) noexcept {
    try {
        const bool request =
            event == soap::TraceEvent::RequestHead || event == soap::TraceEvent::RequestBody;
        // A request event after a response starts a new exchange, so the gathered response is
        // written first. A further request head counts as a new message only once a body has come;
        // until then it is appended to the same head.
        if (request && phase_ == Phase::Response) flush("response");
        if (event == soap::TraceEvent::RequestHead && phase_ == Phase::Request && !body_.empty()) {
            flush("request");  // sent again without an answer in between
        }
        if (!request && phase_ == Phase::Request) flush("request");
        phase_ = request ? Phase::Request : Phase::Response;
        const bool head =
            event == soap::TraceEvent::RequestHead || event == soap::TraceEvent::ResponseHead;
        (head ? head_ : body_).append(data);
    } catch (...) {
        // Tracing never breaks a call; a piece that cannot be kept is left out.
    }
}

// flush returns the phase to Idle, so at most one of the two calls writes, and a second finish
// writes nothing.
void TracePrinter::finish() noexcept {
    try {
        if (phase_ == Phase::Request) flush("request");
        if (phase_ == Phase::Response) flush("response");
    } catch (...) {
    }
    phase_ = Phase::Idle;
}

void TracePrinter::flush(const char* title) {
    std::string text = "--- " + std::string(title) + " ---\n" + readableHead(head_);
    if (!body_.empty()) {
        std::string body = readableBody(body_);
        if (!body.empty() && body.back() != '\n') body += '\n';
        text += "\n" + body;
    }
    // Runs over the finished text, head and body together, so it also finds the password where no
    // element or header marks it, such as in a fault text that repeats it.
    text = scrubPassword(std::move(text), password_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
    head_.clear();
    body_.clear();
    phase_ = Phase::Idle;
}

}  // namespace shell
