// Keeping the password out of what the trace prints where it shows without being known: the
// content of Password elements in text the XML parser refused and the credentials of
// Authorization head lines (the secrets themselves, wherever they show, are the redactor's).
// Every scan is linear and none recurses: the text is the peer's.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view passwordMask = "********";

// True for the name of an element whose content is masked, with any prefix or none:
// Password (the password or its digest) and Nonce (with the digest and Created, a nonce
// lets the password be guessed offline).
bool isPasswordElement(std::string_view qualifiedName);

// For text the parser refused (a cut-off body): the content of every Password and Nonce element,
// found by its tags, replaced by the mask; an element without an end is masked to the end.
std::string maskPasswordTags(std::string_view text);

// A head line with the credentials of an Authorization or Proxy-Authorization header
// replaced by the mask; any other line as it is.
std::string maskCredentials(std::string_view line);

}  // namespace shell
