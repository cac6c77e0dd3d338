/*
 * Every operation addresses its keyring entry through one key built from the profile and the kind
 * of secret. The bulk removal and the move walk the kinds the settings file has marked, so an
 * entry without a mark is not visited. Only keeping or forgetting a single secret changes the
 * marks.
 */
#include "shell/app/keyring_secrets.h"

namespace shell {

// Profile "work" with the kind "password" gives "profile work password"; an empty profile gives
// just "password".
std::string keyringKey(std::string_view profile, const Setting& secret) {
    // One entry per profile and kind; the general settings' have no profile part.
    const std::string kind(secret.description.secretKind);
    return profile.empty() ? kind : "profile " + std::string(profile) + " " + kind;
}

std::vector<const Setting*> KeyringSecrets::stored(std::string_view profile) const {
    std::vector<const Setting*> secrets;
    for (const std::string& kind : file_.storedSecrets(profile)) {
        // A kind the file names but findSecret does not know is skipped, so the list holds no
        // null.
        if (const Setting* secret = findSecret(kind)) secrets.push_back(secret);
    }
    return secrets;
}

std::optional<std::string> KeyringSecrets::read(std::string_view profile,
                                                const Setting& secret) const {
    // Only a KeyringError is reworded; a missing entry is no error and passes through as none.
    try {
        return keyring_.read(keyringKey(profile, secret));
    } catch (const KeyringError& error) {
        const std::string owner = profile.empty() ? std::string("the general settings")
                                                  : "the profile \"" + std::string(profile) + "\"";
        const SettingDescription& d = secret.description;
        throw SettingsError("The " + std::string(d.secretKind) + " of " + owner +
                            " is kept in the system keyring. " + error.what() + ". Give it with " +
                            std::string(d.option) + " FILE or " + std::string(d.environment));
    }
}

void KeyringSecrets::keep(std::string_view profile, const Setting& secret,
                          const std::string& value) const {
    keyring_.write(keyringKey(profile, secret), value);
    file_.markSecretStored(profile, secret, true);
}

void KeyringSecrets::forget(std::string_view profile, const Setting& secret) const {
    keyring_.forget(keyringKey(profile, secret));
    file_.markSecretStored(profile, secret, false);
}

void KeyringSecrets::forgetEntries(std::string_view profile) const {
    for (const Setting* secret : stored(profile)) keyring_.forget(keyringKey(profile, *secret));
}

void KeyringSecrets::moveEntries(std::string_view from, std::string_view to) const {
    for (const Setting* secret : stored(from)) {
        // Written under the new key before the old entry goes, so a failing write leaves this
        // secret where it was.
        if (auto value = keyring_.read(keyringKey(from, *secret))) {
            keyring_.write(keyringKey(to, *secret), *value);
        }
        keyring_.forget(keyringKey(from, *secret));
    }
}

}  // namespace shell
