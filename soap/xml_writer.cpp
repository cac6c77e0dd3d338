#include "soap/xml_writer.h"

#include <string_view>

namespace soap::xml {

namespace {

void escapeText(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;  // a parser would turn CR into LF
            default:
                out += c;
        }
    }
}

void escapeAttribute(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Attribute value normalisation would turn these into blanks.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

void openTag(pugi::xml_node element, std::string& out) {
    out += '<';
    out += element.name();
    for (pugi::xml_attribute a : element.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        escapeAttribute(a.value(), out);
        out += '"';
    }
    out += element.first_child() ? ">" : "/>";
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
            escapeText(node.value(), out);
            break;
        default:
            break;  // comments, processing instructions: not part of a message value
    }
}

}  // namespace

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
    for (pugi::xml_node child : node.children()) render(child, out);
}

std::string renderDocument(const pugi::xml_document& document) {
    std::string out = "<?xml version=\"1.0\"?>";
    render(document.document_element(), out);
    return out;
}

}  // namespace soap::xml
