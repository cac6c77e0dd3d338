/*
 * Parses the program's and the explore command's options into a CommandLine, and builds the help
 * texts that describe them. Both parsers walk the arguments with an ArgumentOption, which splits
 * off an inline value or takes the next argument, and hand what they do not know to
 * takeSettingsOption(), which looks it up in the settings table. A mistake is raised as
 * CommandLineError. wantsConsole() and the command tests look at the raw arguments without parsing
 * them, so they can be asked first.
 */
#include "shell/app/command_line.h"

#include <charconv>

#include <QFile>

#include "shell/app/settings_file.h"
#include "soap/writable_text.h"

namespace shell {

// The first line without its line break; the rest of the file is not read.
std::string readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CommandLineError("cannot read the password file '" + path.toStdString() + "'");
    }
    QByteArray line = file.readLine();
    // Strips one line ending of either style, so "abc\r\n" and "abc\n" both give "abc". Spaces are
    // kept, as they may belong to the password, and an empty file gives an empty line.
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    // Named, never quoted: the line is a secret.
    return checkedArgument("the password file '" + path.toStdString() + "'", line.toStdString());
}

// The index is held by reference, because value() moves the caller's loop past the argument it
// takes. The caller must make sure the index is within the list.
ArgumentOption::ArgumentOption(const QStringList& arguments, qsizetype& index)
    : arguments_(arguments), index_(index), name_(arguments[index]) {
    if (name_.startsWith(QStringLiteral("--"))) {
        // Splits at the first equals sign, so "--name=a=b" gives the name "--name" and the value
        // "a=b". "--name=" gives an empty value, which still counts as inline and keeps value()
        // from taking the next argument. Short options are not split.
        const qsizetype equals = name_.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            inlineValue_ = name_.mid(equals + 1);
            name_.truncate(equals);
        }
    }
}

// Call it once per option: without an inline value each call takes one more argument. The next
// argument is taken as it stands, even when it begins with a dash.
std::string ArgumentOption::value() {
    if (inlineValue_) return inlineValue_->toStdString();
    if (index_ + 1 >= arguments_.size()) {
        throw CommandLineError("missing value for " + name_.toStdString());
    }
    return arguments_[++index_].toStdString();
}

// Returns true whenever it returns, so a caller can assign the result to its field and have the
// stray value refused in the same step.
bool ArgumentOption::flag() const {
    if (inlineValue_) throw CommandLineError(name_.toStdString() + " takes no value");
    return true;
}

namespace {

// One help line: the option and its placeholder, then the text from column 24.
QString helpLine(std::string_view option, std::string_view placeholder, std::string_view help) {
    constexpr qsizetype column = 24;
    QString left =
        QStringLiteral("  ") + QString::fromUtf8(option.data(), qsizetype(option.size()));
    if (!placeholder.empty()) {
        left +=
            QLatin1Char(' ') + QString::fromUtf8(placeholder.data(), qsizetype(placeholder.size()));
    }
    // A long option gets the text on a line of its own.
    left = left.size() <= column - 2 ? left.leftJustified(column)
                                     : left + QLatin1Char('\n') + QString(column, QLatin1Char(' '));
    QString text = QString::fromUtf8(help.data(), qsizetype(help.size()));
    // Further lines of a help text are indented to the same column, so table entries can hold
    // plain line breaks.
    text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(column, QLatin1Char(' ')));
    return left + text + QLatin1Char('\n');
}

}  // namespace

