#include "soap/internal/utf8_stream_check.h"

#include <algorithm>

#include "soap/text_encoding.h"

namespace soap {

namespace {

// How many bytes at the end of `bytes` begin a sequence that the next piece may complete.
std::size_t openTail(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

void Utf8StreamCheck::decide(bool atEnd) {
    // isUtf8Document looks at the first four bytes, then at the declaration up to "?>".
    const bool declarationOpen =
        head_.starts_with("<?xml") && head_.find("?>") == std::string::npos;
    // The byte-order marks and patterns take up to four bytes, "<?xml" five.
    const bool tooShort = head_.size() < 5;
    if (!atEnd && (declarationOpen || tooShort)) return;
    encoding_ = isUtf8Document(head_) ? Encoding::Utf8 : Encoding::Other;
    std::string head = std::move(head_);
    head_.clear();
    if (encoding_ == Encoding::Utf8) check(head, atEnd);
}

void Utf8StreamCheck::check(std::string_view bytes, bool atEnd) {
    if (bad_) return;
    if (!carry_.empty()) {
        // Complete the cut sequence first; firstInvalidUtf8 names a bad sequence by its lead.
        const auto lead = static_cast<unsigned char>(carry_[0]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::size_t wanted = std::min(length - carry_.size(), bytes.size());
        carry_.append(bytes.substr(0, wanted));
        bytes.remove_prefix(wanted);
        if (carry_.size() < length && !atEnd) return;  // still cut: wait for the next piece
        if (firstInvalidUtf8(carry_)) {
            bad_ = checked_;
            return;
        }
        checked_ += carry_.size();
        carry_.clear();
    }
    const std::size_t tail = atEnd ? 0 : openTail(bytes);
    if (const auto at = firstInvalidUtf8(bytes.substr(0, bytes.size() - tail))) {
        bad_ = checked_ + *at;
        return;
    }
    checked_ += bytes.size() - tail;
    carry_.assign(bytes.substr(bytes.size() - tail));
}

void Utf8StreamCheck::feed(std::string_view piece) {
    // Only the beginning decides: it is held a little at a time, never a whole large piece.
    while (encoding_ == Encoding::Undecided && !piece.empty()) {
        const std::size_t part = std::min<std::size_t>(piece.size(), 1024);
        head_.append(piece.substr(0, part));
        piece.remove_prefix(part);
        decide(false);
    }
    if (encoding_ == Encoding::Utf8) check(piece, false);
}

std::optional<std::size_t> Utf8StreamCheck::finish() {
    if (encoding_ == Encoding::Undecided) decide(true);
    if (encoding_ == Encoding::Utf8 && !carry_.empty()) check({}, true);
    return bad_;
}

}  // namespace soap
