#include "shell/app/settings_sources.h"

#include "shell/app/keyring.h"
#include "shell/app/profiles.h"

namespace shell {

namespace {

// The secrets the keyring holds for the profile that no option or variable gives, by the
// setting's name.
SettingsValues storedSecretValues(const SettingsSources& sources, const std::string& profile,
                                  SecretStore& keyring) {
    SettingsValues values;
    for (const std::string& name : storedSecrets(sources.file, profile)) {
        const SecretKind* kind = findSecretKind(name);
        const Setting* setting = kind ? findSetting(kind->setting) : nullptr;
        if (setting == nullptr) continue;
        const std::string_view settingName = setting->description.name;
        if (sources.commandLine.find(settingName) || sources.environment.find(settingName)) {
            continue;
        }
        try {
            if (auto secret = keyring.read(keyringKey(profile, *kind))) {
                values.byName.emplace(settingName, std::move(*secret));
            }
        } catch (const KeyringError& error) {
            const std::string owner = profile.empty() ? std::string("the general settings")
                                                      : "the profile \"" + profile + "\"";
            throw SettingsError("The " + std::string(kind->name) + " of " + owner +
                                " is kept in the system keyring. " + error.what() +
                                ". Give it with " + std::string(setting->description.option) +
                                " FILE or " + std::string(setting->description.environment));
        }
    }
    return values;
}

}  // namespace

SettingsSources programSources(SettingsValues commandLine) {
    return {std::move(commandLine), environmentSettings(), defaultSettingsFilePath()};
}

std::string chosenProfile(const SettingsSources& sources) {
    if (auto name = sources.commandLine.find(profileChoice)) return *name;
    return sources.environment.find(profileChoice).value_or(std::string());
}

ProgramSettings resolveSettings(const SettingsSources& sources, const std::string& profile,
                                SecretStore* keyring) {
    SettingsValues file =
        sources.file.isEmpty() ? SettingsValues{} : readSettingsFile(sources.file);
    bool production = false;
    if (!profile.empty()) {
        const std::optional<Profile> chosen = readProfile(sources.file, profile);
        if (!chosen) {
            throw UnknownProfileError("There is no profile \"" + profile + "\" in " +
                                      sources.file.toStdString());
        }
        // The profile's values over the general ones.
        for (const auto& [name, value] : chosen->values.byName) file.byName[name] = value;
        production = chosen->production;
    }
    // A stored secret ranks below an option or a variable, which it never replaces, and is
    // checked as theirs are.
    SettingsValues given = sources.commandLine;
    if (keyring != nullptr && !sources.file.isEmpty()) {
        given.byName.merge(storedSecretValues(sources, profile, *keyring).byName);
    }
    ProgramSettings settings = resolveProgramSettings(given, sources.environment, file);
    settings.profile = profile;
    settings.production = production;
    return settings;
}

ProgramSettings resolveProgramSettings(const SettingsValues& commandLine) {
    const SettingsSources sources = programSources(commandLine);
    const std::unique_ptr<SecretStore> keyring = systemKeyring();
    return resolveSettings(sources, chosenProfile(sources), keyring.get());
}

}  // namespace shell
