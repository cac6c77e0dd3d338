/*
 * Merges the command line, the environment, the settings file and the keyring into one text per
 * setting, and turns the texts into ProgramSettings. given() does the choosing for
 * resolveSettings(), resolvedTexts() and settingOrigins(), so the values used, the values listed
 * and the origins shown follow one order. Of the three, resolveSettings() checks the texts and
 * starts from the built-in values; the other two add the built-in entries last, where nothing was
 * found.
 */
#include "shell/app/settings_sources.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app/keyring_secrets.h"

namespace shell {

namespace {

// What the sources give for the profile, by setting: the texts in their order, where each
// comes from, and whether the profile is production.
struct Given {
    // A setting is missing here when no source gives it, and also when the file marks a secret as
    // kept but no keyring was passed.
    SettingsValues texts;
    SettingsValues origins;  // as settingOrigins() names them; none for a built-in value
    bool production = false;
};

// `keyring` null: a kept secret is named by the file's mark but not read.
Given given(const SettingsSources& sources, const std::string& profile, SecretStore* keyring) {
    Given found;
    const SettingsValues general = sources.file.general();
    std::optional<Profile> chosen;
    if (!profile.empty()) {
        chosen = sources.file.profile(profile);
        if (!chosen) {
            throw UnknownProfileError("There is no profile \"" + profile + "\" in " +
                                      sources.file.path().toStdString());
        }
        found.production = chosen->production;
    }
    // These are the marks of this profile alone (empty: the general settings'), so a secret kept
    // only for the general settings is not used under a profile.
    const std::vector<std::string> marked = sources.file.storedSecrets(profile);
    std::optional<KeyringSecrets> kept;
    if (keyring != nullptr) kept.emplace(sources.file, *keyring);
    for (const Setting& setting : settingsTable()) {
        const std::string_view name = setting.description.name;
        std::optional<std::string> text;
        std::string origin;
        // The assignment is also the test: the first source with a text ends the chain. A setting
        // given by both an option and a variable takes the option's text and the origin "option".
        if ((text = sources.commandLine.find(name))) {
            origin = "option";
        } else if ((text = sources.environment.find(name))) {
            origin = "environment";
        } else if (setting.description.secret()) {
            // A kept secret ranks below an option or a variable, which it never replaces; the
            // file never gives one.
            if (std::find(marked.begin(), marked.end(), setting.description.secretKind) !=
                marked.end()) {
                // The mark alone sets the origin, before any read, so it is known without a
                // keyring. For a profile "test" it is "keyring, profile test". An unmarked secret
                // ends in this branch too, with neither origin nor text, and never reaches the
                // file's values below.
                origin = profile.empty() ? "keyring" : "keyring, profile " + profile;
                if (kept) text = kept->read(profile, setting);
            }
        } else if (chosen && (text = chosen->values.find(name))) {
            origin = "profile " + profile;  // the profile's values over the general ones
        } else if ((text = general.find(name))) {
            origin = "settings file";
        }
        // Origin and text are stored apart because a kept secret can have the first without the
        // second.
        if (!origin.empty()) found.origins.byName.emplace(name, std::move(origin));
        if (text) found.texts.byName.emplace(name, std::move(*text));
    }
    return found;
}

}  // namespace

SettingsValues environmentSettings() {
    SettingsValues values;
    for (const Setting& setting : settingsTable()) {
        const QByteArray value = qgetenv(std::string(setting.description.environment).c_str());
        if (!value.isEmpty()) values.byName.emplace(setting.description.name, value.toStdString());
    }
    const QByteArray profile = qgetenv(std::string(profileVariable).c_str());
    // The profile's name shares the map with the settings, under the key chosenProfile() looks up.
    if (!profile.isEmpty()) values.byName.emplace(profileChoice, profile.toStdString());
    return values;
}

SettingsSources programSources(SettingsValues commandLine) {
    return {std::move(commandLine), environmentSettings(),
            SettingsFile(SettingsFile::defaultPath())};
}

std::string chosenProfile(const SettingsSources& sources) {
    if (auto name = sources.commandLine.find(profileChoice)) return *name;
    return sources.environment.find(profileChoice).value_or(std::string());
}

ProgramSettings resolveSettings(const SettingsSources& sources, const std::string& profile,
                                SecretStore* keyring) {
    const Given found = given(sources, profile, keyring);
    ProgramSettings settings{defaultSettings(), {}};
    for (const Setting& setting : settingsTable()) {
        const auto text = found.texts.byName.find(setting.description.name);
        if (text == found.texts.byName.end()) continue;  // the built-in value stays
        // An endpoint's text goes to setIn() without this check. For the others, the first problem
        // in the table's order ends the resolve, and the half-filled settings are dropped with the
        // exception.
        if (!setting.isEndpoint()) {
            if (const auto problem = setting.problemWith(text->second)) {
                throw SettingsError("The setting " + std::string(setting.description.name) + " " +
                                    *problem);
            }
        }
        setting.setIn(settings, text->second);
    }
    settings.profile = profile;
    settings.production = found.production;
    return settings;
}

SettingsValues resolvedTexts(const SettingsSources& sources, const std::string& profile,
                             SecretStore* keyring) {
    SettingsValues texts = given(sources, profile, keyring).texts;
    const ProgramSettings builtIn{defaultSettings(), {}};
    for (const Setting& setting : settingsTable()) {
        // emplace() leaves a name that is already there alone, so the built-in text fills only the
        // gaps. A kept secret that was not read shows its built-in text as well.
        texts.byName.emplace(setting.description.name, setting.textIn(builtIn));
    }
    return texts;
}

SettingsValues settingOrigins(const SettingsSources& sources, const std::string& profile) {
    // No keyring is needed, as the origin of a kept secret comes from the file's mark.
    SettingsValues origins = given(sources, profile, nullptr).origins;
    for (const Setting& setting : settingsTable()) {
        origins.byName.emplace(setting.description.name, "built-in");
    }
    return origins;
}

ProgramSettings programSettings(const SettingsValues& commandLine) {
    const SettingsSources sources = programSources(commandLine);
    const std::unique_ptr<SecretStore> keyring = systemKeyring();
    return resolveSettings(sources, chosenProfile(sources), keyring.get());
}

}  // namespace shell
