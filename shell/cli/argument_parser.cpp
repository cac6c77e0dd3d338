/*
 * Reads a command's argument list as its CommandRow describes it and raises CommandLineError at
 * the first word that does not fit. parseArguments sorts the words into operands and options, and
 * ArgumentOption splits an option from its value while moving the caller's index. The command's
 * own options are checked by valueOf and kept as text in ParsedArguments; other options are tried
 * as settings by takeSettingsOption and go into its settings. The lookups of ParsedArguments then
 * search the kept texts by option name, relying on the checks made while parsing.
 */
#include "shell/cli/argument_parser.h"

#include <algorithm>
#include <limits>

#include <QFile>
#include <QFileInfo>

#include "shell/app/settings_file.h"
#include "shell/app/value_text.h"
#include "soap/writable_text.h"

namespace shell {

namespace {

// Shared by the existence check and the actual read, so both report a missing file in the same
// words.
std::string unreadablePasswordFile(const QString& path) {
    return "cannot read the password file '" + path.toStdString() + "'";
}

// One option of an argument list, written "--name value" or "--name=value".
class ArgumentOption {
public:
    // Reads arguments[index]; value() may step `index` past the option's value.
    ArgumentOption(const QStringList& arguments, qsizetype& index)
        : arguments_(arguments), index_(index), name_(arguments[index].toStdString()) {
        // Only the first "=" splits: "--name=a=b" has the value "a=b", and "--name=" has an empty
        // value, which still counts as given. A word with a single dash is never split, so "-h=1"
        // stays one name.
        const std::size_t equals = name_.find('=');
        if (name_.starts_with("--") && equals != std::string::npos) {
            inlineValue_ = name_.substr(equals + 1);
            name_.resize(equals);
        }
    }
    const std::string& name() const { return name_; }
    bool hasInlineValue() const { return inlineValue_.has_value(); }
    // Whether the next argument can be this option's value: it is there and not an option.
    bool valueFollows() const {
        // A lone "-" passes as a value, but "-5" does not. Only callers that ask here get this
        // check; value() itself takes whatever word comes next.
        return index_ + 1 < arguments_.size() &&
               (!arguments_[index_ + 1].startsWith(QLatin1Char('-')) ||
                arguments_[index_ + 1] == QStringLiteral("-"));
    }
    // Only valid when valueFollows() is true, since the index is not checked here.
    const QString& next() const { return arguments_[index_ + 1]; }
    // The option's value; raises CommandLineError when it has none.
    std::string value() {
        // When the value is a separate word, each call moves the caller's index on by one, so the
        // main loop does not see that word again and a second call reads the word after it.
        if (inlineValue_) return *inlineValue_;
        if (index_ + 1 >= arguments_.size()) throw CommandLineError("missing value for " + name_);
        return arguments_[++index_].toStdString();
    }
    // For an option without value; raises CommandLineError when given one.
    void flag() const {
        if (inlineValue_) throw CommandLineError(name_ + " takes no value");
    }

private:
    // Both references belong to the caller: the list has to outlive this object, and the index is
    // the caller's own loop variable.
    const QStringList& arguments_;
    qsizetype& index_;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

// For error messages: three words read "a, b or c", one stands alone, and an empty list gives an
// empty text.
std::string alternatives(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// The option's value, checked as its row says.
std::string valueOf(const OptionRow& row, ArgumentOption& option,
                    const std::vector<std::string>& operandWords) {
    // This first switch settles the kinds that return by themselves; the others share the reading
    // of one value below and are checked in the second switch.
    switch (row.value) {
        case OptionValue::none:
            option.flag();
            return {};
        case OptionValue::pair: {
            const std::string first = option.value();
            // Checked before the second value is read, because value() would accept a following
            // option as that value.
            if (!option.valueFollows()) {
                std::string words = row.placeholder;
                // A placeholder "FROM TO" is reported as "FROM and TO"; only the first blank is
                // replaced.
                if (const std::size_t space = words.find(' '); space != std::string::npos) {
                    words.replace(space, 1, " and ");
                }
                throw CommandLineError(row.name + " needs " + words);
            }
            // Joined by a line break, where ParsedArguments::pair() cuts the two apart again.
            return first + '\n' + option.value();
        }
        default:
            break;
    }
    // The value may be left out in three cases: nothing follows, an option follows, or the next
    // word is one of the command's operand words. In the last case that word stays in place and is
    // read as an operand. To pass such a word as the value, it has to be written with "=".
    if (row.omittedValue && !option.hasInlineValue()) {
        const bool operandNext =
            option.valueFollows() && std::find(operandWords.begin(), operandWords.end(),
                                               option.next().toStdString()) != operandWords.end();
        if (!option.valueFollows() || operandNext) return *row.omittedValue;
    }
    std::string value = option.value();
    switch (row.value) {
        case OptionValue::file:
            // An empty name can come from "--name=" or from an empty word in the list.
            if (value.empty()) throw CommandLineError(row.name + " needs a file name");
            break;
        case OptionValue::count:
            if (!parseWholeNumber(value, row.least, row.most)) {
                // A row from 0 to the largest 64-bit number counts as unbounded, as quoting that
                // limit would help nobody. With a least of 1 and a most of 50, "x" and "99" both
                // get "takes 1 to 50".
                const bool bounded =
                    row.least != 0 || row.most != std::numeric_limits<std::int64_t>::max();
                throw CommandLineError(bounded ? row.name + " takes " + std::to_string(row.least) +
                                                     " to " + std::to_string(row.most) + ", not '" +
                                                     value + "'"
                                               : "bad number '" + value + "' for " + row.name);
            }
            break;
        case OptionValue::choice:
            if (std::find(row.choices.begin(), row.choices.end(), value) == row.choices.end()) {
                throw CommandLineError(row.name + " is " + alternatives(row.choices) + ", not '" +
                                       value + "'");
            }
            break;
        default:
            break;
    }
    return value;
}

// Applies the option of a setting, checked as the settings table says; false when the
// option is none of them.
bool takeSettingsOption(ArgumentOption& option, SettingsOptions which, SettingsValues& settings,
                        SecretFiles secretFiles) {
    const std::string& name = option.name();
    // Every return of false comes before a value is read, so the index has not moved and the
    // caller can report the option as unknown.
    if (which == SettingsOptions::none) return false;
    // Handled apart from the settings table: the name is checked by its own rule and stored under
    // profileChoice.
    if (name == profileOption) {
        if (which == SettingsOptions::allButProfile) return false;
        std::string profile = option.value();
        if (const auto problem = profileNameProblem(profile)) {
            throw CommandLineError(*problem + " (" + name + ")");
        }
        settings.byName.insert_or_assign(std::string(profileChoice), std::move(profile));
        return true;
    }
    if (which == SettingsOptions::profileOnly) return false;
    for (const Setting& setting : settingsTable()) {
        if (name != setting.description.option) continue;
        // A flag's option turns it on; the environment or the file may say false.
        std::string value = setting.description.kind == SettingKind::flag
                                ? (option.flag(), std::string("true"))
                                : option.value();
        // What travels in every request is refused as typed, a password file's name too.
        if (setting.group() == SettingGroup::service) value = checkedArgument(name, value);
        // For a secret setting the option's value is a file's path; from the read on, value holds
        // the file's first line instead.
        if (setting.description.secret()) {
            const QString path = QString::fromStdString(value);
            if (secretFiles == SecretFiles::leftUnread) {
                // A pipe (--password-file <(...)) gives its line once: the run reads it.
                if (!QFileInfo::exists(path)) throw CommandLineError(unreadablePasswordFile(path));
                // Nothing is stored in this case, so the settings lack the secret although the
                // option was accepted.
                return true;
            }
            value = readPasswordFile(path);
        }
        // For a secret this checks the line read from the file, not the path.
        if (const auto problem = setting.problemWith(value)) {
            if (setting.description.kind == SettingKind::number) {
                std::string message = "bad number '";
                message.append(value).append("' for ").append(name);
                throw CommandLineError(message);
            }
            // Never quoted: the value may be a secret read from a file.
            throw CommandLineError(name + " " + *problem);
        }
        // A repeated option replaces the earlier value.
        settings.byName.insert_or_assign(std::string(setting.description.name), std::move(value));
        return true;
    }
    return false;
}

}  // namespace

// Knows the command's own options only; settings options and --help are not in this list.
bool ParsedArguments::has(const std::string& option) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& each) { return each.first->name == option; });
}

