// The services diff, clone and `run --compare` name: a profile by its name, or an endpoint
// by its URL (the current settings with that endpoint).
#pragma once

#include <string>

#include "shell/app/settings.h"

namespace shell {

// Whether a side is named by its endpoint URL (http:// or https://) rather than a profile.
bool isEndpointSide(const std::string& side);

// How a side is shown: a profile by its name, a URL without the credentials it may carry.
std::string sideLabel(const std::string& side);

// The settings of a side: a URL takes the current settings with that endpoint, a profile
// name that profile's settings (with its stored secrets); the settings options given on
// the command line apply to both. Raises SettingsError (UnknownProfileError for a profile
// the settings file does not have).
ProgramSettings resolveSideSettings(const std::string& side, const SettingsValues& commandLine);

}  // namespace shell
