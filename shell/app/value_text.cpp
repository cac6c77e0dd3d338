/*
 * Reads whole numbers and flags strictly, answering none for a text that is not wholly one.
 */
#include "shell/app/value_text.h"

#include <charconv>
#include <limits>

namespace shell {

std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t least,
                                             std::int64_t most) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars() stops at the first character it cannot use: "12x" reads as 12, and `at != end`
    // refuses it.
    if (text.empty() || error != std::errc() || at != end || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    return parseWholeNumber(text, 0, std::numeric_limits<std::int64_t>::max());
}

std::optional<bool> parseFlag(std::string_view text) {
    // The match is exact, case included, so "Yes" gives none.
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return std::nullopt;
}

}  // namespace shell
