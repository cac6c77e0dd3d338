// The program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QStringList>

#include "shell/app/settings.h"

namespace shell {

struct CommandLine {
    bool help = false;
    bool version = false;
    // The settings options given, every row of the settings table, each password as
    // read from its file.
    SettingsValues settings;
};

// A command line the program cannot run with; the message names the offending argument.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option of an argument list, written "--name value" or "--name=value".
class ArgumentOption {
public:
    // Reads arguments[index]; value() may step `index` past the option's value.
    ArgumentOption(const QStringList& arguments, qsizetype& index);
    const QString& name() const { return name_; }
    // The option's value; raises CommandLineError when it has none.
    std::string value();
    // For an option without value: true; raises CommandLineError when given one.
    bool flag() const;

private:
    const QStringList& arguments_;
    qsizetype& index_;
    QString name_;
    std::optional<QString> inlineValue_;
};

// Applies the option of a setting (any row of the settings table), which every mode takes,
// checked as the table says; false when the option is none of them.
bool takeSettingsOption(ArgumentOption& option, SettingsValues& settings);
// An option as the help and the shell's completion see it: its name and the placeholder
// of its value ("FILE" for a file; empty for an option without value).
struct OptionDescription {
    std::string name;
    std::string placeholder;
};
// The settings options every mode takes.
std::vector<OptionDescription> settingsOptionDescriptions();
// The options of the program's own command line (the window and --check).
std::vector<OptionDescription> programOptionDescriptions();
// The options of the explore command.
std::vector<OptionDescription> exploreOptionDescriptions();

// The value of an argument, refused (CommandLineError naming `option`) when it is a text
// no request can carry.
std::string checkedArgument(const std::string& option, std::string value);
// A count an option gives (0 or more); CommandLineError naming the option when it is none.
std::int64_t countArgument(const std::string& option, const std::string& text);
// The help lines of the settings options.
QString settingsOptionsHelp();
// One help line: the option and its placeholder in a column, then the text.
QString optionHelpLine(std::string_view option, std::string_view placeholder,
                       std::string_view help);

// Parses the arguments after the program name. Reads the password file's first line.
// Raises CommandLineError for an unknown option, a missing value or an unreadable file.
CommandLine parseCommandLine(const QStringList& arguments);

// The password: the first line of the file. Raises CommandLineError when it cannot be read.
std::string readPasswordFile(const QString& path);

// Whether the arguments ask for a mode without a window (call, --check, --help, --version,
// and an unknown command, refused there).
bool wantsConsole(const QStringList& arguments);

// Whether the arguments start with the call command, which has options of its own.
bool isCallCommand(const QStringList& arguments);

// Whether the arguments start with the explore command, which opens the Query Explorer.
bool isExploreCommand(const QStringList& arguments);
// Parses what follows "explore": the settings options and --help; raises
// CommandLineError as parseCommandLine does.
CommandLine parseExploreCommandLine(const QStringList& arguments);
// The usage text of the explore command.
QString exploreUsageText();

// The usage text for --help and for bad options.
QString usageText();

}  // namespace shell