// The last occurrence wins when an option is repeated; nullopt means it was not given, an empty
// string that it was given without a value or with an empty one.
std::optional<std::string> ParsedArguments::text(const std::string& option) const {
    std::optional<std::string> last;
    for (const auto& [row, value] : given_) {
        if (row->name == option) last = value;
    }
    return last;
}

// In the order typed, and empty when the option was not given.
std::vector<std::string> ParsedArguments::texts(const std::string& option) const {
    std::vector<std::string> values;
    for (const auto& [row, value] : given_) {
        if (row->name == option) values.push_back(value);
    }
    return values;
}

// The full 64-bit range is enough here, since valueOf has already held the text against the row's
// own limits.
std::optional<std::int64_t> ParsedArguments::count(const std::string& option) const {
    const std::optional<std::string> value = text(option);
    if (!value) return std::nullopt;
    return parseWholeNumber(*value, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max());
}

// Meant for options of kind pair: "a\nb" gives "a" and "b". Without a line break both halves would
// be the whole text, because npos + 1 wraps to 0.
std::optional<std::pair<std::string, std::string>> ParsedArguments::pair(
    const std::string& option) const {
    const std::optional<std::string> value = text(option);
    if (!value) return std::nullopt;
    const std::size_t cut = value->find('\n');
    return std::pair{value->substr(0, cut), value->substr(cut + 1)};
}

