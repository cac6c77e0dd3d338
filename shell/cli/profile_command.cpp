#include "shell/cli/profile_command.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/command_line.h"
#include "shell/app/keyring_secrets.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/console_output.h"
#include "soap/url_password.h"

namespace shell {

namespace {

constexpr int done = 0;
constexpr int failed = 1;
constexpr int badUsage = 2;

struct ProfileRequest {
    QString action;  // add, list, show, remove
    std::string name;
    SettingsValues values;
    std::optional<bool> production;
    bool help = false;
};

ProfileRequest parse(const QStringList& arguments) {
    ProfileRequest request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        ArgumentOption option(arguments, i);
        const QString& word = option.name();
        if (word == QStringLiteral("--help") || word == QStringLiteral("-h")) {
            request.help = option.flag();
        } else if (word.startsWith(QLatin1Char('-'))) {
            if (request.action != QStringLiteral("add")) {
                throw CommandLineError("unknown argument " + word.toStdString());
            }
            if (word == QStringLiteral("--production")) {
                request.production = option.flag();
            } else if (word == QStringLiteral("--no-production")) {
                request.production = !option.flag();
            } else if (word.toStdString() == profileOption ||
                       !takeSettingsOption(option, request.values)) {
                throw CommandLineError("unknown argument " + word.toStdString());
            }
        } else if (request.action.isEmpty()) {
            static const QStringList actions{QStringLiteral("add"), QStringLiteral("list"),
                                             QStringLiteral("show"), QStringLiteral("remove")};
            if (!actions.contains(word)) {
                throw CommandLineError("unknown profile command " + word.toStdString());
            }
            request.action = word;
        } else if (request.name.empty() && request.action != QStringLiteral("list")) {
            request.name = word.toStdString();
            if (const auto problem = profileNameProblem(request.name)) {
                throw CommandLineError(*problem);
            }
        } else {
            throw CommandLineError("unexpected argument " + word.toStdString());
        }
    }
    if (request.help) return request;
    if (request.action.isEmpty()) throw CommandLineError("missing profile command");
    if (request.action != QStringLiteral("list") && request.name.empty()) {
        throw CommandLineError("missing profile name");
    }
    return request;
}

std::string joined(const std::vector<std::string>& items, const char* none) {
    if (items.empty()) return none;
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

int list(const SettingsFile& file, std::FILE* out) {
    std::vector<std::vector<std::string>> rows{
        {"PROFILE", "ENDPOINT", "USER", "SECRETS IN KEYRING", "PRODUCTION"}};
    for (const std::string& name : file.profileNames()) {
        const std::optional<Profile> profile = file.profile(name);
        if (!profile) continue;
        // The values in effect for the profile, as the file alone gives them: no secret is read.
        const SettingsValues texts = resolvedTexts({{}, {}, file}, name, nullptr);
        rows.push_back({name, soap::displayedUrl(texts.find("EndpointURL").value_or("")),
                        texts.find("SecurityUserName").value_or(""),
                        joined(profile->storedSecrets, "-"), profile->production ? "yes" : "no"});
    }
    if (rows.size() == 1) {
        writeText(out, std::string("No profiles. 'dataquery-client profile add NAME' adds one.\n"));
        return done;
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        writeText(out, line + "\n");
    }
    return done;
}

int show(const Profile& profile, std::FILE* out) {
    std::string text = "Profile: " + profile.name + "\n";
    text += std::string("Production: ") + (profile.production ? "yes" : "no") + "\n";
    for (const Setting& setting : settingsTable()) {
        if (auto value = profile.values.find(setting.description.name)) {
            text +=
                std::string(setting.description.name) + " = " + soap::displayedUrl(*value) + "\n";
        }
    }
    text += "Secrets in the system keyring: " + joined(profile.storedSecrets, "none") + "\n";
    text += "Any other setting: the file's general one.\n";
    writeText(out, text);
    return done;
}

// Keeps each secret given to `add` in the keyring; nothing is written when one cannot be.
void storeSecrets(const SettingsFile& file, const std::string& profile, SettingsValues& values,
                  SecretStore& keyring) {
    const KeyringSecrets kept(file, keyring);
    for (const Setting& setting : settingsTable()) {
        if (!setting.description.secret()) continue;
        const auto secret = values.byName.find(setting.description.name);
        if (secret == values.byName.end()) continue;
        kept.keep(profile, setting, secret->second);
        values.byName.erase(secret);
    }
}

int add(const ProfileRequest& request, const SettingsFile& file, SecretStore& keyring,
        std::FILE* out) {
    const std::optional<Profile> existing = file.profile(request.name);
    Profile profile = existing.value_or(Profile{request.name});
    const bool existed = existing.has_value();
    for (const auto& [name, value] : request.values.byName) profile.values.byName[name] = value;
    if (request.production) profile.production = *request.production;
    storeSecrets(file, profile.name, profile.values, keyring);
    file.writeProfile(profile);
    writeText(out, (existed ? "Changed the profile " : "Added the profile ") + profile.name +
                       (profile.production ? " (production)" : "") + ".\n");
    return done;
}

int remove(const Profile& profile, const SettingsFile& file, SecretStore& keyring, std::FILE* out) {
    // Its secrets go first: a keyring that cannot be reached leaves the profile as it was.
    KeyringSecrets(file, keyring).forgetEntries(profile.name);
    file.removeProfile(profile.name);
    writeText(out, "Removed the profile " + profile.name + ".\n");
    return done;
}

}  // namespace

bool isProfileCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("profile");
}

