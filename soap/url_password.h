// A password written inside a URL ("http://user:secret@host/") is a secret like any other:
// shown masked, stored without it. Works on any text the transport takes as a URL, with or
// without a scheme (a proxy may be given as "user:secret@host:3128").
#pragma once

#include <string>
#include <string_view>

namespace soap {

// The password written inside the URL, as written (it may be percent-encoded); empty when
// there is none.
std::string_view urlPassword(std::string_view url);

// The URL as it may be shown: its password, if any, replaced by "***".
std::string displayedUrl(std::string_view url);

// The URL with its password (and the ':' before it) left out; the user name stays.
std::string urlWithoutPassword(std::string_view url);

// Every occurrence of the URL inside `text` shown as displayedUrl() shows it.
std::string withUrlMasked(std::string text, std::string_view url);

}  // namespace soap
