// The Settings dialog's profiles while it is open: each one's fields as edited, the ones
// added, renamed and removed. Nothing reaches the settings file or the keyring before
// commit(), so Cancel leaves everything as it was.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app/settings.h"
#include "shell/app/settings_sources.h"

namespace shell {

class SecretStore;

struct ProfileDraft {
    SettingsValues fields;  // every setting's text, as the dialog's fields show it
    bool production = false;
    std::string storedAs{};  // its name in the file; empty: added in the dialog
};

class ProfileDrafts {
public:
    // `current` are the settings in effect, those of `current.profile`.
    ProfileDrafts(SettingsSources sources, const ProgramSettings& current);

    // The profiles as the dialog lists them, by name.
    std::vector<std::string> names() const;
    // The profile's draft (empty name: the general settings), read from the file the first
    // time; null for a name that is none.
    const ProfileDraft* draft(const std::string& profile);
    void update(const std::string& profile, SettingsValues fields, bool production);
    // The reason when the name cannot be taken; the new profile starts with `from`'s fields.
    std::optional<std::string> add(const std::string& name, const std::string& from);
    std::optional<std::string> rename(const std::string& from, const std::string& to);
    void remove(const std::string& profile);

    // Writes every change to the file, moving or forgetting the secrets the keyring holds
    // for renamed and removed profiles first; raises KeyringError when it cannot (the file
    // is then as it was).
    void commit(SecretStore& keyring) const;

private:
    std::optional<std::string> nameProblem(const std::string& name) const;

    SettingsSources sources_;
    std::map<std::string, ProfileDraft> drafts_;  // "" the general settings
    std::set<std::string> known_;                 // the names listed
    std::set<std::string> removed_;               // stored names to remove
};

// Every setting's text in `settings`, by name.
SettingsValues fieldsOf(const ProgramSettings& settings);
// The settings the fields' texts make, checked as those of every source; raises
// SettingsError naming a setting the program cannot use.
ProgramSettings settingsOfFields(const SettingsValues& fields);

// Fills each secret left empty in `settings` that the keyring keeps for its profile (the
// dialog shows only the secrets of the profile in use). Raises SettingsError when the
// keyring cannot give one, saying which and what can give it instead.
void addStoredSecrets(ProgramSettings& settings, const QString& settingsFile, SecretStore& keyring);

}  // namespace shell
