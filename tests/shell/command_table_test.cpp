// The command table: every command and option reaches the parser, the help and the
// unknown-command message from its row; the one parser checks values as the rows say; the
// one number reading; a suite's arguments set through the same call argument rows.
#include <QtTest>

#include "shell/app/call_arguments.h"
#include "shell/app/value_text.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/command_table.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/usage_text.h"

namespace {

// A value the option's row accepts.
QStringList sampleValue(const shell::OptionRow& option) {
    switch (option.value) {
        case shell::OptionValue::none:
            return {};
        case shell::OptionValue::count:
            return {QString::number(option.least)};
        case shell::OptionValue::choice:
            return {QString::fromStdString(option.choices.back())};
        case shell::OptionValue::pair:
            return {"left", "right"};
        default:
            return {option.argument != nullptr && option.placeholder != "FILE" ? "7" : "x.txt"};
    }
}

std::string errorOf(const shell::CommandRow& command, const QStringList& arguments) {
    try {
        shell::parseArguments(command, arguments);
    } catch (const shell::CommandLineError& error) {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace

class CommandTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCommandIsListedWhereCommandsAreNamed() {
        const QString help = shell::usageText(shell::programCommand());
        const std::string names = shell::commandNames();
        for (const shell::CommandRow& command : shell::commandTable()) {
            if (command.name.empty()) continue;
            const QString name = QString::fromStdString(command.name);
            QVERIFY2(help.contains("\n  " + name + " "), qPrintable(name));
            QVERIFY2(QString::fromStdString(names).contains(name), qPrintable(name));
            QCOMPARE(shell::findCommand(command.name), &command);
            QVERIFY(shell::usageText(command).startsWith("Usage: dataquery-client " + name));
        }
    }

    // What a row says reaches the parser and the help: each option, with a value its row
    // accepts, is parsed and listed.
    void everyOptionReachesTheParserAndTheHelp() {
        for (const shell::CommandRow& command : shell::commandTable()) {
            const QString usage = shell::usageText(command);
            for (const shell::OptionRow& option : command.options) {
                const QString name = QString::fromStdString(option.name);
                QVERIFY2(usage.contains("  " + name), qPrintable(name));
                const shell::ParsedArguments parsed =
                    shell::parseArguments(command, QStringList{name} + sampleValue(option));
                QVERIFY2(parsed.has(option.name),
                         qPrintable(QString::fromStdString(command.name) + " " + name));
            }
        }
    }

    void valuesAreCheckedAsTheRowSays_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("count bounds")
            << "run" << QStringList{"s.yaml", "--jobs", "0"} << "--jobs takes 1 to 64, not '0'";
        QTest::newRow("count") << "clone" << QStringList{"B", "--max-rows", "-1"}
                               << "bad number '-1' for --max-rows";
        QTest::newRow("choice") << "run" << QStringList{"s.yaml", "--format=xml"}
                                << "--format is text or nagios, not 'xml'";
        QTest::newRow("pair") << "run" << QStringList{"s.yaml", "--compare", "left"}
                              << "--compare needs LEFT and RIGHT";
        QTest::newRow("pair before an option")
            << "run" << QStringList{"s.yaml", "--compare", "left", "--jobs", "2"}
            << "--compare needs LEFT and RIGHT";
        QTest::newRow("empty file")
            << "clone" << QStringList{"B", "--to="} << "--to needs a file name";
        QTest::newRow("flag with value")
            << "run" << QStringList{"--fail-fast=yes"} << "--fail-fast takes no value";
        QTest::newRow("help with value")
            << "call" << QStringList{"--help=yes"} << "--help takes no value";
        QTest::newRow("missing value")
            << "run" << QStringList{"--filter"} << "missing value for --filter";
        QTest::newRow("second operation")
            << "call" << QStringList{"first", "last"} << "unexpected argument last";
        QTest::newRow("settings option where none")
            << "secret" << QStringList{"--user", "x"} << "unknown argument --user";
        QTest::newRow("profile where none")
            << "profile" << QStringList{"add", "p", "--profile", "q"}
            << "unknown argument --profile";
        QTest::newRow("another command's option")
            << "clone" << QStringList{"--walk", "Q"} << "unknown argument --walk";
    }
    void valuesAreCheckedAsTheRowSays() {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const shell::CommandRow* row = shell::findCommand(command.toStdString());
        QVERIFY(row != nullptr);
        QCOMPARE(QString::fromStdString(errorOf(*row, arguments)), message);
    }

    // `--json` without a file still writes to standard output for a release; an operation
    // after it is the operation, not a file.
    void aValueMayBeLeftOutWhereTheRowSays() {
        const shell::CommandRow& call = *shell::findCommand("call");
        for (const auto& [arguments, json, operands] :
             {std::tuple{QStringList{"first", "--json"}, "-", 1},
              std::tuple{QStringList{"--json", "first"}, "-", 1},
              std::tuple{QStringList{"first", "--json", "--trace"}, "-", 1},
              std::tuple{QStringList{"first", "--json", "out.json"}, "out.json", 1},
              std::tuple{QStringList{"first", "--json=-"}, "-", 1}}) {
            const shell::ParsedArguments parsed = shell::parseArguments(call, arguments);
            QCOMPARE(parsed.text("--json").value_or("(none)"), std::string(json));
            QCOMPARE(int(parsed.operands.size()), operands);
        }
        // run's --json always takes its file.
        QCOMPARE(errorOf(*shell::findCommand("run"), {"s.yaml", "--json"}),
                 std::string("missing value for --json"));
    }

    void unknownCommandsAreRefusedNamingEveryCommand() {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        QCOMPARE(shell::runConsole({"fetch"}, {stdin, out, err}), 2);
        std::rewind(err);
        char buffer[512] = {};
        QVERIFY(std::fgets(buffer, sizeof buffer, err) != nullptr);
        QCOMPARE(QString::fromUtf8(buffer),
                 "dataquery-client: unknown command 'fetch' (the commands are " +
                     QString::fromStdString(shell::commandNames()) + ")\n");
        std::fclose(out);
        std::fclose(err);
    }

    void wholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        for (const char* good : {"0", "7", "-3", "9223372036854775807"}) {
            QTest::newRow(good) << good << true;
        }
        for (const char* bad :
             {"", " 1", "1 ", "+1", "1.5", "0x10", "9223372036854775808", "1e3"}) {
            QTest::newRow(bad) << bad << false;
        }
    }
    void wholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, read);
        const std::string value = text.toStdString();
        QCOMPARE(shell::parseWholeNumber(value, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max())
                     .has_value(),
                 read);
        QCOMPARE(shell::parseCount(value).has_value(), read && !value.starts_with('-'));
    }

    // A suite names arguments without "--", by the same rows as the command line.
    void suiteArgumentsAreNamedBare() {
        using dataquery::Operation;
        const auto failure = [](Operation op, std::string_view name, const std::string& value) {
            shell::CallBuilder builder(op, shell::CallSource::suite);
            try {
                builder.set(*shell::findCallArgument(name), value);
                builder.finish();
            } catch (const shell::CallArgumentError& error) {
                return std::string(error.what());
            }
            return std::string("(accepted)");
        };
        QCOMPARE(failure(Operation::first, "max", "ten"), std::string("bad number 'ten' for max"));
        QCOMPARE(failure(Operation::first, "reverse", "maybe"),
                 std::string("reverse takes true or false, not 'maybe'"));
        QCOMPARE(failure(Operation::test, "query", "Q"),
                 std::string("query does not apply to test"));
        QCOMPARE(failure(Operation::next, "max", "3"), std::string("next needs ref KEY"));
        // A flag set false is as good as left out.
        QCOMPARE(failure(Operation::getRowCount, "reverse", "false"), std::string("(accepted)"));
    }
};

QTEST_APPLESS_MAIN(CommandTableTest)
#include "command_table_test.moc"
