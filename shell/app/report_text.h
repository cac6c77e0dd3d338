// Text from the peer or the user made safe for a report: for XML (a JUnit file) and for one
// line (a table cell, a plugin's output).
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Valid UTF-8 (a broken sequence becomes U+FFFD) without the control characters XML 1.0
// cannot hold, escaped for an element's text or an attribute's value.
std::string xmlEscaped(std::string_view text);
// Valid UTF-8 on one line: line breaks and other control characters as spaces.
std::string oneLine(std::string_view text);

}  // namespace shell
