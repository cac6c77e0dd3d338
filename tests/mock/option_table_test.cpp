// The mock's option table against its parser and its usage: the shell completion is made from
// the table, so a row the parser reads differently, or an option the usage names that has no
// row, would complete the command line wrongly.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mock/mock_options.h"

namespace {

using mock::MockOptionRow;
using mock::MockOptionValue;

// The option's spellings on the command line: its name and its alias.
std::vector<std::string> spellings(const MockOptionRow& row) {
    std::vector<std::string> all{row.name};
    if (!row.alias.empty()) all.push_back(row.alias);
    return all;
}

// The message parseMockOptions gives for `arguments`, empty when it takes them.
std::string refusal(const std::vector<std::string>& arguments) {
    // Only OptionsError counts as a refusal; another exception passes through and fails the
    // calling test. The password is supplied here so that its absence is never the reason for a
    // message.
    try {
        (void)mock::parseMockOptions(arguments, "pw");
    } catch (const mock::OptionsError& e) {
        return e.what();
    }
    return {};
}

TEST(MockOptionTable, TheParserReadsEveryRowAndTakesAValueWhereTheRowShowsOne) {
    for (const MockOptionRow& row : mock::mockOptionTable()) {
        for (const std::string& spelling : spellings(row)) {
            // Giving the spelling alone tells the two kinds of option apart: one with a
            // placeholder must complain and repeat the spelling used, alias included, as in
            // "missing value for --framing"; one without must be accepted.
            const std::string expected =
                row.placeholder.empty() ? "" : "missing value for " + spelling;
            EXPECT_EQ(refusal({spelling}), expected) << spelling;
        }
    }
}

TEST(MockOptionTable, RowsSayWhatTheirValueIs) {
    std::set<std::string> names;
    for (const MockOptionRow& row : mock::mockOptionTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        EXPECT_TRUE(row.name.starts_with("--")) << row.name;
        // Both checks hold in either direction: a placeholder is absent exactly when the option
        // takes no value, and words are present exactly when the value is one of a list.
        EXPECT_EQ(row.placeholder.empty(), row.value == MockOptionValue::none) << row.name;
        EXPECT_EQ(row.words.empty(), row.value != MockOptionValue::words) << row.name;
    }
}

TEST(MockOptionTable, AWordListsWordsAreTakenAndShownAsItsPlaceholder) {
    int lists = 0;
    for (const MockOptionRow& row : mock::mockOptionTable()) {
        if (row.value != MockOptionValue::words) continue;
        ++lists;
        std::string joined;
        for (const std::string& word : row.words) {
            // Two words a and b give "a|b", the form the placeholder must have. Each word is tried
            // both as the next argument and after an equals sign.
            joined += (joined.empty() ? "" : "|") + word;
            EXPECT_EQ(refusal({row.name, word}), "") << row.name << " " << word;
            EXPECT_EQ(refusal({row.name + "=" + word}), "") << row.name << "=" << word;
        }
        EXPECT_EQ(row.placeholder, joined);
        EXPECT_NE(refusal({row.name, "none-of-them"}), "") << row.name;
    }
    // Keeps the test from passing with no list checked at all; a further option with a word list
    // changes this number.
    EXPECT_EQ(lists, 2);  // --password-type and --framing
}

TEST(MockOptionTable, TheUsageListsEveryRowAndNoOtherOption) {
    const std::string usage = mock::mockUsage();
    std::set<std::string> names;
    for (const MockOptionRow& row : mock::mockOptionTable()) {
        names.insert(row.name);
        // The leading newline and two blanks tie the match to the start of a usage line, so a
        // mention inside a sentence does not count. substr(1) drops the newline from the failure
        // message.
        const std::string shown =
            "\n  " + row.name + (row.placeholder.empty() ? "" : " " + row.placeholder);
        EXPECT_NE(usage.find(shown), std::string::npos) << shown.substr(1);
    }
    // The opposite direction: whatever looks like a long option anywhere in the usage needs a row.
    // The set holds names without aliases, so a long alias shown there would fail too.
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(names.contains(it->str())) << "the usage names " << it->str();
    }
}

TEST(MockOptionTable, AnArgumentWithoutARowIsRefusedByName) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // For "--what=1" the message stops before the equals sign. "extra" is refused although the
    // option before it is complete, and "--Port" shows that case matters.
    for (const Case& c : std::vector<Case>{{{"--what"}, "unknown argument --what"},
                                           {{"--what=1"}, "unknown argument --what"},
                                           {{"-p", "1"}, "unknown argument -p"},
                                           {{"--port", "1", "extra"}, "unknown argument extra"},
                                           {{"--Port", "1"}, "unknown argument --Port"}}) {
        EXPECT_EQ(refusal(c.arguments), c.message) << c.arguments[0];
    }
}

}  // namespace
