/*
 * Converts integers and booleans to and from wire text, independent of locale. Both parsers trim
 * XML white space first and then demand that the whole remainder match.
 */
#include "soap/scalar_text.h"

#include <charconv>

#include "soap/errors.h"
#include "soap/xml_names.h"

namespace soap {

std::string integerText(std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters; to_chars adds no terminator, hence the
    // string is built from the range.
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, end};
}

std::string_view booleanText(bool value) {
    return value ? "true" : "false";
}

std::string_view trimXmlSpace(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::int32_t parseInteger(std::string_view text) {
    std::string_view digits = trimXmlSpace(text);
    // from_chars accepts no plus sign, so "+5" becomes "5". "+-5" keeps its plus and is refused
    // instead of being read as -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "12a" fails because end stops at the "a"; "2147483648" fails through ec as out of range.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw ConversionError("''" + std::string(text) + "'' is not a valid integer value");
    }
    return value;
}

bool parseBoolean(std::string_view text) {
    const std::string_view t = trimXmlSpace(text);
    if (xml::equalsIgnoreCase(t, "true") || t == "1") return true;
    if (xml::equalsIgnoreCase(t, "false") || t == "0") return false;
    throw PropertyConversionError("Invalid property element: ");
}

}  // namespace soap
