// The UTF-8 check of a body in pieces gives the verdict of the check of the whole body.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "soap/internal/utf8_stream_check.h"
#include "soap/text_encoding.h"

namespace {

// Gives the same bytes to Utf8StreamCheck in pieces and to the whole-body functions, and demands
// the same verdict: a position, or nullopt if there is nothing to report. A body that
// isUtf8Document() turns down counts as nullopt whatever bytes it holds. The fixed bodies are cut
// at every place, the random ones at random places.
std::optional<std::size_t> wholeVerdict(const std::string& body) {
    return soap::isUtf8Document(body) ? soap::firstInvalidUtf8(body) : std::nullopt;
}

// The cuts must ascend and stay within the body, since cut - at is unsigned and substr() throws
// past the end. Equal cuts feed an empty piece; no cuts feed the body whole.
std::optional<std::size_t> piecesVerdict(const std::string& body,
                                         const std::vector<std::size_t>& cuts) {
    soap::Utf8StreamCheck check;
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        check.feed(std::string_view(body).substr(at, cut - at));
        at = cut;
    }
    check.feed(std::string_view(body).substr(at));
    return check.finish();
}

// Bodies that begin as responses do and hold well-formed and broken sequences of every length.
const std::vector<std::string>& bodies() {
    // The UTF-16 entry gives its length of 8 because its zero bytes would otherwise end the string
    // early.
    static const std::vector<std::string> list{
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>caf\xC3\xA9 \xE2\x82\xAC "
        "\xF0\x9F\x98\x80</a>",
        "<?xml version=\"1.0\"?><a>a\xC3(b</a>",
        "<a>\xE2\x82</a>",
        "<a>x\xF0\x9F\x98",
        "<a>\xED\xA0\x80 surrogate</a>",
        "<a>\xC0\xAF overlong \xF5\x80\x80\x80</a>",
        "\xEF\xBB\xBF<a>\xFF</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
        "<?xml version='1.0' encoding='UTF8'?><a>\xE9</a>",
        std::string("\xFF\xFE<\0a\0>\0", 8),  // UTF-16, little-endian
        "<?xm",
        "<?xml \xC3",
        "",
    };
    return list;
}

TEST(Utf8StreamCheck, GivesTheWholeBodysVerdictCutAnywhereOnceOrTwice) {
    for (const std::string& body : bodies()) {
        const auto expected = wholeVerdict(body);
        EXPECT_EQ(piecesVerdict(body, {}), expected) << body;
        // Both ends are included, so the first or last piece can be empty.
        for (std::size_t a = 0; a <= body.size(); ++a) {
            ASSERT_EQ(piecesVerdict(body, {a}), expected) << body << " cut at " << a;
            // Starting at a makes the middle piece empty once. For the 4 bytes of "<?xm" this
            // gives 15 pairs.
            for (std::size_t b = a; b <= body.size(); ++b) {
                ASSERT_EQ(piecesVerdict(body, {a, b}), expected)
                    << body << " cut at " << a << ", " << b;
            }
        }
    }
}

TEST(Utf8StreamCheck, GivesTheWholeBodysVerdictOnRandomBytesInRandomPieces) {
    // The fixed seed gives the same bodies and cuts on every run, so the round number printed on
    // failure is enough to find the case again.
    std::mt19937 random(25);
    for (int round = 0; round < 2000; ++round) {
        std::string body = round % 2 == 0 ? "<?xml version=\"1.0\"?>" : "";
        const std::size_t size = random() % 200;
        for (std::size_t i = 0; i < size; ++i) {
            // Mostly ASCII and the bytes that make sequences, now and then anything.
            static constexpr unsigned char bytes[] = {'a',  '<',  0x80, 0x9F, 0xA0, 0xBF, 0xC2,
                                                      0xC3, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
            body += static_cast<char>(random() % 8 == 0 ? random() % 256
                                                        : bytes[random() % sizeof bytes]);
        }
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0;;) {
            // A step of 0 repeats a cut and so feeds an empty piece; steps of up to 5 often split
            // a multi-byte sequence.
            at += random() % 6;
            // Stops before a cut past the end, which piecesVerdict() can't take.
            if (at > body.size()) break;
            cuts.push_back(at);
        }
        ASSERT_EQ(piecesVerdict(body, cuts), wholeVerdict(body)) << round;
    }
}

}  // namespace
