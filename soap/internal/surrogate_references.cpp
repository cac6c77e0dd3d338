#include "soap/internal/surrogate_references.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace soap {

namespace {

// A reference longer than this is no reference a peer writes: it is left alone.
constexpr std::size_t longestReference = 32;

struct Reference {
    std::uint32_t value;
    std::size_t length;
};

// The character reference at `at`: its value and length; none when it is not one;
// length 0 when the text ends before it does.
std::optional<Reference> referenceAt(std::string_view text, std::size_t at) {
    std::size_t i = at;
    const auto need = [&](std::size_t n) { return i + n <= text.size(); };
    if (!need(2)) return Reference{0, 0};
    if (text[i] != '&' || text[i + 1] != '#') return std::nullopt;
    i += 2;
    if (!need(1)) return Reference{0, 0};
    const bool hex = text[i] == 'x';
    if (hex) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (;; ++i, ++digits) {
        if (i - at > longestReference) return std::nullopt;
        if (!need(1)) return Reference{0, 0};
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                        0x110000);
    }
    if (digits == 0 || text[i] != ';') return std::nullopt;
    return Reference{value, i + 1 - at};
}

}  // namespace

SurrogateReferences::Pair SurrogateReferences::pairAt(std::string_view text, std::size_t at) {
    const auto high = referenceAt(text, at);
    if (!high) return {1, {}};
    if (high->length == 0) return {0, {}};
    if (high->value < 0xD800 || high->value > 0xDBFF) return {high->length, {}};
    const auto low = referenceAt(text, at + high->length);
    if (!low) return {high->length, {}};
    if (low->length == 0) return {0, {}};
    if (low->value < 0xDC00 || low->value > 0xDFFF) return {high->length, {}};
    const std::uint32_t character =
        0x10000 + ((high->value - 0xD800) << 10) + (low->value - 0xDC00);
    const std::size_t length = high->length + low->length;
    // Decimal: libxml2 refuses hexadecimal letters after many leading zeros.
    const std::string number = std::to_string(character);
    Pair pair{length, "&#"};
    pair.replacement.append(length - 3 - number.size(), '0');
    pair.replacement += number;
    pair.replacement += ';';
    return pair;
}

void SurrogateReferences::step(char c) {
    switch (state_) {
        case State::Text:
            if (c == '<') {
                state_ = State::Opener;
                opener_ = "<";
            }
            return;
        case State::Opener: {
            opener_ += c;
            if (opener_ == "<![CDATA[") {
                state_ = State::Cdata;
            } else if (opener_ == "<!--") {
                state_ = State::Comment;
            } else if (opener_ == "<?") {
                state_ = State::Instruction;
            } else if (!std::string_view("<![CDATA[").starts_with(opener_) &&
                       !std::string_view("<!--").starts_with(opener_)) {
                state_ = State::Text;
                if (c == '<') step(c);
                return;
            } else {
                return;
            }
            closerMatched_ = 0;
            return;
        }
        case State::Cdata:
        case State::Comment: {
            const char mark = state_ == State::Cdata ? ']' : '-';
            if (c == mark) {
                closerMatched_ = std::min(closerMatched_ + 1, 2);
            } else if (c == '>' && closerMatched_ == 2) {
                state_ = State::Text;
            } else {
                closerMatched_ = 0;
            }
            return;
        }
        case State::Instruction:
            if (c == '>' && closerMatched_ == 1) {
                state_ = State::Text;
            } else {
                closerMatched_ = c == '?' ? 1 : 0;
            }
            return;
    }
}

bool SurrogateReferences::plain(std::string_view text) const {
    // No ampersand, no "<!" and no "<?" can be in it without these three bytes, each rare in
    // a response and each found fast.
    const auto holds = [&](char c) { return std::memchr(text.data(), c, text.size()) != nullptr; };
    return state_ == State::Text && carry_.empty() && !text.empty() && text.back() != '<' &&
           !holds('&') && !holds('!') && !holds('?');
}

void SurrogateReferences::feed(std::string_view piece, const Sink& out) {
    if (plain(piece)) {
        // Neither a reference nor a section that would change what follows: handed on as is.
        out(piece);
        return;
    }
    std::string_view text = piece;
    bool owned = false;  // text is scratch_, free to change
    if (!carry_.empty()) {
        scratch_ = carry_;
        scratch_.append(piece);
        carry_.clear();
        text = scratch_;
        owned = true;
    }
    for (std::size_t i = 0; i < text.size();) {
        if (state_ == State::Text) {
            // Most bytes are plain text and most markup a tag: skipped to what may matter.
            while (i < text.size() && text[i] != '<' && text[i] != '&') ++i;
            if (i == text.size()) break;
            if (text[i] == '<' && i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
                i += 2;
                continue;
            }
        }
        if (state_ != State::Text || text[i] != '&') {
            step(text[i++]);
            continue;
        }
        Pair pair = pairAt(text, i);
        if (pair.looked == 0) {
            // Cut by the piece's end: decided with the next piece.
            carry_.assign(text.substr(i));
            text = text.substr(0, i);
            break;
        }
        if (!pair.replacement.empty()) {
            if (!owned) {
                scratch_.assign(text);
                owned = true;
            }
            scratch_.replace(i, pair.looked, pair.replacement);
            text = std::string_view(scratch_).substr(0, text.size());
        }
        i += pair.looked;
    }
    if (!text.empty()) out(text);
}

void SurrogateReferences::finish(const Sink& out) {
    if (!carry_.empty()) out(carry_);
    carry_.clear();
}

}  // namespace soap
