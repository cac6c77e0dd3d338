// The mock's command line and where its password comes from. There is no built-in
// password: without --password-file or DATAQUERY_MOCK_PASSWORD it does not start.
// The options are one table, which the parser reads and the shell completion is made from.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mock/answer_delivery.h"
#include "mock/fault_rules.h"
#include "mock/token_check.h"

namespace mock {

// Which option a row of the table is; the parser handles each.
enum class MockOption {
    help,
    port,
    bind,
    data,
    user,
    passwordFile,
    passwordType,
    framing,
    faults,
    fault,
    seed,
};

// What follows an option on the command line, which says how the shell completes it.
enum class MockOptionValue {
    none,      // a flag
    text,      // any text: nothing to offer
    file,      // any file's name
    yamlFile,  // a YAML file's name (*.yaml, *.yml)
    words,     // one of the row's words
};

struct MockOptionRow {
    MockOption option;
    std::string name;         // "--port"
    std::string alias;        // "-h"; empty when none
    std::string placeholder;  // "P" as the usage shows it; empty for a flag
    MockOptionValue value = MockOptionValue::none;
    std::vector<std::string> words{};  // the words a `words` option takes
};

// Every option, in the order the usage lists them.
const std::vector<MockOptionRow>& mockOptionTable();

struct MockOptions {
    int port = 9080;
    std::string bind = "127.0.0.1";
    std::optional<std::string> dataFile;  // none: the sample database
    std::string user = "admin";
    std::string password;
    // The password forms accepted in the security header.
    AcceptedPassword passwordType = AcceptedPassword::text;
    Framing framing = Framing::contentLength;
    // Faults on demand (--faults FILE, --fault RULE), in the order given; the first rule
    // that matches a request acts. The sources are read again on SIGHUP.
    std::vector<FaultRule> faults;
    std::vector<FaultSource> faultSources;
    // What the rules' probabilities draw from; none: a seed of its own each start.
    std::optional<std::uint64_t> seed;
    bool help = false;
};

class OptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `environmentPassword` is DATAQUERY_MOCK_PASSWORD, null when unset; the file wins.
MockOptions parseMockOptions(const std::vector<std::string>& arguments,
                             const char* environmentPassword);
std::string mockUsage();

}  // namespace mock
