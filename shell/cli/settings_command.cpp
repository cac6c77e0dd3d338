// `dataquery-client settings [SETTING OPTIONS] [-- COMMAND LINE]`: the settings a call would
// use once every source is resolved, each with where it comes from. Scripts ask it which
// endpoint a command line calls before they start anything (run.sh starts the local mock only
// for the default endpoint). No secret is read from the keyring or shown.
#include <string>

#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/command_table.h"
#include "shell/cli/console_output.h"
#include "shell/cli/usage_text.h"
#include "soap/url_password.h"

namespace shell {

namespace {

// Scripts see these three values as the exit status, and the row's notes below spell them out, so
// both must change together.
constexpr int done = 0;
constexpr int failed = 1;
constexpr int badUsage = 2;

// The name a line starts with: the option's without its dashes, a secret's kind.
std::string shownName(const Setting& setting) {
    // A secret is listed by its kind; other settings drop the two leading dashes, so "--endpoint"
    // becomes "endpoint". The option text must hold at least two characters, as substr throws when
    // it starts past the end.
    if (setting.description.secret()) return std::string(setting.description.secretKind);
    return std::string(setting.description.option.substr(2));
}

// Origins and values are resolved from the same sources and profile, then joined by setting name,
// so the table alone decides which lines appear and in what order. Each line has three fields
// separated by tabs, which is what a script splits on.
std::string listing(const SettingsSources& sources, const std::string& profile) {
    const SettingsValues origins = settingOrigins(sources, profile);
    const SettingsValues values = resolvedTexts(sources, profile, nullptr);
    std::string text;
    if (!profile.empty()) {
        // The profile line exists only when a profile was chosen, and a choice that is not on the
        // command line is reported as coming from the environment.
        const bool onCommandLine = sources.commandLine.find(profileChoice).has_value();
        text.append("profile\t").append(profile).append("\t");
        text.append(onCommandLine ? "option" : "environment").append("\n");
    }
    for (const Setting& setting : settingsTable()) {
        const std::string_view name = setting.description.name;
        const std::string origin = origins.find(name).value_or("built-in");
        std::string value;
        if (setting.description.secret()) {
            // A secret's text is made from its origin alone and the resolved value is not looked
            // at, so the secret itself cannot reach the output.
            value = origin == "built-in" ? "(none)" : "(set)";
        } else {
            value = soap::displayedUrl(values.find(name).value_or(""));
        }
        text.append(shownName(setting)).append("\t").append(value).append("\t");
        text.append(origin).append("\n");
    }
    return text;
}

// The settings options of the command line after "--", over the command's own.
SettingsValues settingsOfCommandLine(const ParsedArguments& parsed) {
    // The command's own options are the starting point; without a command line after "--" they are
    // the whole answer.
    SettingsValues settings = parsed.settings;
    if (parsed.operands.empty()) return settings;
    QStringList line;
    for (const std::string& word : parsed.operands) line << QString::fromStdString(word);
    const CommandRow* command = commandNamedBy(line);
    if (command == nullptr) throw CommandLineError("unknown command " + parsed.operands.front());
    // Tested before the check on settings options, so that naming this command gets a message of
    // its own.
    if (command->name == "settings") throw CommandLineError("the command line names settings");
    if (command->settings != SettingsOptions::all) {
        throw CommandLineError("dataquery-client " + command->name + " calls no service");
    }
    // The program's own row has an empty name and no word to drop. For a named command the first
    // word is its name, so "call --user x" is parsed as "--user x".
    const ParsedArguments inner =
        parseArguments(*command, command->name.empty() ? line : line.mid(1));
    if (inner.help || inner.has("--version")) {
        throw CommandLineError("the command line asks for the help or the version only");
    }
    // The inner command line wins for a setting given in both places: "--user a" before "--" and
    // "--user b" after it give b, while a setting given only before it stays.
    for (const auto& [name, value] : inner.settings.byName) settings.byName[name] = value;
    return settings;
}

// The two try blocks keep the exit codes apart: a command line that cannot be parsed ends with 2
// and the usage hint, and a settings error while choosing the profile or resolving ends with 1.
int runSettings(const ParsedArguments& parsed, const CommandContext& context) {
    SettingsValues commandLine;
    try {
        commandLine = settingsOfCommandLine(parsed);
    } catch (const CommandLineError& error) {
        writeText(context.err, badUsageText(*findCommand("settings"), error.what()));
        return badUsage;
    }
    SettingsSources sources{std::move(commandLine), environmentSettings(),
                            SettingsFile(context.settingsPath())};
    try {
        // The whole listing is built before writeText is entered, so a SettingsError leaves
        // standard output empty instead of half a table.
        writeText(context.out, listing(sources, chosenProfile(sources)));
        return done;
    } catch (const SettingsError& error) {
        writeText(context.err, std::string("dataquery-client settings: ") + error.what() + "\n");
        return failed;
    }
}

}  // namespace

// The name set here is also looked up by runSettings, which dereferences the row it finds, and
// compared in settingsOfCommandLine; renaming the command means changing all three.
CommandRow settingsRow() {
    CommandRow row;
    row.name = "settings";
    row.usage = {"settings [SETTING OPTIONS] [-- COMMAND LINE]"};
    row.summary = "show the settings a call would use and where each comes from";
    row.description =
        "Shows every setting a call would use once the options, the environment, the\n"
        "chosen profile and the settings file are read, a line each: its name, its value\n"
        "and where it comes from (option, environment, profile NAME, settings file,\n"
        "keyring or built-in), separated by tabs. A secret shows only (set) or (none),\n"
        "and the keyring is not opened: its secrets count as set when the settings file\n"
        "says it keeps them. A password inside a URL shows as ***.\n"
        "After --, a command line of a command that calls the service: the settings it\n"
        "would use, its other options checked but nothing called.\n";
    // The conversion gives the largest size_t, so there is no practical limit: each word after
    // "--" arrives as an operand.
    row.mostOperands = static_cast<std::size_t>(-1);
    row.notes = "Exit status: 0 done, 1 an unknown profile, 2 a bad option or command line.\n";
    row.run = runSettings;
    return row;
}

}  // namespace shell
