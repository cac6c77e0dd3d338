/*
 * Replaces known secrets in text with the mask. addSecret stores each secret in its plain and
 * XML-escaped forms, addUrlPassword feeds it the password taken from a URL, and operator()
 * replaces the forms one after another. forms_ stays free of duplicates and sorted from longest to
 * shortest, on which both the replacing and longestForm() rely.
 */
#include "shell/app/redactor.h"

#include <algorithm>

#include "shell/app/password_masks.h"
#include "soap/url_password.h"
#include "soap/xml_writer.h"

namespace shell {

namespace {

// Masking a shorter secret would garble ordinary text ("pw" in "pwd").
constexpr std::size_t shortestMasked = 4;

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t copied = 0;
    // Each search starts after the previous match in the original text, so an inserted mask is
    // never searched. `from` must not be empty, or the search would never advance.
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" as the byte it stands for; a '%' without two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "p%40ss" decodes to "p@ss", while "50%" stays whole because two characters must follow
        // the '%'.
        const int high = i + 2 < text.size() && text[i] == '%' ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

Redactor Redactor::ofSecrets(const std::vector<std::string>& secrets) {
    Redactor redactor;
    for (const std::string& secret : secrets) redactor.addSecret(secret);
    return redactor;
}

void Redactor::addSecret(std::string_view secret) {
    if (secret.size() < shortestMasked) return;
    const auto add = [this](std::string form) {
        // A secret without characters to escape gives the same form three times; it is kept once.
        if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) {
            forms_.push_back(std::move(form));
        }
    };
    add(std::string(secret));
    for (const auto context :
         {soap::xml::EscapeContext::Text, soap::xml::EscapeContext::Attribute}) {
        std::string escaped;
        soap::xml::appendEscaped(secret, context, escaped);
        add(std::move(escaped));
    }
    // The longest first: an escaped form may hold the plain one ("abcd&" in "abcd&amp;").
    std::stable_sort(forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
}

void Redactor::addUrlPassword(std::string_view url) {
    const std::string_view written = soap::urlPassword(url);
    if (written.empty()) return;
    addSecret(written);
    // Without a percent sign this equals the first call and adds nothing.
    addSecret(percentDecoded(written));
}

std::string Redactor::operator()(std::string text) const {
    for (const std::string& form : forms_) {
        if (text.find(form) != std::string::npos) text = replaced(text, form, passwordMask);
    }
    return text;
}

}  // namespace shell
