/*
 * Turns the arguments of the window program into a CommandLine in one pass. parseCommandLine makes
 * an ArgumentOption for each argument, which splits off a value written with "=", and the matching
 * branch then asks it for a value or a flag. Taking a separate value moves the loop's own index
 * forward, so that word is not read as an option. A bad argument ends the pass with a
 * CommandLineError. isCallCommand and wantsConsole look at the raw words and need no parsing.
 */
#include "shell/command_line.h"

#include <QFile>

namespace shell {

// The first line without its line break; the rest of the file is not read.
std::string readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CommandLineError("cannot read the password file '" + path.toStdString() + "'");
    }
    QByteArray line = file.readLine();
    // The file is opened without text translation, so a Windows line end arrives as "\r\n" and the
    // line feed has to go first. Spaces stay part of the password, and an empty file gives an
    // empty one.
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return line.toStdString();
}

ArgumentOption::ArgumentOption(const QStringList& arguments, qsizetype& index)
    : arguments_(arguments), index_(index), name_(arguments[index]) {
    if (name_.startsWith(QStringLiteral("--"))) {
        const qsizetype equals = name_.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            inlineValue_ = name_.mid(equals + 1);
            name_.truncate(equals);
        }
    }
}

// An inline value wins, even an empty one as in "--user=". Otherwise the next word is taken
// whatever it looks like, and the index moves with it, so this must be called only once per
// option.
std::string ArgumentOption::value() {
    if (inlineValue_) return inlineValue_->toStdString();
    if (index_ + 1 >= arguments_.size()) {
        throw CommandLineError("missing value for " + name_.toStdString());
    }
    return arguments_[++index_].toStdString();
}

// Returns true or throws: "--check=no" is an error and does not switch the check off.
bool ArgumentOption::flag() const {
    if (inlineValue_) throw CommandLineError(name_.toStdString() + " takes no value");
    return true;
}

// Options may come in any order, and a repeated one overwrites the earlier value. The password
// file is read while parsing, so an unreadable file is reported in the same way as a bad option.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        if (name == QStringLiteral("--check")) {
            result.check = option.flag();
        } else if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            result.help = option.flag();
        } else if (name == QStringLiteral("--version")) {
            result.version = option.flag();
        } else if (name == QStringLiteral("--endpoint")) {
            result.settings.endpointUrl = option.value();
        } else if (name == QStringLiteral("--user")) {
            result.settings.userName = option.value();
        } else if (name == QStringLiteral("--browser")) {
            result.settings.browserName = option.value();
        } else if (name == QStringLiteral("--password-file")) {
            result.settings.password = readPasswordFile(QString::fromStdString(option.value()));
        } else {
            throw CommandLineError("unknown argument " + name.toStdString());
        }
    }
    return result;
}

// Only the first word counts; "call" further on may be the value of an option.
bool isCallCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("call");
}

// Compares whole words and cannot throw, so it can be asked before the arguments are known to be
// valid. An option's value that is spelled like one of these words counts too.
bool wantsConsole(const QStringList& arguments) {
    if (isCallCommand(arguments)) return true;
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--check") || argument == QStringLiteral("--help") ||
            argument == QStringLiteral("-h") || argument == QStringLiteral("--version")) {
            return true;
        }
    }
    return false;
}

// A fixed text, not made from a table: an option added to parseCommandLine has to be added here by
// hand.
QString usageText() {
    return QStringLiteral(
        "Usage: dataquery-client [--check] [options]\n"
        "       dataquery-client call OPERATION [options]\n"
        "\n"
        "Tests the DataQueryService: calls its test operation, then its first operation.\n"
        "Without --check a window opens with a button that runs the test.\n"
        "The call command calls any one operation and prints its result; see\n"
        "'dataquery-client call --help'.\n"
        "\n"
        "  --check               run the test once without a window; outcome messages go to\n"
        "                        stdout, an error to stderr; exit 0 done, 1 error, 2 bad options\n"
        "  --endpoint URL        the service endpoint (env DATAQUERY_ENDPOINT)\n"
        "  --user NAME           the user name of the security header (env DATAQUERY_USER)\n"
        "  --password-file FILE  the password is the first line of FILE (env DATAQUERY_PASSWORD)\n"
        "  --browser NAME        the query the first operation pages (env DATAQUERY_BROWSER)\n"
        "  --help                show this text\n"
        "  --version             show the version\n"
        "\n"
        "Settings not given here are read from the environment, then from\n"
        "$XDG_CONFIG_HOME/dataquery-client/settings.ini; the password is never stored there.\n");
}

}  // namespace shell
