#include "soap/url_password.h"

namespace soap {

namespace {

// Where the password of the URL's user information lies: [begin, end), empty when none.
struct PasswordSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

PasswordSpan passwordSpan(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", authority);
    const std::string_view hostPart =
        url.substr(authority, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                                     : authorityEnd - authority);
    const std::size_t at = hostPart.rfind('@');
    if (at == std::string_view::npos) return {};
    const std::size_t colon = hostPart.substr(0, at).find(':');
    if (colon == std::string_view::npos) return {};
    return {authority + colon + 1, authority + at};
}

std::string replacedPassword(std::string_view url, std::string_view replacement, bool dropColon) {
    const PasswordSpan span = passwordSpan(url);
    if (span.begin == span.end) return std::string(url);
    std::string result(url.substr(0, dropColon ? span.begin - 1 : span.begin));
    result += replacement;
    result += url.substr(span.end);
    return result;
}

}  // namespace

std::string_view urlPassword(std::string_view url) {
    const PasswordSpan span = passwordSpan(url);
    return url.substr(span.begin, span.end - span.begin);
}

std::string displayedUrl(std::string_view url) {
    return replacedPassword(url, "***", false);
}

std::string urlWithoutPassword(std::string_view url) {
    return replacedPassword(url, "", true);
}

std::string withUrlMasked(std::string text, std::string_view url) {
    const std::string shown = displayedUrl(url);
    if (url.empty() || shown == url) return text;
    for (std::size_t at = text.find(url); at != std::string::npos;
         at = text.find(url, at + shown.size())) {
        text.replace(at, url.size(), shown);
    }
    return text;
}

}  // namespace soap
