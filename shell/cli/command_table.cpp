/*
 * Builds the table of commands and looks rows up by name or by the first word of a command line.
 * optionsOf joins a row's own options with the settings options it takes and --help, after
 * settingsOptionRow has given each setting the shape of an ordinary option. The table is built on
 * first use and then kept unchanged, so pointers to its rows stay valid while the program runs.
 */
#include "shell/cli/command_table.h"

#include "shell/app/keyring.h"
#include "shell/app/report_file.h"
#include "shell/app/settings.h"
#include "shell/app/settings_file.h"

namespace shell {

namespace {

// A settings option as the help and the completion see it.
OptionRow settingsOptionRow(const SettingDescription& setting) {
    OptionRow row{std::string(setting.option), std::string(setting.placeholder)};
    switch (setting.kind) {
        case SettingKind::flag:
            row.value = OptionValue::none;
            break;
        // A secret's option is treated as one that names a file.
        case SettingKind::secret:
        case SettingKind::file:
            row.value = OptionValue::file;
            break;
        case SettingKind::number:
            row.value = OptionValue::count;
            break;
        case SettingKind::choice:
            // The placeholder lists the values: "text|digest".
            row.value = OptionValue::choice;
            // Cuts the placeholder at each bar. For "text|digest" the first round finds the bar at
            // 4 and takes "text"; the second starts at 5, finds none, uses the size 11 and takes
            // "digest"; from is then 12 and the loop ends.
            for (std::size_t from = 0; from <= setting.placeholder.size();) {
                const std::size_t bar =
                    std::min(setting.placeholder.find('|', from), setting.placeholder.size());
                row.choices.emplace_back(setting.placeholder.substr(from, bar - from));
                from = bar + 1;
            }
            break;
        default:
            row.value = OptionValue::text;
            break;
    }
    row.help = std::string(setting.help) + " (env " + std::string(setting.environment) + ")";
    return row;
}

}  // namespace

QString CommandContext::settingsPath() const {
    return settingsFile.isEmpty() ? SettingsFile::defaultPath() : settingsFile;
}

// A keyring given in the context wins. The system's is opened once and cached in a mutable member,
// so later calls on this context get the same store.
SecretStore& CommandContext::secretStore() const {
    if (keyring != nullptr) return *keyring;
    // The member hides the function of the same name, hence the qualified call.
    if (!systemKeyring) systemKeyring = shell::systemKeyring();
    return *systemKeyring;
}

// programRow() has to stay first, because programCommand() takes the front row. The order is also
// that of the names in commandNames().
const std::vector<CommandRow>& commandTable() {
    static const std::vector<CommandRow> table{
        programRow(), callRow(),  exploreRow(), runRow(),    loadRow(),
        diffRow(),    cloneRow(), profileRow(), secretRow(), settingsRow()};
    return table;
}

const CommandRow& programCommand() {
    return commandTable().front();
}

// An empty name finds nothing, not the program's own row.
const CommandRow* findCommand(const std::string& name) {
    for (const CommandRow& command : commandTable()) {
        if (!command.name.empty() && command.name == name) return &command;
    }
    return nullptr;
}

// Only the first word counts: "--check diff" is a line of the program itself, not of diff.
const CommandRow* commandNamedBy(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments.front().startsWith(QLatin1Char('-'))) {
        return &programCommand();
    }
    return findCommand(arguments.front().toStdString());
}

std::string commandNames() {
    std::string names;
    for (const CommandRow& command : commandTable()) {
        if (command.name.empty()) continue;
        names += (names.empty() ? "" : ", ") + command.name;
    }
    return names;
}

std::vector<OptionRow> optionsOf(const CommandRow& command) {
    std::vector<OptionRow> options = command.options;
    // The two tests overlap for one value: all gets the profile option and the settings,
    // profileOnly just the first, allButProfile just the second, and none neither.
    if (command.settings != SettingsOptions::none &&
        command.settings != SettingsOptions::allButProfile) {
        options.push_back({std::string(profileOption), "NAME", OptionValue::text,
                           "the settings of this profile, over the file's general\nones (env " +
                               std::string(profileVariable) + ")"});
    }
    if (command.settings == SettingsOptions::all ||
        command.settings == SettingsOptions::allButProfile) {
        for (const Setting& setting : settingsTable()) {
            options.push_back(settingsOptionRow(setting.description));
        }
    }
    options.push_back({"--help", "", OptionValue::none, "show this text"});
    return options;
}

OptionRow jsonReportOption(const std::string& what, const std::string& instead) {
    OptionRow row{"--json", "FILE", OptionValue::file,
                  "also write " + what +
                      " as one JSON document to FILE;\n-: standard output, "
                      "instead of " +
                      instead +
                      ". Without FILE: standard\noutput (this spelling "
                      "goes in a later release)"};
    // A bare --json is thus read as if the path for standard output had been given.
    row.omittedValue = std::string(ReportFile::standardOutputPath);
    return row;
}

std::string commandTitle(const CommandRow& command) {
    return command.name.empty() ? std::string("dataquery-client")
                                : "dataquery-client " + command.name;
}

}  // namespace shell