int runProfileCommand(const QStringList& arguments, const QString& settingsFile,
                      SecretStore& keyring, std::FILE* out, std::FILE* err) {
    ProfileRequest request;
    try {
        request = parse(arguments);
    } catch (const CommandLineError& error) {
        writeText(err, QStringLiteral("dataquery-client profile: %1\n\n")
                               .arg(QString::fromUtf8(error.what())) +
                           profileUsageText());
        return badUsage;
    }
    if (request.help) {
        writeText(out, profileUsageText());
        return done;
    }
    const SettingsFile file(settingsFile);
    try {
        if (request.action == QStringLiteral("list")) return list(file, out);
        if (request.action == QStringLiteral("add")) return add(request, file, keyring, out);
        const std::optional<Profile> profile = file.profile(request.name);
        if (!profile) {
            writeText(err, "dataquery-client profile: there is no profile \"" + request.name +
                               "\" in " + settingsFile.toStdString() +
                               "; 'dataquery-client profile list' lists them.\n");
            return failed;
        }
        if (request.action == QStringLiteral("show")) return show(*profile, out);
        return remove(*profile, file, keyring, out);
    } catch (const KeyringError& error) {
        writeText(err, std::string("dataquery-client profile: ") + error.what() +
                           ". Nothing was changed.\n");
        return failed;
    }
}

QString profileUsageText() {
    return QStringLiteral(
               "Usage: dataquery-client profile add NAME [SETTING OPTIONS] [--production]\n"
               "       dataquery-client profile list\n"
               "       dataquery-client profile show NAME\n"
               "       dataquery-client profile remove NAME\n"
               "\n"
               "A profile is a named set of settings for one deployment of the service,\n"
               "kept in the settings file; --profile NAME or DATAQUERY_PROFILE chooses it.\n"
               "An option or a variable still wins over the profile, and the profile over\n"
               "the file's general settings. A secret given to add (--password-file and\n"
               "the like) goes to the system keyring, never to the file. The setting\n"
               "options are those 'dataquery-client --help' lists.\n"
               "\n"
               "  add NAME              adds the profile, or changes the settings given of\n"
               "                        an existing one\n"
               "  list                  the profiles: endpoint, user, which secrets the\n"
               "                        keyring holds (never their values), production\n"
               "  show NAME             the settings the profile sets\n"
               "  remove NAME           removes the profile and its secrets in the keyring\n") +
           optionHelpLine("--production", "",
                          "calls to it matter: the windows show a band and the\n"
                          "explorer asks before its first call (add)") +
           optionHelpLine("--no-production", "", "no longer a production profile (add)") +
           optionHelpLine("--help", "", "show this text") +
           QStringLiteral(
               "\nExit status: 0 done, 1 an unknown profile or a keyring that cannot "
               "be reached,\n2 a bad name or option (nothing changed).\n");
}

}  // namespace shell