// False means the option is no setting and nothing was taken from the arguments, so the caller can
// report it. A repeated option replaces the earlier value.
bool takeSettingsOption(ArgumentOption& option, SettingsValues& settings) {
    const std::string name = option.name().toStdString();
    if (name == profileOption) {
        std::string profile = option.value();
        if (const auto problem = profileNameProblem(profile)) {
            throw CommandLineError(*problem + " (" + name + ")");
        }
        settings.byName.insert_or_assign(std::string(profileChoice), std::move(profile));
        return true;
    }
    for (const Setting& setting : settingsTable()) {
        // The comma expression calls flag() just for its refusal of an inline value, then yields
        // the text "true".
        if (name != setting.description.option) continue;
        // A flag's option turns it on; the environment or the file may say false.
        std::string value = setting.description.kind == SettingKind::flag
                                ? (option.flag(), std::string("true"))
                                : option.value();
        // What travels in every request is refused as typed, a password file's name too.
        if (setting.group() == SettingGroup::service) value = checkedArgument(name, value);
        // From here on the value is the first line of the file and no longer its name, so the
        // check below judges the password itself. Swapping this with the step above would leave
        // the typed file name unchecked.
        if (setting.description.secret()) value = readPasswordFile(QString::fromStdString(value));
        if (const auto problem = setting.problemWith(value)) {
            if (setting.description.kind == SettingKind::number) {
                std::string message = "bad number '";
                message.append(value).append("' for ").append(name);
                throw CommandLineError(message);
            }
            // Never quoted: the value may be a secret read from a file.
            throw CommandLineError(name + " " + *problem);
        }
        settings.byName.insert_or_assign(std::string(setting.description.name), std::move(value));
        return true;
    }
    return false;
}

// Hands the value back unchanged, so the check can wrap an expression. The message names the
// option but does not repeat the value, which readPasswordFile() relies on.
std::string checkedArgument(const std::string& option, std::string value) {
    if (const auto problem = soap::unwritableTextProblem(value)) {
        throw CommandLineError(option + " " + *problem);
    }
    return value;
}

std::int64_t countArgument(const std::string& option, const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the end
    // test; it takes no leading space or plus sign, and a number too large for 64 bits sets the
    // error. Zero is accepted, negative numbers are not.
    if (text.empty() || error != std::errc() || at != end || value < 0) {
        throw CommandLineError("bad number '" + text + "' for " + option);
    }
    return value;
}

std::vector<OptionDescription> settingsOptionDescriptions() {
    std::vector<OptionDescription> options{{std::string(profileOption), "NAME"}};
    for (const Setting& setting : settingsTable()) {
        options.push_back({std::string(setting.description.option),
                           std::string(setting.description.placeholder)});
    }
    return options;
}

std::vector<OptionDescription> programOptionDescriptions() {
    std::vector<OptionDescription> options{{"--check", ""}, {"--help", ""}, {"--version", ""}};
    // The returned vector lives until the loop ends and nobody else sees it, so its elements can
    // be moved out.
    for (OptionDescription& option : settingsOptionDescriptions()) {
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<OptionDescription> exploreOptionDescriptions() {
    std::vector<OptionDescription> options = settingsOptionDescriptions();
    // Leaves out --check and --version, which parseExploreCommandLine() refuses.
    options.push_back({"--help", ""});
    return options;
}

QString settingsOptionsHelp() {
    // The profile option is written apart from the table, just as takeSettingsOption() handles it
    // apart.
    QString text = helpLine(profileOption, "NAME",
                            "the settings of this profile, over the file's general\n"
                            "ones (env " +
                                std::string(profileVariable) + ")");
    for (const Setting& setting : settingsTable()) {
        const SettingDescription& d = setting.description;
        text += helpLine(d.option, d.placeholder,
                         std::string(d.help) + " (env " + std::string(d.environment) + ")");
    }
    return text;
}

// Opens the file-local helpLine() to other callers, so their options line up with the settings.
QString optionHelpLine(std::string_view option, std::string_view placeholder,
                       std::string_view help) {
    return helpLine(option, placeholder, help);
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The option may advance i while reading its value, so the loop's own increment then lands
        // on the next option and not on the value.
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        // Only a first word without a dash can be meant as a command; a later one falls through to
        // "unknown argument".
        if (i == 0 && !name.startsWith(QLatin1Char('-'))) {
            throw CommandLineError("unknown command '" + name.toStdString() +
                                   "' (the commands are call and explore)");
        }
        if (name == QStringLiteral("--check")) {
            option.flag();  // the mode is chosen before parsing (wantsConsole)
        } else if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            // Parsing goes on after this, so a bad option behind --help is still refused.
            result.help = option.flag();
        } else if (name == QStringLiteral("--version")) {
            result.version = option.flag();
        } else if (!takeSettingsOption(option, result.settings)) {
            throw CommandLineError("unknown argument " + name.toStdString());
        }
    }
    return result;
}

