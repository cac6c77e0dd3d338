/*
 * Loads captured HTTP responses from the directory DQ_FIXTURES_DIR names at build time and cuts
 * out body or status; each call reads the file again.
 */
#include "support/fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string readFixture(const std::string& name) {
    const std::string path = std::string(DQ_FIXTURES_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixtureBody(const std::string& name) {
    const std::string raw = readFixture(name);
    auto end = raw.find("\r\n\r\n");
    if (end != std::string::npos) return raw.substr(end + 4);
    // Captures saved with bare line feeds are accepted too.
    end = raw.find("\n\n");
    if (end == std::string::npos) throw std::runtime_error("no head in fixture " + name);
    return raw.substr(end + 2);
}

int fixtureStatus(const std::string& name) {
    const std::string raw = readFixture(name);
    // From "HTTP/1.1 404 Not Found", the three characters after the first blank give 404.
    return std::stoi(raw.substr(raw.find(' ') + 1, 3));
}

}  // namespace testsupport
