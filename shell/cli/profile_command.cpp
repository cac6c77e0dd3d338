/*
 * Adds, lists, shows and removes named groups of settings, kept in the settings file with their
 * secrets in the system keyring. runProfile turns the parsed words into a ProfileRequest, opens
 * the settings file and hands over to one function for each action. Where both stores are
 * involved, the keyring is changed before the file, so a keyring failure ends the action while the
 * profile in the file is still as it was. The functions return the exit code and write to the
 * streams they are given; a KeyringError is reported in one place, in runProfile.
 */
#include "shell/cli/profile_command.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/keyring.h"
#include "shell/app/keyring_secrets.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/cli/usage_text.h"
#include "soap/url_password.h"

namespace shell {

namespace {

// The exit codes: badUsage is for a command line that was refused, failed for a valid one that
// could not be carried out.
constexpr int done = 0;
constexpr int failed = 1;
constexpr int badUsage = 2;

// Used both to check the first word and as the operand words of the command's row, so a new action
// has to be added here and handled in runProfile.
const std::vector<std::string> actions{"add", "list", "show", "remove"};

// One checked command line. For list the name stays empty, and values and production can be filled
// only for add.
struct ProfileRequest {
    std::string action;  // add, list, show, remove
    std::string name;
    SettingsValues values;
    // No value means neither option was given, and add then leaves an existing profile's mark as
    // it is.
    std::optional<bool> production;
};

// Throws CommandLineError for anything that does not fit the action, before the settings file or
// the keyring is touched.
ProfileRequest profileRequestOf(const ParsedArguments& parsed) {
    ProfileRequest request;
    const std::vector<std::string>& words = parsed.operands;
    if (words.empty()) throw CommandLineError("missing profile command");
    request.action = words[0];
    if (std::find(actions.begin(), actions.end(), request.action) == actions.end()) {
        throw CommandLineError("unknown profile command " + request.action);
    }
    // The row accepts the options for every action, since the parser does not tell the actions
    // apart; the limit to add is kept here.
    if (request.action != "add" && (!parsed.given().empty() || !parsed.settings.byName.empty())) {
        throw CommandLineError("profile " + request.action + " takes no options");
    }
    if (request.action == "list") {
        // "list NAME" has two words and so is within the row's limit of two; it has to be refused
        // here.
        if (words.size() > 1) throw CommandLineError("unexpected argument " + words[1]);
        return request;
    }
    if (words.size() < 2) throw CommandLineError("missing profile name");
    request.name = words[1];
    if (const auto problem = profileNameProblem(request.name)) throw CommandLineError(*problem);
    request.values = parsed.settings;
    // The later of the two wins.
    for (const auto& [row, value] : parsed.given()) {
        // The row has just two options of its own, so one that is not --production is
        // --no-production. Given "--production --no-production", the loop sets true, then false,
        // and false stays.
        request.production = row->name == "--production";
    }
    return request;
}

// Joins with commas and no spaces; none is the text for an empty list, "-" in the table and "none"
// in show.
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
        // A name whose profile cannot be had from the file is left out of the table.
        if (!profile) continue;
        // The values in effect for the profile, as the file alone gives them: no secret is read.
        const SettingsValues texts = resolvedTexts({{}, {}, file}, name, nullptr);
        rows.push_back({name, soap::displayedUrl(texts.find("EndpointURL").value_or("")),
                        texts.find("SecurityUserName").value_or(""),
                        joined(profile->storedSecrets, "-"), profile->production ? "yes" : "no"});
    }
    // The first row is the heading, so a single row means no profile was found.
    if (rows.size() == 1) {
        writeText(out, std::string("No profiles. 'dataquery-client profile add NAME' adds one.\n"));
        return done;
    }
    // Each column is as wide as its longest cell, heading included, counted in bytes.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the column's width plus two spaces: in a column 7 wide, a name of 2 bytes
            // gets 7 spaces. The subtraction cannot wrap, since no cell is longer than its
            // column's width, and the last column is not padded.
            if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        writeText(out, line + "\n");
    }
    return done;
}

int show(const Profile& profile, std::FILE* out) {
    std::string text = "Profile: " + profile.name + "\n";
    text += std::string("Production: ") + (profile.production ? "yes" : "no") + "\n";
    // Goes by the settings table, so the lines come in its order and a setting the profile does
    // not set is skipped.
    for (const Setting& setting : settingsTable()) {
        if (auto value = profile.values.find(setting.description.name)) {
            text +=
                std::string(setting.description.name) + " = " + soap::displayedUrl(*value) + "\n";
        }
    }
    // Lists which secrets are stored, not their values.
    text += "Secrets in the system keyring: " + joined(profile.storedSecrets, "none") + "\n";
    text += "Any other setting: the file's general one.\n";
    writeText(out, text);
    return done;
}

// Keeps each secret given to `add` in the keyring; nothing is written when one cannot be.
void storeSecrets(const SettingsFile& file, const std::string& profile, SettingsValues& values,
                  SecretStore& keyring) {
    // Works on the caller's values: each secret kept is also taken out of them, so what add writes
    // to the file afterwards no longer contains it.
    const KeyringSecrets kept(file, keyring);
    for (const Setting& setting : settingsTable()) {
        if (!setting.description.secret()) continue;
        const auto secret = values.byName.find(setting.description.name);
        if (secret == values.byName.end()) continue;
        // Kept first and erased second; an error thrown here leaves add before it reaches
        // writeProfile.
        kept.keep(profile, setting, secret->second);
        values.byName.erase(secret);
    }
}

