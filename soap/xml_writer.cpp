#include "soap/xml_writer.h"

namespace soap::xml {

namespace {

using Context = EscapeContext;

// The character reference or entity a character needs, or null when it goes as is.
// In text a parser would turn CR into LF; in attribute values it would turn tab, CR
// and LF into blanks, and the double quote ends the value.
const char* escapeOf(char c, Context context) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '\r':
            return "&#13;";
        case '"':
            return context == Context::Attribute ? "&quot;" : nullptr;
        case '\t':
            return context == Context::Attribute ? "&#9;" : nullptr;
        case '\n':
            return context == Context::Attribute ? "&#10;" : nullptr;
        default:
            return nullptr;
    }
}

void openTag(pugi::xml_node element, std::string& out) {
    out += '<';
    out += element.name();
    for (pugi::xml_attribute a : element.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        appendEscaped(a.value(), Context::Attribute, out);
        out += '"';
    }
    // Text the parser kept as the element's own value comes before any child.
    const std::string_view text = element.value();
    if (element.first_child()) {
        out += '>';
        appendEscaped(text, EscapeContext::Text, out);
    } else if (!text.empty()) {
        out += '>';
        appendEscaped(text, EscapeContext::Text, out);
        out += "</";
        out += element.name();
        out += '>';
    } else {
        out += "/>";
    }
}

void closeTag(pugi::xml_node element, std::string& out) {
    if (!element.first_child()) return;
    out += "</";
    out += element.name();
    out += '>';
}

void renderLeaf(pugi::xml_node node, std::string& out) {
    switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            appendEscaped(node.value(), Context::Text, out);
            break;
        default:
            break;  // comments, processing instructions: not part of a message value
    }
}

}  // namespace

void appendEscaped(std::string_view text, EscapeContext context, std::string& out) {
    for (char c : text) {
        if (const char* reference = escapeOf(c, context)) {
            out += reference;
        } else {
            out += c;
        }
    }
}

void render(pugi::xml_node node, std::string& out) {
    if (node.type() != pugi::node_element) {
        renderLeaf(node, out);
        return;
    }
    pugi::xml_node current = node;
    while (true) {
        if (current.type() == pugi::node_element) {
            openTag(current, out);
            if (current.first_child()) {
                current = current.first_child();
                continue;
            }
        } else {
            renderLeaf(current, out);
        }
        // Climb until a sibling is found, closing the elements left behind.
        while (current != node && !current.next_sibling()) {
            current = current.parent();
            closeTag(current, out);
        }
        if (current == node) return;
        current = current.next_sibling();
    }
}

void renderChildren(pugi::xml_node node, std::string& out) {
    appendEscaped(node.value(), EscapeContext::Text, out);
    for (pugi::xml_node child : node.children()) render(child, out);
}

std::string renderDocument(const pugi::xml_document& document) {
    std::string out = "<?xml version=\"1.0\"?>";
    render(document.document_element(), out);
    return out;
}

}  // namespace soap::xml
