// Keeping the program's secrets out of everything it prints, shows and writes: the
// passwords the settings hold (the service's, HTTP authentication's, the proxy's, the client
// key's) and the passwords written inside a URL setting (the endpoint, the service
// description, the proxy), each masked wherever it shows, as it is and as XML escapes it (a
// URL's also as the transport reads it, percent-decoded). One redactor serves a session's
// error texts, its trace and its captured exchanges, so no path masks less than another
// (redactorOf, beside the session, makes the one of the settings). No Qt: the trace fuzzer
// builds it alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Redactor {
public:
    // Masks nothing.
    Redactor() = default;
    // These secrets.
    static Redactor ofSecrets(const std::vector<std::string>& secrets);

    // One more secret. One shorter than four characters is left alone: masking it would
    // garble ordinary text.
    void addSecret(std::string_view secret);
    // The password written inside the URL, if any, as written and percent-decoded.
    void addUrlPassword(std::string_view url);

    // The text with every form of every secret replaced by the mask.
    std::string operator()(std::string text) const;
    // The longest form of a secret in bytes (0: none): a writer of pieces holds back one
    // byte less, so that a secret cut between two pieces is still found.
    std::size_t longestForm() const { return forms_.empty() ? 0 : forms_.front().size(); }

private:
    std::vector<std::string> forms_;  // the longest first
};

}  // namespace shell