void urlPasswordNote(const Setting& setting, const std::string& profile, std::FILE* out) {
    writeText(out, "The password inside the URL of " + std::string(setting.description.option) +
                       " is not kept: the settings file holds no password. Give it with "
                       "--http-password-file or --proxy-password-file, or keep it with "
                       "'dataquery-client secret set http-password --profile " +
                       profile + "' (or proxy-password).\n");
}

// Creates the profile or changes an existing one. Only what was given is replaced: adding just an
// endpoint to a profile that has a user keeps the user.
int add(const ProfileRequest& request, const SettingsFile& file, SecretStore& keyring,
        std::FILE* out) {
    const std::optional<Profile> existing = file.profile(request.name);
    Profile profile = existing.value_or(Profile{request.name});
    const bool existed = existing.has_value();
    for (const auto& [name, value] : request.values.byName) profile.values.byName[name] = value;
    if (request.production) profile.production = *request.production;
    // Has to come before writeProfile, because it removes the secrets from the values that are
    // about to be written.
    storeSecrets(file, profile.name, profile.values, keyring);
    file.writeProfile(profile);
    writeText(out, (existed ? "Changed the profile " : "Added the profile ") + profile.name +
                       (profile.production ? " (production)" : "") + ".\n");
    // The file keeps a URL without its password: say so rather than drop it without a word.
    for (const Setting& setting : settingsTable()) {
        // Looks at the values of this command line, not of the merged profile, so the note appears
        // only for a URL given just now whose stored text differs from what was typed.
        const auto value = request.values.find(setting.description.name);
        if (value && storedText(setting, *value) != *value)
            urlPasswordNote(setting, profile.name, out);
    }
    return done;
}

int remove(const Profile& profile, const SettingsFile& file, SecretStore& keyring, std::FILE* out) {
    // Its secrets go first: a keyring that cannot be reached leaves the profile as it was.
    KeyringSecrets(file, keyring).forgetEntries(profile.name);
    file.removeProfile(profile.name);
    writeText(out, "Removed the profile " + profile.name + ".\n");
    return done;
}

// Checks the command line, then carries out the action. A bad command line gives 2; an unknown
// profile or a keyring error gives 1.
int runProfile(const ParsedArguments& parsed, const CommandContext& context) {
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    ProfileRequest request;
    try {
        request = profileRequestOf(parsed);
    } catch (const CommandLineError& error) {
        writeText(err, badUsageText(*findCommand("profile"), error.what()));
        return badUsage;
    }
    const QString settingsFile = context.settingsPath();
    SecretStore& keyring = context.secretStore();
    const SettingsFile file(settingsFile);
    try {
        // list and add come before the lookup because they do not need an existing profile; show
        // and remove do.
        if (request.action == "list") return list(file, out);
        if (request.action == "add") return add(request, file, keyring, out);
        const std::optional<Profile> profile = file.profile(request.name);
        if (!profile) {
            writeText(err, "dataquery-client profile: there is no profile \"" + request.name +
                               "\" in " + settingsFile.toStdString() +
                               "; 'dataquery-client profile list' lists them.\n");
            return failed;
        }
        if (request.action == "show") return show(*profile, out);
        // Only remove is left here, as profileRequestOf lets no other word through.
        return remove(*profile, file, keyring, out);
    } catch (const KeyringError& error) {
        writeText(err, std::string("dataquery-client profile: ") + error.what() +
                           ". Nothing was changed.\n");
        return failed;
    }
}

}  // namespace

CommandRow profileRow() {
    CommandRow row;
    row.name = "profile";
    row.usage = {"profile add NAME [SETTING OPTIONS] [--production]", "profile list",
                 "profile show NAME", "profile remove NAME"};
    row.summary = "keep named settings for each deployment of the service";
    row.description =
        "A profile is a named set of settings for one deployment of the service,\n"
        "kept in the settings file; --profile NAME or DATAQUERY_PROFILE chooses it.\n"
        "An option or a variable still wins over the profile, and the profile over\n"
        "the file's general settings. A secret given to add (--password-file and\n"
        "the like) goes to the system keyring, never to the file.\n"
        "\n"
        "  add NAME              adds the profile, or changes the settings given of\n"
        "                        an existing one\n"
        "  list                  the profiles: endpoint, user, which secrets the\n"
        "                        keyring holds (never their values), production\n"
        "  show NAME             the settings the profile sets\n"
        "  remove NAME           removes the profile and its secrets in the keyring\n";
    row.operandWords = actions;
    // The action and the name.
    row.mostOperands = 2;
    row.options = {
        {"--production", "", OptionValue::none,
         "calls to it matter: the windows show a band and the\n"
         "explorer asks before its first call (add)"},
        {"--no-production", "", OptionValue::none, "no longer a production profile (add)"},
    };
    // Lets add take the setting options; profileRequestOf refuses them for the other actions.
    row.settings = SettingsOptions::allButProfile;
    row.notes =
        "The setting options are those of add. Exit status: 0 done, 1 an unknown profile or\n"
        "a keyring that cannot be reached, 2 a bad name or option (nothing changed).\n";
    row.run = runProfile;
    return row;
}

// Runs the command through its row in the command table, with a settings file and keyring chosen
// by the caller. The keyring is passed on as a pointer and must live until the call returns.
int runProfileCommand(const QStringList& arguments, const QString& settingsFile,
                      SecretStore& keyring, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("profile"), arguments,
                      {stdin, out, err, settingsFile, &keyring});
}

}  // namespace shell
