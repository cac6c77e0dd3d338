// Whether a text can travel in an XML 1.0 message at all: valid UTF-8, and no character
// XML cannot carry (the control characters but tab, line feed and carriage return;
// U+FFFE and U+FFFF). Such a text would make the request ill-formed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace soap {

// What is wrong with the text, e.g. "holds the control character U+0001", or none.
// The description never quotes the text itself, which may be a secret.
std::optional<std::string> unwritableTextProblem(std::string_view text);

}  // namespace soap