bool isCallCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("call");
}

bool isExploreCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("explore");
}

CommandLine parseExploreCommandLine(const QStringList& arguments) {
    CommandLine result;
    // Starts at the first element, so the word "explore" must already be removed from the list;
    // left in, it would be refused as an unknown argument.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            result.help = option.flag();
        } else if (!takeSettingsOption(option, result.settings)) {
            throw CommandLineError("unknown argument " + name.toStdString());
        }
    }
    return result;
}

QString exploreUsageText() {
    return QStringLiteral(
               "Usage: dataquery-client explore [options]\n"
               "\n"
               "Opens the Query Explorer: call any operation from a form, page through the rows,\n"
               "see the request and the response as they travelled.\n"
               "\n") +
           settingsOptionsHelp() + QStringLiteral("  --help                show this text\n");
}

// Compares whole arguments and does not know which are values, so "--help" counts wherever it
// stands, also after explore. An empty list, or explore with settings alone, gives false and so a
// window.
bool wantsConsole(const QStringList& arguments) {
    if (isCallCommand(arguments)) return true;
    // An unknown command is refused without a window.
    if (!arguments.isEmpty() && !arguments.front().startsWith(QLatin1Char('-')) &&
        !isExploreCommand(arguments)) {
        return true;
    }
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--check") || argument == QStringLiteral("--help") ||
            argument == QStringLiteral("-h") || argument == QStringLiteral("--version")) {
            return true;
        }
    }
    return false;
}

QString usageText() {
    // The settings lines come from the table between two fixed parts. The option lines written by
    // hand here start their text at column 24 like those of helpLine(), so a change of that column
    // has to be made in both places.
    return QStringLiteral(
               "Usage: dataquery-client [--check] [options]\n"
               "       dataquery-client call OPERATION [options]\n"
               "       dataquery-client explore [options]\n"
               "       dataquery-client profile add|list|show|remove ...\n"
               "       dataquery-client secret set|forget KIND [--profile NAME]\n"
               "       dataquery-client run SUITE... [options]\n"
               "       dataquery-client diff LEFT RIGHT OPERATION|--walk QUERY [options]\n"
               "       dataquery-client clone BROWSER... --to FILE.db [options]\n"
               "\n"
               "Tests the DataQueryService: calls its test operation, then its first operation.\n"
               "Without --check a window opens with a button that runs the test.\n"
               "The call command calls any one operation and prints its result; see\n"
               "'dataquery-client call --help'. The explore command opens the Query Explorer.\n"
               "The profile command keeps named settings for each deployment, the secret\n"
               "command their passwords in the system keyring; the run command runs suite\n"
               "files of checks unattended, for CI and monitoring.\n"
               "The diff command compares two services (profiles or URLs) on the same call or\n"
               "whole browsers; the clone command writes browsers into a database the mock\n"
               "serves; each has its --help.\n"
               "\n"
               "  --check               run the test once without a window; outcome messages go "
               "to\n"
               "                        stdout, an error to stderr; exit 0 done, 1 error, 2 bad "
               "options\n") +
           settingsOptionsHelp() +
           QStringLiteral(
               "  --help                show this text\n"
               "  --version             show the version\n"
               "\n"
               "Settings not given here are read from the environment, then from the chosen\n"
               "profile, then from $XDG_CONFIG_HOME/dataquery-client/settings.ini; the\n"
               "password is never stored there, only in the system keyring when asked to.\n");
}

}  // namespace shell
