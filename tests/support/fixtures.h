// Access to the peer captures in ../shared/fixtures.
#pragma once

#include <string>

namespace testsupport {

// The whole file.
std::string readFixture(const std::string& name);
// The body of a captured HTTP response: what follows the blank line after the head.
std::string fixtureBody(const std::string& name);
// The status code of a captured HTTP response.
int fixtureStatus(const std::string& name);

}  // namespace testsupport
