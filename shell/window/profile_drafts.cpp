#include "shell/window/profile_drafts.h"

#include "shell/app/keyring_secrets.h"

namespace shell {

namespace {

// The settings a profile inherits: the file's general ones over the built-in values.
ProgramSettings inherited(const SettingsFile& file) {
    return resolveSettings({{}, {}, file}, {}, nullptr);
}

}  // namespace

SettingsValues fieldsOf(const ProgramSettings& settings) {
    SettingsValues fields;
    for (const Setting& setting : settingsTable()) {
        fields.byName.emplace(setting.description.name, setting.textIn(settings));
    }
    return fields;
}

ProgramSettings settingsOfFields(const SettingsValues& fields) {
    return resolveSettings({fields}, {}, nullptr);
}

void addStoredSecrets(ProgramSettings& settings, const QString& settingsFile,
                      SecretStore& keyring) {
    const SettingsFile file(settingsFile);
    // A profile the file does not have keeps no secret.
    if (!settings.profile.empty() && !file.profile(settings.profile)) return;
    SettingsValues fields = fieldsOf(settings);
    // A secret typed in the dialog is that one; one left empty is the keyring's, if it
    // keeps one.
    for (const Setting& setting : settingsTable()) {
        const auto field = fields.byName.find(setting.description.name);
        if (setting.description.secret() && field != fields.byName.end() && field->second.empty()) {
            fields.byName.erase(field);
        }
    }
    ProgramSettings filled =
        resolveSettings({std::move(fields), {}, file}, settings.profile, &keyring);
    filled.production = settings.production;
    settings = std::move(filled);
}

ProfileDrafts::ProfileDrafts(SettingsSources sources, const ProgramSettings& current)
    : sources_(std::move(sources)) {
    for (std::string& name : sources_.file.profileNames()) known_.insert(std::move(name));
    if (!current.profile.empty()) known_.insert(current.profile);
    drafts_[current.profile] = {fieldsOf(current), current.production, current.profile};
}

std::vector<std::string> ProfileDrafts::names() const {
    return {known_.begin(), known_.end()};
}

const ProfileDraft* ProfileDrafts::draft(const std::string& profile) {
    if (const auto found = drafts_.find(profile); found != drafts_.end()) return &found->second;
    if (!profile.empty() && !known_.contains(profile)) return nullptr;
    // The general settings, or the profile's over them, as the file has them.
    ProgramSettings stored = inherited(sources_.file);
    if (!profile.empty()) {
        try {
            stored = resolveSettings({{}, {}, sources_.file}, profile, nullptr);
        } catch (const SettingsError&) {
            // A value the program cannot use: the dialog shows the general ones to mend.
        }
        stored.production = sources_.file.profile(profile).value_or(Profile{}).production;
    }
    return &(drafts_[profile] = {fieldsOf(stored), stored.production, profile});
}

void ProfileDrafts::update(const std::string& profile, SettingsValues fields, bool production) {
    ProfileDraft& draft = drafts_[profile];
    draft.fields = std::move(fields);
    draft.production = !profile.empty() && production;
}

std::optional<std::string> ProfileDrafts::nameProblem(const std::string& name) const {
    if (auto problem = profileNameProblem(name)) return problem;
    if (known_.contains(name)) return "There is a profile \"" + name + "\" already";
    return std::nullopt;
}

std::optional<std::string> ProfileDrafts::add(const std::string& name, const std::string& from) {
    if (auto problem = nameProblem(name)) return problem;
    const ProfileDraft* source = draft(from);
    ProfileDraft added{source ? source->fields : fieldsOf(inherited(sources_.file)), false, {}};
    // A copy keeps the settings, never the secrets: they belong to the profile copied.
    for (const Setting& setting : settingsTable()) {
        if (setting.description.secret())
            added.fields.byName[std::string(setting.description.name)] = {};
    }
    drafts_[name] = std::move(added);
    known_.insert(name);
    removed_.erase(name);
    return std::nullopt;
}

std::optional<std::string> ProfileDrafts::rename(const std::string& from, const std::string& to) {
    if (from.empty() || !draft(from)) return "Choose a profile to rename";
    if (auto problem = nameProblem(to)) return problem;
    drafts_[to] = drafts_[from];
    drafts_.erase(from);
    known_.erase(from);
    known_.insert(to);
    return std::nullopt;
}

void ProfileDrafts::remove(const std::string& profile) {
    if (profile.empty() || !draft(profile)) return;
    if (!drafts_[profile].storedAs.empty()) removed_.insert(drafts_[profile].storedAs);
    drafts_.erase(profile);
    known_.erase(profile);
}

void ProfileDrafts::commit(SecretStore& keyring) const {
    const SettingsFile& file = sources_.file;
    if (file.none()) return;
    // The keyring first: when it cannot be reached, nothing has been written.
    const KeyringSecrets kept(file, keyring);
    for (const std::string& name : removed_) kept.forgetEntries(name);
    for (const auto& [name, draft] : drafts_) {
        if (!draft.storedAs.empty() && draft.storedAs != name) {
            kept.moveEntries(draft.storedAs, name);
        }
    }

    for (const std::string& name : removed_) file.removeProfile(name);
    const SettingsValues general = fieldsOf(inherited(file));
    for (const auto& [name, draft] : drafts_) {
        if (name.empty()) {
            file.writeGeneral(settingsOfFields(draft.fields));
            continue;
        }
        std::vector<std::string> moved;
        if (!draft.storedAs.empty() && draft.storedAs != name) {
            moved = file.storedSecrets(draft.storedAs);
            file.removeProfile(draft.storedAs);
        }
        // A profile keeps only what differs from the general settings, so a change there
        // still reaches it.
        Profile profile{name, draft.production};
        for (const auto& [setting, value] : draft.fields.byName) {
            if (general.find(setting) != value) profile.values.byName.emplace(setting, value);
        }
        file.writeProfile(profile);
        for (const std::string& kind : moved) file.markSecretStored(name, *findSecret(kind), true);
    }
}

}  // namespace shell
