/*
 * Holds the settings in effect and replaces them whole, sending changed() once the new ones are in
 * place.
 */
#include "shell/app/settings_owner.h"

#include "shell/app/keyring.h"

namespace shell {

SettingsOwner::SettingsOwner(ProgramSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

void SettingsOwner::change(ProgramSettings settings) {
    settings_ = std::move(settings);
    Q_EMIT changed();
}

std::vector<std::string> SettingsOwner::profiles() const {
    return sources_.file.profileNames();
}

std::optional<QString> SettingsOwner::chooseProfile(const std::string& profile) {
    try {
        const std::unique_ptr<SecretStore> keyring = systemKeyring();
        // resolveSettings() has to return before change() runs, so a SettingsError leaves the old
        // settings and sends no signal. Exceptions of other types pass to the caller.
        change(resolveSettings(sources_, profile, keyring.get()));
    } catch (const SettingsError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace shell
