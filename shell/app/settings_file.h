// The settings file, settings.ini, and the one place that knows its layout (INI, as QSettings
// writes it):
//   [General]         every setting of the table by its name, never a secret; StoredSecrets:
//                     the kinds of secret the system keyring holds for the general settings
//   [Profile.NAME]    a profile: Production, the settings it sets, its StoredSecrets
//   [Explorer]        what the Query Explorer remembers between runs (explorer_state.h)
// The file holds no secret: StoredSecrets names the kinds (keyring_secrets.h), not values.
// Every change is written at once and leaves the rest of the file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "shell/app/settings.h"

namespace shell {

// Profiles: a named set of settings for each deployment a user checks (development, test,
// production). A profile holds only the settings it sets; the others come from the file's
// general settings.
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

class SettingsFile {
public:
    // No file: nothing is read from it, and writing to it does nothing.
    SettingsFile() = default;
    explicit SettingsFile(QString path) : path_(std::move(path)) {}

    // $XDG_CONFIG_HOME/dataquery-client/settings.ini, else ~/.config/dataquery-client/...
    static QString defaultPath();

    const QString& path() const { return path_; }
    bool none() const { return path_.isEmpty(); }

    // The general settings, every one but the secrets.
    SettingsValues general() const;
    // Stores every setting but the secrets, and drops any secret the file held.
    void writeGeneral(const ProgramSettings& settings) const;

    // The profiles, by name.
    std::vector<std::string> profileNames() const;
    std::optional<Profile> profile(std::string_view name) const;
    // Replaces the profile's group but for the secrets the keyring holds for it; a secret
    // among its values is dropped.
    void writeProfile(const Profile& profile) const;
    // False when there was no such profile.
    bool removeProfile(std::string_view name) const;

    // The kinds of secret the keyring holds for the profile (none: the general settings'),
    // in the table's order.
    std::vector<std::string> storedSecrets(std::string_view profile) const;
    void markSecretStored(std::string_view profile, const Setting& secret, bool stored) const;

    // The [Explorer] group, by key.
    QVariantMap explorerValues() const;
    // Sets each key of `values` in the group and removes each whose value is no value
    // (QVariant()); the group's other keys stay.
    void updateExplorerValues(const QVariantMap& values) const;

private:
    QString path_;
};

}  // namespace shell
