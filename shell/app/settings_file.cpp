/*
 * Keeps the settings in an INI file: the general ones at the top level, each profile in a group of
 * its own, and the explorer's values in another group. Each method opens the file afresh through
 * forReading() or forWriting(), so no open file is shared between calls and only the path is kept.
 * Reading without a file gives empty results, and writing without a path does nothing. Secrets are
 * kept out in both directions; the file records only the kinds of those stored elsewhere.
 */
#include "shell/app/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace shell {

namespace {

// The prefix keeps profiles apart from the other groups: a profile called Explorer lies in
// "Profile.Explorer" and cannot collide with the group "Explorer".
const QString profileGroupPrefix = QStringLiteral("Profile.");
const QString explorerGroup = QStringLiteral("Explorer");
const QString productionKey = QStringLiteral("Production");
const QString storedSecretsKey = QStringLiteral("StoredSecrets");
// The message in profileNameProblem() spells out this number, so both change together.
constexpr std::size_t longestProfileName = 64;

QString text(std::string_view view) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QString profileGroup(std::string_view profile) {
    return profileGroupPrefix + text(profile);
}

// The file to read; null when there is none.
std::unique_ptr<QSettings> forReading(const QString& path) {
    // QSettings would open a missing file as an empty one; null lets callers tell the two apart.
    if (path.isEmpty() || !QFileInfo::exists(path)) return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// The file to change; null when there is none. Its folder is made when it is missing.
std::unique_ptr<QSettings> forWriting(const QString& path) {
    if (path.isEmpty()) return nullptr;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Opens the file at the profile's group, or at its general settings for none.
void enter(QSettings& file, std::string_view profile) {
    // The group stays open on return. A caller that goes on to use top-level keys with the same
    // object must call endGroup() first.
    if (!profile.empty()) file.beginGroup(profileGroup(profile));
}

// The values of every setting but the secrets in the group the file is at.
SettingsValues settingValues(const QSettings& file) {
    SettingsValues values;
    for (const Setting& setting : settingsTable()) {
        const QString key = text(setting.description.name);
        // A missing key is left out rather than stored as empty, so another source can still
        // supply the value. A secret typed into the file by hand is ignored.
        if (setting.description.secret() || !file.contains(key)) continue;
        values.byName.emplace(setting.description.name, file.value(key).toString().toStdString());
    }
    return values;
}

}  // namespace

// Unlike Setting::problemWith(), this returns a whole message, not the end of one. None means that
// the name can be used.
std::optional<std::string> profileNameProblem(std::string_view name) {
    if (name.empty()) return "A profile's name cannot be empty";
    if (name.size() > longestProfileName) return "A profile's name has at most 64 characters";
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    };
    // The name is a group of the settings file and part of a keyring entry's name.
    if (!std::all_of(name.begin(), name.end(), allowed)) {
        return "A profile's name has only letters, digits, '-', '_' and '.'";
    }
    return std::nullopt;
}

QString SettingsFile::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable and an empty one both lead to .config in the home folder.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/dataquery-client/settings.ini");
}

SettingsValues SettingsFile::general() const {
    const auto file = forReading(path_);
    return file ? settingValues(*file) : SettingsValues{};
}

void SettingsFile::writeGeneral(const ProgramSettings& settings) const {
    const auto file = forWriting(path_);
    if (!file) return;
    for (const Setting& setting : settingsTable()) {
        const QString key = text(setting.description.name);
        if (setting.description.secret()) {
            // This also clears a secret that someone put into the file by hand.
            file->remove(key);
        } else {
            file->setValue(key,
                           QString::fromStdString(storedText(setting, setting.textIn(settings))));
        }
    }
    file->sync();
}

