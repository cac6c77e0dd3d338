// Fault rules as the mock reads them: mistakes refused with where they are, and the
// choice of the rule that acts, repeatable with a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "mock/fault_plan.h"
#include "mock/fault_rules.h"
#include "mock/mock_options.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;
using dataquery::Operation;
using namespace std::chrono_literals;

// Feeds fault rules to the mock's option reader and to FaultPlan, in process and without a server.
// The first tests write a rule file or pass a rule as an option, then compare the refusal text and
// its position, or the parsed action. The later ones hand parsed rules to a plan and call choose
// once for each simulated request, which moves the plan's counters and random draws on. The order
// of those calls is therefore part of what each test expects. Seeds are fixed, so the draws repeat
// from run to run.
struct MistakeCase {
    const char* name;
    std::string text;
    std::string where;  // after the file name: ":LINE:COLUMN: "
    std::string messagePart;
};

std::vector<MistakeCase> fileMistakes() {
    return {
        {"UnknownAction", "faults:\n  - match: {operation: first}\n    dela: 200ms\n",
         ":3:5: ", "unknown key 'dela' in a rule"},
        {"UnknownOperation", "faults:\n  - match: {operation: frist}\n    close: true\n",
         ":2:24: ", "unknown operation 'frist'"},
        {"UnknownMatchKey", "faults:\n  - match: {operation: first, querry: X}\n    close: true\n",
         ":2:31: ", "unknown key 'querry' in match"},
        {"TwoActions", "faults:\n  - close: true\n    malformed: true\n",
         ":3:5: ", "a rule has one action: 'malformed' follows 'close'"},
        {"NoAction", "faults:\n  - match: {operation: first}\n",
         ":2:5: ", "a rule needs an action"},
        {"DurationWithoutUnit", "faults:\n  - delay: 200\n", ":2:12: ", "delay must be a duration"},
        {"UniformBackwards", "faults:\n  - delay: {uniform: [2s, 1s]}\n",
         ":2:27: ", "the longest delay is shorter than the shortest"},
        {"StatusOutOfRange", "faults:\n  - status: {code: 200}\n",
         ":2:20: ", "the status code must be a whole number from 400 to 599"},
        {"ProbabilityAboveOne", "faults:\n  - match: {probability: 1.5}\n    close: true\n",
         ":2:26: ", "probability must be a number from 0 to 1"},
        {"EveryZero", "faults:\n  - match: {every: 0}\n    close: true\n",
         ":2:20: ", "every must be a whole number from 1"},
        {"FaultWithoutText", "faults:\n  - fault: {code: soapenv:Server}\n",
         ":2:12: ", "fault needs a text"},
        {"FaultCodeUnqualified", "faults:\n  - fault: {code: Server, text: x}\n",
         ":2:19: ", "the fault code must be soapenv:NAME"},
        {"CloseFalse", "faults:\n  - close: false\n", ":2:12: ", "close can only be true"},
        {"NotYaml", "faults:\n  - match: {operation: first\n", ":3:1: ", "end of map flow"},
        {"NoFaultsKey", "rules:\n  - close: true\n",
         ":1:1: ", "the file must hold 'faults:' with a list of rules"},
        {"ResetWhenUnknown", "faults:\n  - reset: sideways\n",
         ":2:12: ", "reset must be one of before-head, after-head, mid-body"},
        {"LengthUnknown", "faults:\n  - length: medium\n",
         ":2:13: ", "length must be one of short, long"},
        {"HugeNoRows", "faults:\n  - huge: {rows: 0}\n",
         ":2:18: ", "huge rows must be a whole number from 1 to 200000"},
        {"HugeBoth", "faults:\n  - huge: {rows: 5, bytes: 5}\n",
         ":2:11: ", "huge takes rows or bytes"},
        {"LogNormalFlat", "faults:\n  - delay: {lognormal: {median: 10ms, sigma: 0}}\n",
         ":2:46: ", "sigma must be a number above 0, at most 5"},
        {"LogNormalWithoutMedian", "faults:\n  - delay: {lognormal: {sigma: 1}}\n",
         ":2:24: ", "lognormal needs a median and a sigma"},
        {"ContentTypeWithALineBreak", "faults:\n  - content-type: \"text/xml\\r\\nX-Evil: 1\"\n",
         ":2:19: ", "content-type must be a header value without control characters"},
        {"AfterBeyondAWeek", "faults:\n  - match: {after: 200h}\n    close: true\n",
         ":2:20: ", "after must be a duration such as 500ms, 2s or 1m, at most 7 days"},
        {"DripNothing", "faults:\n  - drip: 0\n",
         ":2:11: ", "drip (bytes per second) must be a whole number from 1"},
        {"TruncateInAColumn", "faults:\n  - truncate: in-column\n",
         ":2:15: ", "truncate (in-row, or bytes) must be a whole number"},
        {"PauseTooLong", "faults:\n  - pause: 2h\n", ":2:12: ", "at most 1 hour"},
    };
}

