/*
 * Plays a peer behind HTTP authentication and supplies the Base64 and MD5 helpers for it. The
 * constructor sets one POST route and then starts the listener; for each request the handler notes
 * the Authorization header, asks authorized() for a verdict and answers with either the fixture or
 * a 401 challenge. The handler runs on server threads while a test reads the results, so both
 * sides take mutex_.
 */
#include "support/auth_server.h"

#include <openssl/evp.h>

#include <map>

#include "dataquery/contract.h"
#include "support/fixtures.h"

namespace testsupport {

namespace {
constexpr const char* realm = "dataquery";
constexpr const char* nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";

// The name="value" (or name=value) pairs of a Digest Authorization header.
std::map<std::string, std::string> digestParameters(const std::string& header) {
    std::map<std::string, std::string> parameters;
    // Starts at the blank after the scheme word; each round leaves `at` behind the value just
    // read, and the next skips commas and blanks. For `Digest username="bob", nc=1` the name
    // begins at 7, the "=" is at 15, the closing quote at 20, and reading goes on from 21. A
    // repeated name keeps its last value.
    std::size_t at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        const std::size_t nameStart = header.find_first_not_of(" ,", at);
        if (nameStart == std::string::npos) break;
        const std::size_t equals = header.find('=', nameStart);
        if (equals == std::string::npos) break;
        const std::string name = header.substr(nameStart, equals - nameStart);
        std::string value;
        if (header[equals + 1] == '"') {
            const std::size_t close = header.find('"', equals + 2);
            value = header.substr(equals + 2, close - equals - 2);
            at = close + 1;
        } else {
            const std::size_t end = header.find(',', equals);
            value = header.substr(equals + 1, end == std::string::npos ? end : end - equals - 1);
            at = end;
        }
        parameters[name] = value;
    }
    return parameters;
}
}  // namespace

std::string base64(const std::string& text) {
    // Four characters for each started group of three bytes, plus one for the terminating NUL that
    // EVP_EncodeBlock writes: 5 bytes need 4 * 2 + 1 = 9. The returned count leaves the NUL out,
    // so resize cuts it off.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

AuthServer::AuthServer(Scheme scheme, std::string user, std::string password, std::string fixture,
                       int port)
    : scheme_(scheme),
      user_(std::move(user)),
      password_(std::move(password)),
      fixture_(std::move(fixture)) {
    server_.Post(std::string(dataquery::servicePath),
                 [this](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard lock(mutex_);
                     authorizations_.push_back(request.get_header_value("Authorization"));
                     if (!authorized(request)) {
                         response.status = 401;
                         response.set_header("WWW-Authenticate",
                                             scheme_ == Scheme::Basic
                                                 ? std::string("Basic realm=\"") + realm + "\""
                                                 : std::string("Digest realm=\"") + realm +
                                                       R"(", qop="auth", algorithm=MD5, nonce=")" +
                                                       nonce + "\"");
                         response.set_content("unauthorized", "text/plain");
                         return;
                     }
                     ++accepted_;
                     response.status = fixtureStatus(fixture_);
                     response.set_content(fixtureBody(fixture_), "text/xml; charset=utf-8");
                 });
    // Last, because requests can arrive as soon as the listener exists and the route must be set
    // by then.
    listener_.emplace(server_, port);
}

bool AuthServer::authorized(const httplib::Request& request) const {
    const std::string header = request.get_header_value("Authorization");
    if (scheme_ == Scheme::Basic) return header == "Basic " + base64(user_ + ":" + password_);
    if (header.rfind("Digest ", 0) != 0) return false;
    // Not const, since operator[] is used; a parameter the client left out reads as an empty
    // string.
    auto p = digestParameters(header);
    if (p["username"] != user_ || p["realm"] != realm || p["nonce"] != nonce) return false;
    // The password itself is not in the header: the expected hash is computed from the stored one
    // together with the uri, nc, cnonce and qop the client sent, and compared as lowercase hex.
    const std::string ha1 = md5Hex(user_ + ":" + realm + ":" + password_);
    const std::string ha2 = md5Hex(request.method + ":" + p["uri"]);
    return p["response"] == md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" +
                                   p["qop"] + ":" + ha2);
}

std::string AuthServer::endpointUrl() const {
    // Asks the listener, as the constructor's port may have been 0.
    return "http://127.0.0.1:" + std::to_string(listener_->port()) +
           std::string(dataquery::servicePath);
}

std::vector<std::string> AuthServer::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

int AuthServer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

}  // namespace testsupport
