// The secrets kept between runs for the settings file's profiles and its general settings:
// the system keyring holds each value, one entry per profile and kind of secret; the file's
// StoredSecrets says which kinds it holds, so nothing asks the keyring for a secret it was
// never given. Every read, keep and forget of a kept secret goes through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/keyring.h"
#include "shell/app/settings.h"
#include "shell/app/settings_file.h"

namespace shell {

// The keyring's entry of a secret of the profile (none: the general settings').
std::string keyringKey(std::string_view profile, const Setting& secret);

class KeyringSecrets {
public:
    KeyringSecrets(SettingsFile file, SecretStore& keyring)
        : file_(std::move(file)), keyring_(keyring) {}

    // The secrets the file says the keyring holds for the profile, in the table's order.
    std::vector<const Setting*> stored(std::string_view profile) const;
    // The kept secret; none when the keyring has no entry for it. Raises SettingsError saying
    // which secret of which profile, why the keyring cannot give it, and the option and the
    // variable that can.
    std::optional<std::string> read(std::string_view profile, const Setting& secret) const;

    // The keyring first, then the file's mark: a keyring that cannot be reached
    // (KeyringError) leaves both as they were.
    void keep(std::string_view profile, const Setting& secret, const std::string& value) const;
    void forget(std::string_view profile, const Setting& secret) const;

    // The keyring's entries of a profile removed, or renamed to `to`; the file's marks go
    // with the profile's group, which the caller removes or writes anew. Raises KeyringError.
    void forgetEntries(std::string_view profile) const;
    void moveEntries(std::string_view from, std::string_view to) const;

private:
    SettingsFile file_;
    SecretStore& keyring_;
};

}  // namespace shell
