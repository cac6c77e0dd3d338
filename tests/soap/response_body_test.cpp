// The response body buffer: the bytes come out whole and in order whatever the declared
// length says, and the result holds little more memory than its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "soap/internal/response_body.h"

namespace {

using soap::ResponseBody;

// Each case cuts a generated body into pieces, appends them to a ResponseBody and checks the size,
// bytes and capacity that take() gives back. expect() comes before the first append and carries
// only what the buffer is told; total and piece decide what really arrives. The cases set a
// declared length that fits, is missing, is too small or is far too large against the bytes sent.
struct BodyCase {
    const char* name;
    std::int64_t declared;  // negative: none
    std::int64_t limit;     // 0: none
    std::size_t total;
    std::size_t piece;
};

class ResponseBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(ResponseBodyTest, ComesOutWholeAndTight) {
    const BodyCase& c = GetParam();
    std::string sent(c.total, '\0');
    // 7 and 26 share no factor, so the letters run a, h, o, v, c and repeat only after 26 bytes;
    // neighbouring pieces differ and a swap shows.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i * 7 % 26);
    ResponseBody body;
    body.expect(c.declared, c.limit);
    // piece must not be 0, or the loop never ends.
    for (std::size_t at = 0; at < sent.size(); at += c.piece) {
        body.append(std::string_view(sent).substr(at, c.piece));
    }
    EXPECT_EQ(body.size(), sent.size());
    const std::string taken = body.take();
    EXPECT_TRUE(taken == sent) << "the bytes changed";
    // An empty string can still report some inline capacity, so the floor of 15 takes over from
    // twice the size for results up to 7 bytes.
    EXPECT_LE(taken.capacity(), std::max<std::size_t>(2 * taken.size(), 15));
    EXPECT_EQ(body.size(), 0U);
    EXPECT_EQ(body.take(), "");
}

constexpr std::size_t chunk = ResponseBody::minChunk;

INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseBodyTest,
    testing::Values(BodyCase{"DeclaredOnePiece", 100, 0, 100, 100},
                    BodyCase{"DeclaredManyPieces", 300000, 0, 300000, 16384},
                    BodyCase{"UndeclaredAcrossChunks", -1, 0, 3000000, 16384},
                    BodyCase{"UndeclaredBytePiecesPastTheFirstChunk", -1, 0, chunk + 3, 1},
                    BodyCase{"UndeclaredSmall", -1, 0, 700, 700},
                    BodyCase{"DeclaredShorterThanSent", 1000, 0, 200000, 4096},
                    BodyCase{"DeclaredLongerThanSent", 1000000, 0, 5000, 1000},
                    BodyCase{"HugeDeclaredLength", std::int64_t{1} << 62, 0, 300, 100},
                    BodyCase{"LimitBelowTheDeclaredLength", 1000000, 3 * chunk, 3 * chunk, 10000},
                    BodyCase{"NothingArrives", 50, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
