// The client program's --timeout against the mock program made silent: a peer that reads
// the request and never answers is given up the given seconds later, and one that answers
// late, within them, is waited for.
#include <gtest/gtest.h>

#include <iostream>

#include "mock_program.h"

namespace {

using namespace mocktest;
using namespace std::chrono_literals;

#ifdef DQ_CLIENT_PATH
const std::string password = "Sl4-silent-peer-only-8";

struct SilentCase {
    const char* name;
    std::string rule;     // for the mock's --fault
    std::string timeout;  // the client's --timeout
    int exitCode;
    std::string errStart;  // what the client's error output starts with
    std::chrono::milliseconds atLeast;
    std::chrono::milliseconds below;
};

std::vector<SilentCase> silentCases() {
    return {
        // Given up after the timeout, not after the default 30 s (the bounds leave room for
        // starting the client in a sanitizer build).
        {"SilentPeerIsGivenUpAfterTheTimeout", "{match: {operation: test}, delay: 10m}", "1", 1,
         "Operation too slow: nothing was sent or received for 1 s", 1s, 4s},
        {"LateAnswerWithinTheTimeoutIsWaitedFor", "{match: {operation: test}, delay: 1500ms}", "3",
         0, "", 1500ms, 5s},
    };
}

void PrintTo(const SilentCase& c, std::ostream* out) {
    *out << c.name;
}

class SilentPeer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentPeer, TheTimeoutBoundsTheWait) {
    const SilentCase& c = GetParam();
    MockProgram mock({"--fault", c.rule}, password);
    ASSERT_NE(mock.port(), 0) << mock.log();
    const ClientRun run = runClientProgram(
        mock, password, {"call", "test", "--endpoint", mock.endpoint(), "--timeout", c.timeout});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
    EXPECT_GE(run.took, c.atLeast);
    EXPECT_LT(run.took, c.below);
    std::cout << c.name << ": the client took " << run.took.count() << " ms\n";
    EXPECT_EQ(mock.terminate(), 0) << mock.log();
}

INSTANTIATE_TEST_SUITE_P(Mock, SilentPeer, ::testing::ValuesIn(silentCases()),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
