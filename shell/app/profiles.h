// Profiles: a named set of settings for each deployment a user checks (development, test,
// production), kept in the settings file as a group each, "[Profile.NAME]". A profile holds
// only the settings it sets; the others come from the file's general settings. Never a
// secret: the file says only which of its secrets the system keyring holds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "shell/app/settings.h"

namespace shell {

// A secret the keyring can hold, as `secret set` names it, and the setting it fills.
struct SecretKind {
    std::string_view name;     // "http-password"
    std::string_view setting;  // "HttpPassword"
};
std::span<const SecretKind> secretKinds();
const SecretKind* findSecretKind(std::string_view name);
// The kinds' names for a message: "password, http-password, ...".
std::string secretKindNames();

struct Profile {
    std::string name;
    // Calls to it are the ones that matter: the windows show a band and the explorer asks
    // before its first call.
    bool production = false;
    SettingsValues values{};                   // the settings it sets, never a secret
    std::vector<std::string> storedSecrets{};  // kinds the keyring holds for it
};

// What is wrong with a profile's name (empty, too long, a character other than letters,
// digits, '-', '_' and '.'); none when it can be one.
std::optional<std::string> profileNameProblem(std::string_view name);

// The profiles of the settings file, by name.
std::vector<std::string> profileNames(const QString& settingsFile);
std::optional<Profile> readProfile(const QString& settingsFile, std::string_view name);
// Replaces the profile's group; a secret among its values is dropped.
void writeProfile(const QString& settingsFile, const Profile& profile);
// False when there was no such profile.
bool removeProfile(const QString& settingsFile, std::string_view name);

// The keyring's entry of a secret: the kind, and the profile it belongs to (none: the
// general settings').
std::string keyringKey(std::string_view profile, const SecretKind& kind);
// Which secrets the keyring holds for the profile (or, for none, the general settings).
std::vector<std::string> storedSecrets(const QString& settingsFile, std::string_view profile);
void markSecretStored(const QString& settingsFile, std::string_view profile, const SecretKind& kind,
                      bool stored);

}  // namespace shell
