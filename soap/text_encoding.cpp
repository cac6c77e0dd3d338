/*
 * Decides whether a document's bytes are to be read as UTF-8, finds the first malformed sequence
 * in them, and repairs text in which character references left surrogate halves as three-byte
 * forms. Such halves are invalid UTF-8, so the validator refuses them in raw bytes, while the
 * joiner looks for them in text already decoded.
 */
#include "soap/text_encoding.h"

#include <cstdint>
#include <cstring>

#include "soap/errors.h"
#include "soap/xml_names.h"

namespace soap {

namespace {
bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// The surrogate half (D800..DFFF) whose three-byte form starts at `at`, or 0.
unsigned surrogateAt(std::string_view text, std::size_t at) {
    if (at + 3 > text.size()) return 0;
    const auto b0 = static_cast<unsigned char>(text[at]);
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    const auto b2 = static_cast<unsigned char>(text[at + 2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
    // ED A0 BD gives D000 | 20 << 6 | 3D = D83D.
    return 0xD000U | ((b1 & 0x3FU) << 6) | (b2 & 0x3FU);
}

std::string hex(unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xFU];
    return out;
}

// Writes the four-byte form only, so the code point must be U+10000 or above, as a joined pair
// always is.
void appendUtf8(unsigned codePoint, std::string& out) {
    out += static_cast<char>(0xF0U | (codePoint >> 18));
    out += static_cast<char>(0x80U | ((codePoint >> 12) & 0x3FU));
    out += static_cast<char>(0x80U | ((codePoint >> 6) & 0x3FU));
    out += static_cast<char>(0x80U | (codePoint & 0x3FU));
}
}  // namespace

bool isUtf8Document(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\xEF\xBB\xBF")) return true;
    // The sv suffix keeps the zero bytes: as a plain literal "\0<" would become an empty prefix,
    // which matches every document.
    if (startsWith(bytes, "\xFE\xFF") || startsWith(bytes, "\xFF\xFE") ||
        startsWith(bytes, "\0\0\xFE\xFF"sv) || startsWith(bytes, "\0<"sv) ||
        startsWith(bytes, "<\0"sv) || startsWith(bytes, "\0\0\0<"sv)) {
        return false;
    }
    // Without a byte order mark or a declared encoding, XML defaults to UTF-8.
    if (!startsWith(bytes, "<?xml")) return true;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const auto at = declaration.find("encoding");
    if (at == std::string_view::npos) return true;
    const auto open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos) return true;
    const auto close = declaration.find(declaration[open], open + 1);
    const std::string_view name = declaration.substr(open + 1, close - open - 1);
    return xml::equalsIgnoreCase(name, "utf-8") || xml::equalsIgnoreCase(name, "utf8");
}

std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Responses are mostly ASCII: skip it eight bytes at a time.
        std::uint64_t word = 0;
        while (i + sizeof word <= n) {
            std::memcpy(&word, p + i, sizeof word);
            // A set top bit marks a non-ASCII byte somewhere in these eight; the code below then
            // steps to it one byte at a time.
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += sizeof word;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Only the second byte has a range that depends on the lead byte; later ones are plain
        // continuation bytes, 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return i;
        }
        // The length test must come first, since it keeps the reads below within the buffer. A
        // sequence cut off at the end is reported at its lead byte.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
        }
        i += length;
    }
    return std::nullopt;
}

void joinSurrogatePairs(std::string& text, LoneSurrogate lone) {
    // Most texts hold no ED byte at all: one search (a memchr) and nothing else.
    constexpr char lead = '\xED';
    std::size_t at = text.find(lead);
    if (at == std::string::npos) return;
    std::string out;
    std::size_t copied = 0;
    while (at != std::string::npos) {
        const unsigned half = surrogateAt(text, at);
        // ED also leads ordinary characters (U+D000 to U+D7FF); these stay in place and are copied
        // with the next stretch.
        if (half == 0) {
            at = text.find(lead, at + 1);
            continue;
        }
        out.append(text, copied, at - copied);
        // Only a high half looks for a partner; a low half met first counts as unpaired.
        const unsigned low = half < 0xDC00 ? surrogateAt(text, at + 3) : 0;
        if (low >= 0xDC00) {
            // D83D followed by DE00 gives 10000 + (3D << 10) + 200 = U+1F600; both three-byte
            // forms are consumed.
            appendUtf8(0x10000U + ((half - 0xD800U) << 10) + (low - 0xDC00U), out);
            at += 6;
        } else if (lone == LoneSurrogate::Refuse) {
            throw XmlParseError("Unpaired surrogate U+" + hex(half) +
                                " in a character reference: a character beyond U+FFFF is "
                                "written as a high surrogate followed by a low one");
        } else {
            // An unpaired half goes back to being a character reference, such as "&#xD83D;", so
            // the text holds no invalid UTF-8 for it.
            out += "&#x" + hex(half) + ";";
            at += 3;
        }
        // Everything before this offset is already in the output; the rest is still to be copied.
        copied = at;
        at = text.find(lead, at);
    }
    if (copied == 0) return;  // ED bytes, but no surrogate among them
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

}  // namespace soap
