// The mock's command line and where its password comes from. There is no built-in
// password: without --password-file or DATAQUERY_MOCK_PASSWORD it does not start.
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
