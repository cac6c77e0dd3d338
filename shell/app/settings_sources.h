// Where the program's settings come from, and the one resolve that makes them: for every
// setting the first source that gives it, in this order: the command line, the environment,
// the chosen profile, the settings file's general settings, the built-in value. A secret
// never comes from the settings file: from an option's or a variable's file, else from the
// system keyring when the file says it holds one for the profile (keyring_secrets.h).
#pragma once

#include <string>

#include "shell/app/settings.h"
#include "shell/app/settings_file.h"

namespace shell {

class SecretStore;

// The chosen profile is not in the settings file.
class UnknownProfileError : public SettingsError {
public:
    using SettingsError::SettingsError;
};

struct SettingsSources {
    SettingsValues commandLine{};  // with the profile chosen there, if any
    SettingsValues environment{};  // the same
    SettingsFile file{};           // none: no file
};

// The variables of every setting, and the profile's; empty ones count as unset.
SettingsValues environmentSettings();

// The environment and the default settings file with the command line's values.
SettingsSources programSources(SettingsValues commandLine);

// The profile the sources choose: the command line's, else the environment's; none: empty.
std::string chosenProfile(const SettingsSources& sources);

// The one resolve: every setting from the sources with `profile` (empty: the general
// settings only) and the secrets the keyring keeps for it (`keyring` null: none read).
// Raises UnknownProfileError for a profile the file does not have, SettingsError for a
// value the program cannot use and for a kept secret the keyring cannot give, naming the
// option and the variable that can.
ProgramSettings resolveSettings(const SettingsSources& sources, const std::string& profile,
                                SecretStore* keyring);

// Every setting's text as resolveSettings() chooses it, the built-in value's where no source
// gives one, unchecked: what a listing of the profiles shows.
SettingsValues resolvedTexts(const SettingsSources& sources, const std::string& profile,
                             SecretStore* keyring);

// Where the setting resolveSettings() chooses comes from, by setting: "option",
// "environment", "profile NAME", "settings file", "keyring" or "keyring, profile NAME" (the
// file's mark that it holds one: nothing is read from the keyring) or "built-in". Raises
// UnknownProfileError as resolveSettings() does.
SettingsValues settingOrigins(const SettingsSources& sources, const std::string& profile);

// The settings the program runs with: the sources as it finds them, the profile they
// choose and the system keyring.
ProgramSettings programSettings(const SettingsValues& commandLine);

}  // namespace shell
