/*
 * Builds the help and the error texts from the command rows. usageText puts a row's usage lines,
 * description, options and notes in order, and adds the list of commands for the row without a
 * name. Commands and options both go through optionHelpLine and so share one column. badUsageText
 * either appends that full help or points to it.
 */
#include "shell/cli/usage_text.h"

namespace shell {

namespace {

constexpr qsizetype helpColumn = 24;

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString optionHelpLine(std::string_view option, std::string_view placeholder,
                       std::string_view help) {
    // The text starts in column 24. "  --endpoint URL" has 16 characters and is padded with 8
    // spaces; a left part over 22 would leave less than two spaces, so its text moves to the next
    // line.
    QString left = QStringLiteral("  ") + utf8(option);
    if (!placeholder.empty()) left += QLatin1Char(' ') + utf8(placeholder);
    // A long option gets the text on a line of its own.
    left = left.size() <= helpColumn - 2
               ? left.leftJustified(helpColumn)
               : left + QLatin1Char('\n') + QString(helpColumn, QLatin1Char(' '));
    QString text = utf8(help);
    // Line breaks inside the help text are indented as well, which keeps the following lines in
    // the column.
    text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(helpColumn, QLatin1Char(' ')));
    return left + text + QLatin1Char('\n');
}

QString usageText(const CommandRow& command) {
    QString text;
    for (std::size_t i = 0; i < command.usage.size(); ++i) {
        // The seven spaces are as wide as "Usage: ", so further usage lines align with the first.
        text += QString::fromUtf8(i == 0 ? "Usage: " : "       ") +
                QString::fromStdString(commandTitle(programCommand()) + " " + command.usage[i]) +
                QLatin1Char('\n');
    }
    text += QLatin1Char('\n') + QString::fromStdString(command.description);
    if (command.name.empty()) {
        text += QStringLiteral("\nCommands (each has its --help):\n");
        for (const CommandRow& each : commandTable()) {
            if (!each.name.empty()) text += optionHelpLine(each.name, {}, each.summary);
        }
    }
    text += QLatin1Char('\n');
    // Its own options, the settings options it takes and --help, as the parser takes them.
    for (const OptionRow& option : optionsOf(command)) {
        text += optionHelpLine(option.name, option.placeholder, option.help);
    }
    if (!command.notes.empty()) text += QLatin1Char('\n') + QString::fromStdString(command.notes);
    return text;
}

QString badUsageText(const CommandRow& command, const std::string& message) {
    const QString title = QString::fromStdString(commandTitle(command));
    // The program's own line and the explorer's are short: their usage follows whole.
    if (command.name.empty() || !command.run) {
        return QStringLiteral("dataquery-client: %1\n\n").arg(QString::fromStdString(message)) +
               usageText(command);
    }
    // Both texts go in with one arg call, so a "%1" inside the message is kept as it is and not
    // taken for a placeholder.
    return QStringLiteral("%1: %2\nRun '%1 --help' for the options.\n")
        .arg(title, QString::fromStdString(message));
}

}  // namespace shell
