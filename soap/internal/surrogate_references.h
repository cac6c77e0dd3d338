// Peers write a character beyond U+FFFF as two character references to its surrogate
// halves (&#xD83D;&#xDE00;), which an XML parser refuses to read as a character. This hands
// the bytes on with each such pair, where it stands directly together in text or in an
// attribute value, written as one reference to the character, padded with zeros to the
// same length (&#0000000128512;), so every offset stays as it was. CDATA sections,
// comments and processing instructions are left as they are. A half without its partner is
// left for the reader to refuse.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace soap {

class SurrogateReferences {
public:
    using Sink = std::function<void(std::string_view)>;

    // The pieces in order; what is handed on may be held back until the next piece shows
    // whether a pair is complete.
    void feed(std::string_view piece, const Sink& out);
    void finish(const Sink& out);

private:
    enum class State { Text, Opener, Cdata, Comment, Instruction };
    // What stands at an ampersand: how many bytes were looked at (0: the text ends before
    // it can be told) and, for a pair, the reference that replaces them.
    struct Pair {
        std::size_t looked;
        std::string replacement;
    };
    static Pair pairAt(std::string_view text, std::size_t at);
    void step(char c);
    // Whether a piece can go on untouched: in text, with no reference and no section in it.
    bool plain(std::string_view text) const;

    State state_ = State::Text;
    std::string opener_;     // the markup opener matched so far ("<!", "<![CD"...)
    int closerMatched_ = 0;  // bytes of the closer ("]]>", "-->", "?>") matched so far
    std::string carry_;      // a reference pair cut by the end of the last piece
    std::string scratch_;
};

}  // namespace soap