// Keeps a pointer to the row, not a copy, so the command's option rows must stay in place as long
// as the ParsedArguments is used.
void ParsedArguments::add(const OptionRow& option, std::string value) {
    given_.emplace_back(&option, std::move(value));
}

ParsedArguments parseArguments(const CommandRow& command, const QStringList& arguments,
                               SecretFiles secretFiles) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // "--" ends the options: the words after it are operands, however they start.
        if (word == QStringLiteral("--") && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is an operand. A word such as "-5" is one only after "--"; before that it is
        // looked up as an option.
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QStringLiteral("-")) {
            // Only the upper limit is enforced here; too few operands raise no error in this
            // function.
            if (parsed.operands.size() == command.mostOperands) {
                throw CommandLineError(command.mostOperands == 0 && command.name.empty()
                                           ? "unknown argument " + word.toStdString()
                                           : "unexpected argument " + word.toStdString());
            }
            parsed.operands.push_back(word.toStdString());
            continue;
        }
        ArgumentOption option(arguments, i);
        if (option.name() == "--help" || option.name() == "-h") {
            option.flag();
            // Parsing goes on, so a wrong word after --help still raises its error.
            parsed.help = true;
            continue;
        }
        // The command's own rows come first, so a row with the same name as a setting hides that
        // setting.
        const auto row = std::find_if(command.options.begin(), command.options.end(),
                                      [&](const OptionRow& r) { return r.name == option.name(); });
        if (row != command.options.end()) {
            parsed.add(*row, valueOf(*row, option, command.operandWords));
        } else if (!takeSettingsOption(option, command.settings, parsed.settings, secretFiles)) {
            throw CommandLineError("unknown argument " + option.name());
        }
    }
    return parsed;
}

// The first line without its line break; the rest of the file is not read.
std::string readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw CommandLineError(unreadablePasswordFile(path));
    // An empty file gives an empty line, which goes through the same check as any other.
    QByteArray line = file.readLine();
    // The line feed has to go first: "abc\r\n" loses both ends this way, while in the other order
    // the carriage return would stay. Blanks at the end are kept as part of the password.
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    // Named, never quoted: the line is a secret.
    return checkedArgument("the password file '" + path.toStdString() + "'", line.toStdString());
}

// Hands the value back unchanged or raises an error. The first parameter is only the subject of
// the message, so a caller can name a file there; this function does not add the value itself.
std::string checkedArgument(const std::string& option, std::string value) {
    if (const auto problem = soap::unwritableTextProblem(value)) {
        throw CommandLineError(option + " " + *problem);
    }
    return value;
}

}  // namespace shell
