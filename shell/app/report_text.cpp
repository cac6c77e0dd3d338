/*
 * Prepares text for reports in two ways, each starting from validUtf8, whose round trip through
 * QString replaces broken sequences. Both then work byte by byte, which cannot split a character:
 * every byte of a multi-byte UTF-8 character is 0x80 or above and so matches none of the values
 * tested.
 */
#include "shell/app/report_text.h"

#include <QString>

namespace shell {

namespace {

std::string validUtf8(std::string_view text) {
    const QByteArray bytes =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return bytes.toStdString();
}

}  // namespace

std::string xmlEscaped(std::string_view text) {
    std::string result;
    for (const char c : validUtf8(text)) {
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
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
                    result += '?';
                } else if (c == '\r') {
                    // An XML parser turns a bare carriage return into a line feed; the reference
                    // keeps it.
                    result += "&#13;";
                } else {
                    result += c;
                }
        }
    }
    return result;
}

std::string oneLine(std::string_view text) {
    std::string result = validUtf8(text);
    for (char& c : result) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return result;
}

}  // namespace shell
