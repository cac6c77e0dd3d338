// The one parser of the program's command lines: reads the arguments after a command's name
// by the command's row, checking each option's value as its row says.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QStringList>

#include "shell/app/settings.h"
#include "shell/cli/command_table.h"

namespace shell {

// A command line the program cannot run with; the message names the offending argument.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ParsedArguments {
public:
    bool help = false;
    std::vector<std::string> operands;  // the words that are not options, in order
    // The settings options given, each password as read from its file.
    SettingsValues settings;

    // Whether the option was given (a flag: set).
    bool has(const std::string& option) const;
    // The option's value, the last one given; none when it was not given.
    std::optional<std::string> text(const std::string& option) const;
    // Every value the option was given, in order.
    std::vector<std::string> texts(const std::string& option) const;
    // A count option's value, checked by the parser; none when not given.
    std::optional<std::int64_t> count(const std::string& option) const;
    // A pair option's two words; none when not given.
    std::optional<std::pair<std::string, std::string>> pair(const std::string& option) const;
    // The options in the order given, each with its value (empty for a flag).
    const std::vector<std::pair<const OptionRow*, std::string>>& given() const { return given_; }

    void add(const OptionRow& option, std::string value);

private:
    std::vector<std::pair<const OptionRow*, std::string>> given_;
};

// Whether the parse reads the password files named (the settings then hold the passwords),
// or only checks that they exist: a pipe gives its line once, to the parse that runs.
enum class SecretFiles { read, leftUnread };

// Parses the arguments after the command's name by its row. Raises CommandLineError for an
// unknown option, a missing value, a value its row refuses or an unreadable password file.
ParsedArguments parseArguments(const CommandRow& command, const QStringList& arguments,
                               SecretFiles secretFiles = SecretFiles::read);

// The password: the first line of the file. Raises CommandLineError when it cannot be read.
std::string readPasswordFile(const QString& path);

// The value of an argument, refused (CommandLineError naming `option`) when it is a text
// no request can carry.
std::string checkedArgument(const std::string& option, std::string value);

}  // namespace shell
