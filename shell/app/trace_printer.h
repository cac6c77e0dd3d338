// Messages made readable: the explorer's Raw tab and a suite's report.
#pragma once

#include <string>
#include <string_view>

#include "shell/app/password_masks.h"
#include "shell/app/redactor.h"

namespace shell {

// The body indented for reading when it is XML, else as it came, with the content of
// every Password element (any prefix, any escaping) replaced by the mask. Characters the
// peer wrote as two surrogate references show as the one character they are.
std::string readableBody(std::string_view body);

// The head with CR LF as LF and without trailing blank lines; credentials in an
// Authorization header are masked.
std::string readableHead(std::string_view head);

// One message as the trace and the Raw tab show it: the readable head, a blank line and
// the readable body ending in a line break, and every secret (also XML-escaped) masked
// wherever the masks missed it.
std::string readableMessage(std::string_view head, std::string_view body, const Redactor& redactor);

}  // namespace shell
