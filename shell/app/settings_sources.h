// The program's settings from every source: the command line, then the environment, then
// the chosen profile, then the settings file's general settings, then the built-in values.
// A secret comes from a file named on the command line or the environment, else from the
// system keyring when the settings file says it holds one for the profile.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "shell/app/settings.h"

namespace shell {

class SecretStore;

// The chosen profile is not in the settings file.
class UnknownProfileError : public SettingsError {
public:
    using SettingsError::SettingsError;
};

struct SettingsSources {
    SettingsValues commandLine;  // with the profile chosen there, if any
    SettingsValues environment;  // the same
    QString file;                // empty: none
};

// The environment and the default settings file with the command line's values.
SettingsSources programSources(SettingsValues commandLine);

// The profile the sources choose: the command line's, else the environment's; none: empty.
std::string chosenProfile(const SettingsSources& sources);

// Resolves every setting from the sources with `profile` (none: the general settings only),
// the stored secrets read from `keyring` (none: not read). Raises UnknownProfileError for a
// profile the file does not have, SettingsError for a value the program cannot use and for a
// stored secret the keyring cannot give, naming the option and variable that can.
ProgramSettings resolveSettings(const SettingsSources& sources, const std::string& profile,
                                SecretStore* keyring);

// All sources as the program finds them, with the profile they choose and the system keyring.
ProgramSettings resolveProgramSettings(const SettingsValues& commandLine);

}  // namespace shell
