#include "shell/app/service_side.h"

#include "shell/app/settings_sources.h"

namespace shell {

bool isEndpointSide(const std::string& side) {
    const auto startsWith = [&](std::string_view prefix) {
        if (side.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = side[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::string sideLabel(const std::string& side) {
    if (!isEndpointSide(side)) return side;
    const std::size_t scheme = side.find("://") + 3;
    const std::size_t slash = side.find('/', scheme);
    const std::size_t at = side.rfind('@', slash == std::string::npos ? side.size() : slash);
    if (at == std::string::npos || at < scheme) return side;
    return side.substr(0, scheme) + side.substr(at + 1);
}

ProgramSettings resolveSideSettings(const std::string& side, const SettingsValues& commandLine) {
    // The side replaces an endpoint or a profile already given here.
    SettingsValues given = commandLine;
    const bool endpoint = isEndpointSide(side);
    if (endpoint) {
        given.byName.insert_or_assign("EndpointURL", side);
    } else {
        given.byName.insert_or_assign(std::string(profileChoice), side);
    }
    ProgramSettings settings = programSettings(given);
    // A service description would name its own endpoint instead of the side's.
    if (endpoint) settings.connection.serviceDescription.clear();
    return settings;
}

}  // namespace shell