// The case's name, not its bytes, when a case fails.
void PrintTo(const MistakeCase& c, std::ostream* out) {
    *out << c.name;
}

class RuleFileMistakes : public ::testing::TestWithParam<MistakeCase> {};

// Goes through --faults, not the rule parser alone, because the file name in front of the position
// is part of the expected message.
TEST_P(RuleFileMistakes, AreRefusedWithThePosition) {
    const MistakeCase& c = GetParam();
    const TemporaryFolder folder;
    const std::string file = (folder.path() / "rules.yaml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(file) << c.text;
    try {
        (void)mock::parseMockOptions({"--faults", file}, "pw");
        // Reached only when the parser took the mistaken file. Without it, a case that throws
        // nothing would pass unnoticed.
        FAIL() << "accepted";
    } catch (const mock::OptionsError& e) {
        const std::string message = e.what();
        // The match is anchored at the start, and the expected position ends with a colon and a
        // space, so column 2 cannot pass for column 24.
        EXPECT_TRUE(message.starts_with(file + c.where)) << message;
        // Only a part of the message is compared, so the lists of allowed keys that follow some
        // messages can grow without touching the table.
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    }
}

// The case's name becomes part of the test's name, so names must be unique and hold nothing but
// letters, digits and underscores, or googletest refuses them.
INSTANTIATE_TEST_SUITE_P(Rules, RuleFileMistakes, ::testing::ValuesIn(fileMistakes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultOption, AMistakeNamesTheOptionAndTheColumn) {
    // Column 29 is the s of staus: the inner map closes at 26, and a comma and a space follow at
    // 27 and 28.
    const std::string rule = "{match: {operation: first}, staus: {code: 503}}";
    try {
        (void)mock::parseMockOptions({"--fault", rule}, "pw");
        FAIL() << "accepted";
    } catch (const mock::OptionsError& e) {
        // Compares the whole text, so a new action key in the parser changes this expectation too,
        // including the order in which the keys are listed.
        EXPECT_EQ(std::string(e.what()),
                  "--fault '" + rule +
                      "' at column 29: unknown key 'staus' in a rule (match, delay, drip, stall, "
                      "pause, reset, close, status, content-type, length, fault, unsuccessful, "
                      "truncate, malformed, dangling-ids, huge)");
    }
}

// Order matters because the first matching rule acts. Here the rule from the option comes before
// the one from the file, just as the arguments do.
TEST(FaultOption, RulesKeepTheirOrderAcrossFileAndOptions) {
    const TemporaryFolder folder;
    const std::string file = (folder.path() / "rules.yaml").string();
    std::ofstream(file) << "faults:\n  - match: {operation: test}\n    malformed: true\n";
    const mock::MockOptions options = mock::parseMockOptions(
        {"--fault", "{close: true}", "--faults", file, "--seed", "42"}, "pw");
    // Stops the test on a wrong count, since the lines below index both elements.
    ASSERT_EQ(options.faults.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<mock::CloseFault>(options.faults[0].action));
    EXPECT_TRUE(std::holds_alternative<mock::MalformedFault>(options.faults[1].action));
    EXPECT_EQ(options.faults[1].match.operation, Operation::test);
    EXPECT_EQ(options.seed, 42u);
}

// Every action as a rule writes it, and as the log names it.
TEST(FaultActions, EachIsReadAsWritten) {
    // Left is the inside of a rule, right is the log's wording. Durations come back in
    // milliseconds whatever unit was written, so 1.5s reads as 1500ms and 2s as 2000ms.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"delay: 200ms", "delay 200ms"},
        {"delay: {uniform: [50ms, 2s]}", "delay 50ms to 2000ms"},
        {"delay: {lognormal: {median: 100ms, sigma: 0.5}}", "delay log-normal around 100ms"},
        {"drip: 512", "drip 512 bytes/s"},
        {"stall: true", "stall half-way"},
        {"stall: 300", "stall after 300 bytes"},
        {"pause: 1.5s", "pause 1500ms"},
        {"reset: before-head", "reset before the head"},
        {"reset: after-head", "reset after the head"},
        {"reset: mid-body", "reset mid-body"},
        {"close: true", "close"},
        {"status: {code: 503, retry-after: 5}", "status 503"},
        {"content-type: text/html", "content-type text/html"},
        {"length: short", "length: body shorter than announced"},
        {"length: long", "length: body longer than announced"},
        {"fault: {code: soapenv:Client, text: T, detail: D}", "soap fault soapenv:Client"},
        {"unsuccessful: Browser expired", "unsuccessful"},
        {"truncate: in-row", "truncate in a row"},
        {"truncate: 200", "truncate after 200 bytes"},
        {"malformed: true", "malformed"},
        {"dangling-ids: true", "dangling ids"},
        {"huge: {rows: 1000}", "huge 1000 rows"},
        {"huge: {bytes: 1000000}", "huge 1000000 bytes"},
    };
    // The braces turn the bare action into the one-line map that --fault takes. With no match
    // part, the rule has no conditions.
    for (const auto& [action, described] : cases) {
        const mock::FaultRule rule = mock::parseFaultOption("{" + action + "}");
        EXPECT_EQ(mock::describeFault(rule.action), described) << action;
    }
    // The description of a SOAP fault names just its code, so the loop above would not notice a
    // lost detail. This reads it from the parsed action instead.
    const auto detail = std::get<mock::SoapFault>(
        mock::parseFaultOption("{fault: {code: soapenv:Client, text: T, detail: D}}").action);
    EXPECT_EQ(detail.detail, "D");
}

struct DurationCase {
    const char* text;
    // Empty means that the text must be refused.
    std::optional<std::int64_t> milliseconds;
};

// A number needs its unit right behind it: "200", "1 s" and the empty text are refused, as is a
// negative time, while zero is allowed. "2h" is read here although a pause of 2h is refused, so
// the upper limits belong to the single keys and not to parseDuration.
TEST(FaultDurations, ReadAsMilliseconds) {
    const std::vector<DurationCase> cases = {
        {"500ms", 500},     {"2s", 2000},          {"1m", 60000},   {"1.5s", 1500},
        {"0ms", 0},         {"200", std::nullopt}, {"2h", 7200000}, {"-1s", std::nullopt},
        {"", std::nullopt}, {"1 s", std::nullopt},
    };
    for (const DurationCase& c : cases) {
        const auto value = mock::parseDuration(c.text);
        // The count is wrapped in an optional because a plain number and nullopt have no common
        // type for the two branches.
        EXPECT_EQ(value ? std::optional<std::int64_t>(value->count()) : std::nullopt,
                  c.milliseconds)
            << c.text;
    }
}

// The rule's pattern of hits over 40 requests.
std::string hitPattern(mock::FaultPlan& plan, const mock::RequestFacts& request, int requests) {
    // One character for each request, x for a hit and a dot for none. Since choose changes the
    // plan, a second call on the same plan goes on where the first stopped.
    std::string pattern;
    for (int i = 0; i < requests; ++i) pattern += plan.choose(request) ? 'x' : '.';
    return pattern;
}

// The number in every counts requests that match the rule's other conditions, and times limits how
// often the rule acts.
TEST(FaultPlan, EveryAndTimesCountMatchingRequests) {
    mock::FaultPlan plan(
        {mock::parseFaultOption("{match: {operation: first, every: 3, times: 2}, close: true}")},
        1);
    const mock::RequestFacts first{Operation::first, "KTRVItemBrowser"};
    const mock::RequestFacts test{Operation::test, ""};
    EXPECT_EQ(hitPattern(plan, test, 3), "...");
    // Requests 3 and 6 are hit. Request 9 would be the next, but times: 2 is used up by then, so
    // the rest stay dots.
    EXPECT_EQ(hitPattern(plan, first, 10), "..x..x....");
}

// Rule numbers count from 1. The first request fails rule 1 on its query and gets rule 2. The
// second matches rules 1 and 2, and the earlier one wins. The third has no operation, so only rule
// 3, which sets no conditions, fits.
TEST(FaultPlan, TheFirstMatchingRuleActsAndTheQueryMustMatch) {
    mock::FaultPlan plan({mock::parseFaultOption("{match: {query: Other}, close: true}"),
                          mock::parseFaultOption("{match: {operation: first}, malformed: true}"),
                          mock::parseFaultOption("{status: {code: 503}}")},
                         1);
    const auto chosen = plan.choose({Operation::first, "KTRVItemBrowser"});
    // Ends the test before an empty choice is dereferenced.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->rule, 2u);
    EXPECT_EQ(plan.choose({Operation::first, "Other"})->rule, 1u);
    EXPECT_EQ(plan.choose({std::nullopt, ""})->rule, 3u);
}

TEST(FaultPlan, AfterWaitsForItsTimeSinceTheStart) {
    mock::FaultPlan plan({mock::parseFaultOption("{match: {after: 10s}, close: true}")}, 1);
    const mock::RequestFacts test{Operation::test, ""};
    // The second argument stands in for the time since the start, which spares the test a real
    // wait. The limit is inclusive: 9999ms is too early, exactly 10s is enough.
    EXPECT_FALSE(plan.choose(test, 9999ms));
    EXPECT_TRUE(plan.choose(test, 10s));
    // The plan's own clock started with it.
    EXPECT_FALSE(plan.choose(test));
}

TEST(FaultPlan, LogNormalDelaysSpreadAroundTheirMedian) {
    mock::FaultPlan plan(
        {mock::parseFaultOption("{delay: {lognormal: {median: 100ms, sigma: 0.5}}}")}, 3);
    std::vector<std::int64_t> delays;
    // An odd number of draws has one exact middle: after sorting, index 1000 has 1000 values
    // before it and 1000 after it.
    for (int i = 0; i < 2001; ++i)
        delays.push_back(plan.choose({Operation::test, ""})->delay.count());
    std::sort(delays.begin(), delays.end());
    // The median of the draws is near 100 ms; with sigma 0.5, about 2.3% are above
    // 100 ms * e = 272 ms, and the spread reaches both ways.
    EXPECT_NEAR(static_cast<double>(delays[1000]), 100.0, 8.0);
    // With sigma 0.5, about 3% of the draws fall below 40 ms, so some 67 of the 2001 are expected
    // there.
    EXPECT_LT(delays.front(), 40);
    EXPECT_GT(delays.back(), 272);
    const auto above = std::count_if(delays.begin(), delays.end(), [](auto d) { return d > 272; });
    // The tolerance admits shares from 1.1% to 3.5%, which is about 22 to 70 of the 2001 draws,
    // with 46 expected.
    EXPECT_NEAR(static_cast<double>(above) / 2001.0, 0.023, 0.012);
}

TEST(FaultPlan, ReplacedRulesCountFromZeroAndDrawFromTheSeedAgain) {
    // Builds the same rule anew for each use, so the plan is given equal but separate rules.
    const auto rule = [] {
        return std::vector{
            mock::parseFaultOption("{match: {every: 2, probability: 0.5}, close: true}")};
    };
    mock::FaultPlan plan(rule(), 5);
    const mock::RequestFacts test{Operation::test, ""};
    const std::string before = hitPattern(plan, test, 30);
    plan.replace(rule());
    // Equal patterns need both halves of a fresh start: the every counter back at zero and the
    // random draws back at the seed's beginning.
    EXPECT_EQ(hitPattern(plan, test, 30), before);
    plan.replace({mock::parseFaultOption("{status: {code: 503}}")});
    // The counts now describe the new rule alone, and the hits of the rule it replaced are not
    // carried over.
    ASSERT_EQ(plan.counts().size(), 1u);
    EXPECT_EQ(plan.counts()[0].action, "status");
    EXPECT_EQ(plan.counts()[0].acted, 0u);
}

TEST(FaultPlan, ASeedRepeatsTheProbabilitiesAndTheDelays) {
    // Each run builds its own plan. A hit adds its delay and a comma, a miss adds a dot, so one
    // string records both the probability draws and the delay draws.
    const auto run = [](std::uint64_t seed) {
        mock::FaultPlan plan(
            {mock::parseFaultOption("{match: {probability: 0.5}, delay: {uniform: [1ms, 99ms]}}")},
            seed);
        std::string pattern;
        for (int i = 0; i < 40; ++i) {
            const auto chosen = plan.choose({Operation::test, ""});
            pattern += chosen ? std::to_string(chosen->delay.count()) + "," : ".";
        }
        return pattern;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
    const std::string pattern = run(7);
    // Both outcomes must occur in the 40 requests. A plan that hit all or none of them would not
    // show that the probability is drawn.
    EXPECT_NE(pattern.find('.'), std::string::npos) << pattern;
    EXPECT_NE(pattern.find(','), std::string::npos) << pattern;
}

}  // namespace
