// Numbers and flags written as text: the one reading of them for options, settings, suites
// and the operations' arguments, so that each place accepts and refuses the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

// A whole number from `least` to `most`, written in decimal with an optional minus sign and
// nothing around it; none for anything else.
std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t least,
                                             std::int64_t most);
// A whole number of at least 0 (sizes, counts, seconds); none for anything else.
std::optional<std::int64_t> parseCount(std::string_view text);
// A flag's value: true, false, 1, 0, yes or no; none for anything else.
std::optional<bool> parseFlag(std::string_view text);

}  // namespace shell
