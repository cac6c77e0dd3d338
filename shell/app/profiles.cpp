/*
 * Reads and writes the named profiles of an INI settings file and the list of secret kinds whose
 * values the keyring holds. Each function opens its own QSettings on the path it is given, so no
 * state is kept here between calls, and those that write end with sync(). Secret values stay out
 * of the file: writeProfile skips them, readProfile ignores them, and only the kinds' names go
 * under StoredSecrets, which markSecretStored maintains and writeProfile carries over.
 */
#include "shell/app/profiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace shell {

namespace {

// The order here is the order in which secretKindNames and storedSecrets give the kinds. The names
// also go into the settings file and the keyring keys, so renaming one loses track of what is
// already stored.
constexpr SecretKind kinds[] = {
    {"password", "SecurityPassword"},
    {"http-password", "HttpPassword"},
    {"proxy-password", "ProxyPassword"},
    {"client-key-password", "ClientKeyPassword"},
};

const QString groupPrefix = QStringLiteral("Profile.");
const QString productionKey = QStringLiteral("Production");
const QString storedSecretsKey = QStringLiteral("StoredSecrets");
// Counted in bytes, which equal characters for a name that passes the check. The message in
// profileNameProblem spells the number out, so both change together.
constexpr std::size_t longestName = 64;

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QString groupOf(std::string_view profile) {
    return groupPrefix + text(profile);
}

// Opens the file at the profile's group, or at its general settings for none.
void enter(QSettings& file, std::string_view profile) {
    if (!profile.empty()) file.beginGroup(groupOf(profile));
}

QSettings openForWriting(const QString& settingsFile) {
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    return {settingsFile, QSettings::IniFormat};
}

}  // namespace

std::span<const SecretKind> secretKinds() {
    return kinds;
}

const SecretKind* findSecretKind(std::string_view name) {
    for (const SecretKind& kind : kinds) {
        if (kind.name == name) return &kind;
    }
    return nullptr;
}

std::string secretKindNames() {
    std::string names;
    for (const SecretKind& kind : kinds) {
        if (!names.empty()) names += ", ";
        names += kind.name;
    }
    return names;
}

std::optional<std::string> profileNameProblem(std::string_view name) {
    if (name.empty()) return "A profile's name cannot be empty";
    if (name.size() > longestName) return "A profile's name has at most 64 characters";
    // The ranges are spelled out so that no locale can widen them. A '/' would be taken by
    // QSettings as a nested group, and a blank would blur the parts of keyringKey.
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

std::vector<std::string> profileNames(const QString& settingsFile) {
    std::vector<std::string> names;
    if (!QFileInfo::exists(settingsFile)) return names;
    const QSettings file(settingsFile, QSettings::IniFormat);
    for (const QString& group : file.childGroups()) {
        if (!group.startsWith(groupPrefix)) continue;
        const std::string name = group.mid(groupPrefix.size()).toStdString();
        // A group such as [Profile.], or one with a blank in its name, is passed over, so each
        // name listed is one that readProfile accepts.
        if (!profileNameProblem(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Profile> readProfile(const QString& settingsFile, std::string_view name) {
    if (profileNameProblem(name) || !QFileInfo::exists(settingsFile)) return std::nullopt;
    QSettings file(settingsFile, QSettings::IniFormat);
    if (!file.childGroups().contains(groupOf(name))) return std::nullopt;
    Profile profile;
    profile.name = std::string(name);
    enter(file, name);
    profile.production = file.value(productionKey).toBool();
    for (const Setting& setting : settingsTable()) {
        const QString key = text(setting.description.name);
        if (setting.description.secret() || !file.contains(key)) continue;
        profile.values.byName.emplace(setting.description.name,
                                      file.value(key).toString().toStdString());
    }
    file.endGroup();
    profile.storedSecrets = storedSecrets(settingsFile, name);
    return profile;
}

void writeProfile(const QString& settingsFile, const Profile& profile) {
    QSettings file = openForWriting(settingsFile);
    // The group is written anew but for which secrets the keyring holds.
    const QVariant stored = file.value(groupOf(profile.name) + QLatin1Char('/') + storedSecretsKey);
    // Comes after the read of the stored list, which this would delete. Removing the whole group
    // also drops settings the profile no longer sets.
    file.remove(groupOf(profile.name));
    enter(file, profile.name);
    // Written even when false: a group exists in QSettings only through its keys, so this one
    // keeps a profile without settings findable by readProfile.
    file.setValue(productionKey, profile.production);
    for (const auto& [name, value] : profile.values.byName) {
        const Setting* setting = findSetting(name);
        if (setting == nullptr || setting->description.secret()) continue;
        file.setValue(text(name), QString::fromStdString(storedText(*setting, value)));
    }
    if (stored.isValid()) file.setValue(storedSecretsKey, stored);
    file.endGroup();
    file.sync();
}

bool removeProfile(const QString& settingsFile, std::string_view name) {
    if (!readProfile(settingsFile, name)) return false;
    QSettings file = openForWriting(settingsFile);
    file.remove(groupOf(name));
    file.sync();
    return true;
}

// Profile "test" with http-password gives "profile test http-password"; with no profile it is just
// "http-password".
std::string keyringKey(std::string_view profile, const SecretKind& kind) {
    // One entry per profile and kind; the general settings' have no profile part.
    return profile.empty() ? std::string(kind.name)
                           : "profile " + std::string(profile) + " " + std::string(kind.name);
}

std::vector<std::string> storedSecrets(const QString& settingsFile, std::string_view profile) {
    std::vector<std::string> kindsStored;
    if (!QFileInfo::exists(settingsFile)) return kindsStored;
    QSettings file(settingsFile, QSettings::IniFormat);
    enter(file, profile);
    const QStringList names = file.value(storedSecretsKey).toStringList();
    // Walking the table rather than the stored list gives table order, each kind once, and drops
    // names the table does not have.
    for (const SecretKind& kind : kinds) {
        if (names.contains(text(kind.name))) kindsStored.emplace_back(kind.name);
    }
    return kindsStored;
}

void markSecretStored(const QString& settingsFile, std::string_view profile, const SecretKind& kind,
                      bool stored) {
    QSettings file = openForWriting(settingsFile);
    enter(file, profile);
    QStringList names = file.value(storedSecretsKey).toStringList();
    // Removing before appending keeps a kind from being listed twice when it is marked again. With
    // "password" listed, marking http-password leaves "http-password", "password" after the sort.
    names.removeAll(text(kind.name));
    if (stored) names.append(text(kind.name));
    names.sort();
    if (names.isEmpty()) {
        file.remove(storedSecretsKey);
    } else {
        file.setValue(storedSecretsKey, names);
    }
    file.sync();
}

}  // namespace shell
