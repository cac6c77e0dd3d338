// The text forms of the scalar kinds, both ways: what the writer puts on the wire and
// what the reader accepts from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace soap {

// Decimal digits, "-" before negative values, no "+" and no leading zeros.
std::string integerText(std::int32_t value);
// "true" or "false".
std::string_view booleanText(bool value);

// The text without the XML white space (blank, tab, CR, LF) around it, as XML Schema
// collapses int and boolean values.
std::string_view trimXmlSpace(std::string_view text);

// Decimal digits with an optional sign, white space around allowed; raises ConversionError.
std::int32_t parseInteger(std::string_view text);
// "true", "false", "1" or "0", letter case ignored; raises PropertyConversionError.
bool parseBoolean(std::string_view text);

}  // namespace soap
