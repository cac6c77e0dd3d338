#include "shell/window/profile_drafts.h"

#include "shell/app/keyring.h"
#include "shell/app/profiles.h"

namespace shell {

namespace {

// The settings a profile inherits: the file's general ones over the built-in values.
ProgramSettings inherited(const QString& file) {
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

void addStoredSecrets(ProgramSettings& settings, const QString& settingsFile,
                      SecretStore& keyring) {
    SettingsValues fields = fieldsOf(settings);
    bool added = false;
    for (const std::string& name : storedSecrets(settingsFile, settings.profile)) {
        const SecretKind& kind = *findSecretKind(name);
        std::string& field = fields.byName[std::string(kind.setting)];
        if (!field.empty()) continue;  // typed in the dialog: that one
        if (auto secret = keyring.read(keyringKey(settings.profile, kind))) {
            field = std::move(*secret);
            added = true;
        }
    }
    if (!added) return;
    ProgramSettings filled = resolveProgramSettings(fields, {}, {});
    filled.profile = settings.profile;
    filled.production = settings.production;
    settings = std::move(filled);
}

ProfileDrafts::ProfileDrafts(SettingsSources sources, const ProgramSettings& current)
    : sources_(std::move(sources)) {
    if (!sources_.file.isEmpty()) {
        for (std::string& name : profileNames(sources_.file)) known_.insert(std::move(name));
    }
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
        stored.production = readProfile(sources_.file, profile).value_or(Profile{}).production;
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
    const QString& file = sources_.file;
    if (file.isEmpty()) return;
    // The keyring first: when it cannot be reached, nothing has been written.
    for (const std::string& name : removed_) {
        for (const std::string& kind : storedSecrets(file, name)) {
            keyring.forget(keyringKey(name, *findSecretKind(kind)));
        }
    }
    for (const auto& [name, draft] : drafts_) {
        if (draft.storedAs.empty() || draft.storedAs == name) continue;
        for (const std::string& kind : storedSecrets(file, draft.storedAs)) {
            const SecretKind& secretKind = *findSecretKind(kind);
            if (auto secret = keyring.read(keyringKey(draft.storedAs, secretKind))) {
                keyring.write(keyringKey(name, secretKind), *secret);
            }
            keyring.forget(keyringKey(draft.storedAs, secretKind));
        }
    }

    for (const std::string& name : removed_) removeProfile(file, name);
    const SettingsValues general = fieldsOf(inherited(file));
    for (const auto& [name, draft] : drafts_) {
        if (name.empty()) {
            const ProgramSettings edited = resolveProgramSettings(draft.fields, {}, {});
            writeSettingsFile(file, edited.service, edited.connection);
            continue;
        }
        std::vector<std::string> moved;
        if (!draft.storedAs.empty() && draft.storedAs != name) {
            moved = storedSecrets(file, draft.storedAs);
            removeProfile(file, draft.storedAs);
        }
        // A profile keeps only what differs from the general settings, so a change there
        // still reaches it.
        Profile profile{name, draft.production};
        for (const auto& [setting, value] : draft.fields.byName) {
            if (general.find(setting) != value) profile.values.byName.emplace(setting, value);
        }
        writeProfile(file, profile);
        for (const std::string& kind : moved) {
            markSecretStored(file, name, *findSecretKind(kind), true);
        }
    }
}

}  // namespace shell
