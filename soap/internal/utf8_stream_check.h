// The UTF-8 check of a response that arrives in pieces: the same verdict as
// isUtf8Document and firstInvalidUtf8 give for the whole body, reached without the whole
// body. The beginning is held until the encoding is decided (the XML declaration ends),
// and at most the three bytes of a sequence cut by a piece's end are carried over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

class Utf8StreamCheck {
public:
    void feed(std::string_view piece);
    // After the last piece: the offset of the first byte that is not well-formed UTF-8 in
    // a document read as UTF-8, or none.
    std::optional<std::size_t> finish();
    // Known before the end: a body with a bad byte is refused whatever follows.
    std::optional<std::size_t> firstInvalid() const { return bad_; }

private:
    void decide(bool atEnd);
    void check(std::string_view bytes, bool atEnd);

    enum class Encoding { Undecided, Utf8, Other };
    Encoding encoding_ = Encoding::Undecided;
    std::string head_;         // the beginning, while the encoding is undecided
    std::string carry_;        // a sequence cut by the end of the last piece
    std::size_t checked_ = 0;  // bytes before carry_
    std::optional<std::size_t> bad_;
};

}  // namespace soap
