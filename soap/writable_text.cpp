/*
 * Checks a text for what XML 1.0 cannot carry and describes the first problem found. UTF-8
 * validity comes first, so the byte scan after it can rely on whole sequences, in which bytes
 * below 0x20 are real control characters.
 */
#include "soap/writable_text.h"

#include <cstdio>

#include "soap/text_encoding.h"

namespace soap {

namespace {
std::string codePoint(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", value);
    return text;
}
}  // namespace

std::optional<std::string> unwritableTextProblem(std::string_view text) {
    if (firstInvalidUtf8(text)) return std::string("is not valid UTF-8");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return "holds the control character " + codePoint(c);
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // The last byte's low bit picks the character: BE gives U+FFFE, BF gives U+FFFF.
            return "holds the noncharacter " + codePoint(0xFFFE + (text[i + 2] & 1));
        }
    }
    return std::nullopt;
}

}  // namespace soap
