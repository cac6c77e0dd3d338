// The program's commands, one row each: its name, usage and description, its typed options,
// whether it takes the settings options, and the function that runs it. The one parser
// (argument_parser.h), the help and usage texts (usage_text.h), the unknown-command message,
// the dispatch (console_modes.h), the shell's completion and the manual's sections are all
// made from these rows, as the settings options are made from the settings table: an option
// added to a row reaches all of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace shell {

class ParsedArguments;
class SecretStore;
struct CallArgument;

// What an option's value is, which says how it is checked and how the shell completes it.
enum class OptionValue {
    none,    // a flag
    text,    // any text
    file,    // a file's name; "-" is standard output where the help says so
    count,   // a whole number within the row's bounds
    choice,  // one of the row's choices
    pair,    // two words: "--compare LEFT RIGHT"
};

struct OptionRow {
    std::string name;           // "--max-rows"
    std::string placeholder{};  // "N"; empty for a flag
    OptionValue value = OptionValue::none;
    std::string help{};
    // A count's bounds; refused outside them, with the bounds named when they are not the
    // whole range of counts.
    std::int64_t least = 0;
    std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::vector<std::string> choices{};
    // The call's argument the option sets, for call's options (which operations take it).
    const CallArgument* argument = nullptr;
    // The value may be left out (the option is followed by another option or nothing):
    // then it is `omittedValue`. Kept for one release where an option gained its value.
    std::optional<std::string> omittedValue{};
};

// Which of the settings options a command takes.
enum class SettingsOptions { none, all, allButProfile, profileOnly };

// The streams and stores a command works with: the program's own, or a test's.
struct CommandContext {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    QString settingsFile{};          // empty: the default settings file
    SecretStore* keyring = nullptr;  // none: the system keyring

    // The settings file named, else the user's.
    QString settingsPath() const;
    // The keyring given, else the system's, opened when first asked for.
    SecretStore& secretStore() const;
    // The system keyring once opened.
    mutable std::shared_ptr<SecretStore> systemKeyring{};
};

struct CommandRow {
    std::string name;  // empty for the program itself
    // The usage lines after "Usage: dataquery-client ", one per form.
    std::vector<std::string> usage;
    std::string summary;      // one line in the program's list of commands
    std::string description;  // the help's paragraph, ending with a line break
    // The words the operands may be, for completion (operations, actions, kinds); completion
    // offers files where none are listed and `operandsAreFiles` says so.
    std::vector<std::string> operandWords;
    bool operandsAreFiles = false;
    // How many operands it takes at most; one more is refused as unexpected.
    std::size_t mostOperands = 0;
    std::vector<OptionRow> options;
    SettingsOptions settings = SettingsOptions::all;
    std::string notes;  // after the options: exit codes and the like
    // Runs the command with its parsed arguments and returns the exit code. None for a
    // command that opens a window (only its help and its mistakes are told in the console).
    std::function<int(const ParsedArguments&, const CommandContext&)> run;
    // Tells a command line the parser refused, and returns the exit code (2 unless the
    // command says otherwise, as the Nagios format does).
    std::function<int(const std::string& message, const QStringList& arguments,
                      const CommandContext&)>
        refuse;
};

// Every command, the program's own row first.
const std::vector<CommandRow>& commandTable();
// The command the arguments start with; the program's own row when they start with an option
// or are empty; none for an unknown command.
const CommandRow* commandNamedBy(const QStringList& arguments);
// The command of that name; none when there is none.
const CommandRow* findCommand(const std::string& name);
// The program's own row (the service test: --check, --help, --version).
const CommandRow& programCommand();
// Every command's name, separated by ", ".
std::string commandNames();
// The command's options with the settings options it takes and --help, as parsed.
std::vector<OptionRow> optionsOf(const CommandRow& command);
// "dataquery-client diff" or "dataquery-client".
std::string commandTitle(const CommandRow& command);

// `--json FILE` of a command that printed its JSON on standard output before the option took a
// file: FILE may still be left out for a release. `what` is written as one JSON document,
// `instead` of the text the command prints otherwise.
OptionRow jsonReportOption(const std::string& what, const std::string& instead);

// The rows of each command, beside the code that runs it.
CommandRow programRow();
CommandRow exploreRow();
CommandRow callRow();
CommandRow runRow();
CommandRow loadRow();
CommandRow diffRow();
CommandRow cloneRow();
CommandRow profileRow();
CommandRow secretRow();
CommandRow settingsRow();

}  // namespace shell
