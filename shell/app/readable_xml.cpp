/*
 * Walks a parsed pugixml document in order and appends it to a string as indented text.
 * appendReadableXml loops instead of recursing: it goes down to a first child, and after the last
 * sibling climbs back, writing the end tags. `breaks` carries from one node to the next what must
 * come before it, and `depth` counts the open elements. An element holding one child with text
 * comes out as three lines, the text sharing the child's line.
 */
#include "shell/app/readable_xml.h"

#include <string_view>

#include "shell/app/password_masks.h"
#include "soap/xml_writer.h"

namespace shell {

namespace {

using soap::xml::EscapeContext;

// What comes before a node: a new line, the indentation, both or neither (after text,
// the next node follows on the same line).
enum Break : unsigned { None = 0, NewLine = 1, Indent = 2 };

void lineBreak(unsigned breaks, int depth, std::string& out) {
    // Past the limit neither the line break nor the blanks are written; otherwise the indentation
    // of a deeply nested document would grow with the square of its depth.
    if (depth > maxIndentedDepth) return;
    if ((breaks & NewLine) != 0) out += '\n';
    if ((breaks & Indent) != 0) out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void appendNameAndAttributes(pugi::xml_node node, std::string& out) {
    out += node.name();
    for (const pugi::xml_attribute a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        appendVisible(a.value(), EscapeContext::Attribute, out);
        out += '"';
    }
}

void appendEndTag(pugi::xml_node element, std::string& out) {
    out += "</";
    out += element.name();
    out += '>';
}

}  // namespace

namespace {
bool isControl(char c) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative and count as control characters.
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
}  // namespace

void appendVisible(std::string_view text, EscapeContext context, std::string& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isControl(text[i])) continue;
        soap::xml::appendEscaped(text.substr(start, i - start), context, out);
        // An escape character, 27, becomes "&#27;". It is appended directly, since appendEscaped
        // would escape the '&' of the reference.
        out += "&#" + std::to_string(static_cast<int>(text[i])) + ";";
        start = i + 1;
    }
    soap::xml::appendEscaped(text.substr(start), context, out);
}

void appendCdataContent(std::string_view text, std::string& out) {
    for (const char c : text) {
        if (isControl(c)) {
            // A reference is not recognised inside CDATA, hence the section is closed around it.
            out += "]]>&#" + std::to_string(static_cast<int>(c)) + ";<![CDATA[";
        } else {
            out += c;
        }
    }
}

void appendReadableXml(const pugi::xml_document& document, std::string& out) {
    pugi::xml_node node = document.first_child();
    if (!node) return;
    unsigned breaks = Indent;
    int depth = 0;
    while (true) {
        switch (node.type()) {
            case pugi::node_pcdata:
                appendVisible(node.value(), EscapeContext::Text, out);
                // White space added after text would read as part of the content, so the next
                // sibling or end tag follows directly.
                breaks = None;
                break;
            case pugi::node_cdata:
                out += "<![CDATA[";
                appendCdataContent(node.value(), out);
                out += "]]>";
                breaks = None;
                break;
            case pugi::node_declaration:
                lineBreak(breaks, depth, out);
                out += "<?";
                appendNameAndAttributes(node, out);
                out += "?>";
                breaks = NewLine | Indent;
                break;
            case pugi::node_element:
                lineBreak(breaks, depth, out);
                breaks = NewLine | Indent;
                out += '<';
                appendNameAndAttributes(node, out);
                // Tested before the children, so an empty element gets the mask too and nothing
                // shows whether it held anything.
                if (isPasswordElement(node.name())) {
                    // Whatever it holds, however deep, is never walked.
                    out += '>';
                    out += passwordMask;
                    appendEndTag(node, out);
                } else if (node.first_child()) {
                    out += '>';
                    node = node.first_child();
                    ++depth;
                    continue;
                } else {
                    out += " />";
                }
                break;
            default:
                break;  // comments, instructions, DOCTYPE: the parse options keep none
        }
        // On to the next sibling, closing the elements that end on the way up.
        while (!node.next_sibling()) {
            node = node.parent();
            // The parent of a top-level node is the document itself, not an element, which ends
            // the walk.
            if (node.type() != pugi::node_element) {
                if ((breaks & NewLine) != 0) out += '\n';
                return;
            }
            --depth;
            lineBreak(breaks, depth, out);
            appendEndTag(node, out);
            breaks = NewLine | Indent;
        }
        node = node.next_sibling();
    }
}

}  // namespace shell
