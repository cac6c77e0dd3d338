/*
 * Decides whether a command line can do without a window, and runs those that can. runConsole
 * finds the command, drops its name and passes the rest to runCommand, which parses it and then
 * refuses it, prints the help or runs it. wantsConsole parses too, but only to choose the mode,
 * and so leaves secret files unread.
 */
#include "shell/cli/console_modes.h"

#include "shell/cli/argument_parser.h"
#include "shell/cli/console_output.h"
#include "shell/cli/usage_text.h"

namespace shell {

namespace {

int unknownCommand(const QString& name, const CommandContext& context) {
    writeText(context.err,
              badUsageText(programCommand(), "unknown command '" + name.toStdString() +
                                                 "' (the commands are " + commandNames() + ")"));
    return 2;
}

}  // namespace

int runCommand(const CommandRow& command, const QStringList& arguments,
               const CommandContext& context) {
    ParsedArguments parsed;
    try {
        parsed = parseArguments(command, arguments);
    } catch (const CommandLineError& error) {
        // A command with its own refuse function chooses both the text and the exit code.
        if (command.refuse) return command.refuse(error.what(), arguments, context);
        writeText(context.err, badUsageText(command, error.what()));
        return 2;
    }
    if (parsed.help || !command.run) {
        // A window's command comes here for its help only.
        writeText(context.out, usageText(command));
        return 0;
    }
    return command.run(parsed, context);
}

int runConsole(const QStringList& arguments, const CommandContext& context) {
    const CommandRow* command = commandNamedBy(arguments);
    if (command == nullptr) return unknownCommand(arguments.front(), context);
    // The program's own row has no name word to drop, so its arguments are passed whole.
    return runCommand(*command, command->name.empty() ? arguments : arguments.mid(1), context);
}

QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Qt's options have one dash and at least two characters after it: "-platform" matches,
        // while "-", "-x" and "--check" are kept.
        const bool qtOption = word.size() > 2 && word.startsWith(QLatin1Char('-')) &&
                              !word.startsWith(QStringLiteral("--"));
        if (!qtOption) {
            kept << word;
            continue;
        }
        // Its value, when one follows.
        if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')) &&
            commandNamedBy(arguments.mid(i + 1)) == nullptr) {
            // The next word goes too, unless it starts with a dash or names a command: "-platform
            // offscreen diff" leaves "diff", and "-reverse diff" keeps it as well.
            ++i;
        }
    }
    return kept;
}

bool wantsConsole(const QStringList& given) {
    const QStringList arguments = withoutQtOptions(given);
    const CommandRow* command = commandNamedBy(arguments);
    if (command == nullptr) return true;  // refused without a window
    if (command->run && !command->name.empty()) return true;
    try {
        const ParsedArguments parsed =
            parseArguments(*command, command->name.empty() ? arguments : arguments.mid(1),
                           SecretFiles::leftUnread);
        return parsed.help || parsed.has("--check") || parsed.has("--version");
    } catch (const CommandLineError&) {
        // A refused line counts as one for the console, where runCommand parses it again and tells
        // the mistake.
        return true;
    }
}

}  // namespace shell