std::vector<std::string> SettingsFile::profileNames() const {
    std::vector<std::string> names;
    const auto file = forReading(path_);
    if (!file) return names;
    for (const QString& group : file->childGroups()) {
        if (!group.startsWith(profileGroupPrefix)) continue;
        // The prefix has 8 characters, so "Profile.test" gives "test". Groups whose remaining name
        // breaks the naming rules are not listed, and profile() would not open them either.
        std::string name = group.mid(profileGroupPrefix.size()).toStdString();
        if (!profileNameProblem(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Profile> SettingsFile::profile(std::string_view name) const {
    const auto file = forReading(path_);
    // childGroups() lists the groups below the current one, so this has to be asked before enter()
    // moves into the profile.
    if (profileNameProblem(name) || !file || !file->childGroups().contains(profileGroup(name))) {
        return std::nullopt;
    }
    Profile profile;
    profile.name = std::string(name);
    enter(*file, name);
    profile.production = file->value(productionKey).toBool();
    profile.values = settingValues(*file);
    file->endGroup();
    profile.storedSecrets = storedSecrets(name);
    return profile;
}

// The storedSecrets of the given profile are not written; the list in the file is carried over,
// and markSecretStored() is what changes it. The name is not checked here, so callers should pass
// it through profileNameProblem() first.
void SettingsFile::writeProfile(const Profile& profile) const {
    const auto file = forWriting(path_);
    if (!file) return;
    const QString group = profileGroup(profile.name);
    // The group is written anew but for which secrets the keyring holds.
    const QVariant stored = file->value(group + QLatin1Char('/') + storedSecretsKey);
    // Without this, settings the profile no longer holds would keep their old values. The list of
    // stored secrets has to be read before it, as it lies in the same group.
    file->remove(group);
    file->beginGroup(group);
    file->setValue(productionKey, profile.production);
    for (const auto& [name, value] : profile.values.byName) {
        const Setting* setting = findSetting(name);
        if (setting == nullptr || setting->description.secret()) continue;
        file->setValue(text(name), QString::fromStdString(storedText(*setting, value)));
    }
    if (stored.isValid()) file->setValue(storedSecretsKey, stored);
    file->endGroup();
    file->sync();
}

bool SettingsFile::removeProfile(std::string_view name) const {
    // A profile that was found also proves that the path is not empty, so forWriting() below does
    // not return null.
    if (!profile(name)) return false;
    const auto file = forWriting(path_);
    file->remove(profileGroup(name));
    file->sync();
    return true;
}

std::vector<std::string> SettingsFile::storedSecrets(std::string_view profile) const {
    std::vector<std::string> kinds;
    const auto file = forReading(path_);
    if (!file) return kinds;
    enter(*file, profile);
    const QStringList names = file->value(storedSecretsKey).toStringList();
    // Walking the table instead of the stored list gives the kinds in table order and drops those
    // no setting has. An empty profile name reads the list of the general settings.
    for (const Setting& setting : settingsTable()) {
        if (setting.description.secret() && names.contains(text(setting.description.secretKind))) {
            kinds.emplace_back(setting.description.secretKind);
        }
    }
    return kinds;
}

void SettingsFile::markSecretStored(std::string_view profile, const Setting& secret,
                                    bool stored) const {
    const auto file = forWriting(path_);
    if (!file) return;
    enter(*file, profile);
    const QString kind = text(secret.description.secretKind);
    QStringList names = file->value(storedSecretsKey).toStringList();
    // Removing the kind before adding it keeps it in the list once, however often it is marked as
    // stored.
    names.removeAll(kind);
    if (stored) names.append(kind);
    names.sort();
    if (names.isEmpty()) {
        // An empty list is not kept: the key goes with its last kind.
        file->remove(storedSecretsKey);
    } else {
        file->setValue(storedSecretsKey, names);
    }
    file->sync();
}

QVariantMap SettingsFile::explorerValues() const {
    QVariantMap values;
    const auto file = forReading(path_);
    if (!file) return values;
    file->beginGroup(explorerGroup);
    for (const QString& key : file->childKeys()) values.insert(key, file->value(key));
    file->endGroup();
    return values;
}

// This merges rather than replaces: an invalid QVariant deletes its key, and keys absent from the
// map keep their values.
void SettingsFile::updateExplorerValues(const QVariantMap& values) const {
    const auto file = forWriting(path_);
    if (!file) return;
    file->beginGroup(explorerGroup);
    for (auto each = values.begin(); each != values.end(); ++each) {
        if (each.value().isValid()) {
            file->setValue(each.key(), each.value());
        } else {
            file->remove(each.key());
        }
    }
    file->endGroup();
    file->sync();
}

}  // namespace shell
