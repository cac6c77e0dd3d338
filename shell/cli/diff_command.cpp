#include "shell/cli/diff_command.h"

#include <optional>

#include "shell/app/error_text.h"
#include "shell/app/params_json.h"
#include "shell/app/report_file.h"
#include "shell/app/result_table.h"
#include "shell/app/service_session.h"
#include "shell/app/service_side.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/call_arguments.h"
#include "shell/cli/console_output.h"
#include "shell/compare/comparison_report.h"
#include "shell/compare/service_comparison.h"

namespace shell {

namespace {

namespace p = dataquery::parameters;

// A walk's page size when --max does not say: fewer round trips than a call's default.
constexpr std::int32_t walkPageSize = 100;

struct DiffArguments {
    bool help = false;
    std::string left;
    std::string right;
    std::optional<std::string> walkQuery;
    std::optional<std::int64_t> maxRows;
    bool json = false;
    std::optional<std::string> junitFile;
    CompareOptions options;
    CallArguments call;
};

// Whether a call option takes a value, as the call command's table says.
bool takesValue(const QString& name) {
    for (const CallOptionDescription& option : callOptionDescriptions()) {
        if (QString::fromStdString(option.name) == name) return !option.placeholder.empty();
    }
    return false;
}

DiffArguments parseDiffArguments(const QStringList& arguments) {
    DiffArguments result;
    std::vector<std::string> positional;
    QStringList forwarded;  // the call's options, parsed as the call command parses them
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-'))) {
            positional.push_back(argument.toStdString());
            continue;
        }
        const qsizetype start = i;
        ArgumentOption option(arguments, i);
        const QString& name = option.name();
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            result.help = option.flag();
        } else if (name == QStringLiteral("--walk")) {
            result.walkQuery = checkedArgument("--walk", option.value());
        } else if (name == QStringLiteral("--max-rows")) {
            result.maxRows = countArgument("--max-rows", option.value());
        } else if (name == QStringLiteral("--ignore-column")) {
            result.options.ignoredColumns.push_back(option.value());
        } else if (name == QStringLiteral("--ignore-order")) {
            result.options.ignoreOrder = option.flag();
        } else if (name == QStringLiteral("--ignore-case-columns")) {
            result.options.ignoreCaseColumns = option.flag();
        } else if (name == QStringLiteral("--same-errors")) {
            result.options.sameErrors = option.flag();
        } else if (name == QStringLiteral("--json")) {
            result.json = option.flag();
        } else if (name == QStringLiteral("--junit")) {
            result.junitFile = option.value();
        } else if (name == QStringLiteral("--trace")) {
            throw CommandLineError("--trace does not apply to diff");
        } else {
            // Passed on whole: "--name value" or "--name=value".
            if (takesValue(name)) option.value();
            for (qsizetype j = start; j <= i; ++j) forwarded << arguments[j];
        }
    }
    if (result.help) return result;
    if (positional.size() < 2) throw CommandLineError("diff needs LEFT and RIGHT");
    result.left = positional[0];
    result.right = positional[1];
    QStringList callArguments;
    if (result.walkQuery) {
        if (positional.size() > 2) {
            throw CommandLineError("--walk compares whole browsers: no OPERATION with it");
        }
        callArguments << QStringLiteral("first") << QStringLiteral("--query")
                      << QString::fromStdString(*result.walkQuery);
    } else {
        if (positional.size() < 3)
            throw CommandLineError("diff needs an OPERATION or --walk QUERY");
        if (positional.size() > 3) {
            throw CommandLineError("unexpected argument " + positional[3]);
        }
        if (result.maxRows) throw CommandLineError("--max-rows applies to --walk only");
        callArguments << QString::fromStdString(positional[2]);
    }
    result.call = parseCallArguments(callArguments + forwarded);
    if (result.walkQuery && !result.call.gave(p::maxCount)) {
        result.call.call.set(p::maxCount, walkPageSize);
    }
    if (result.walkQuery && result.call.call.number(p::maxCount) <= 0) {
        throw CommandLineError("--max must be at least 1 for a walk");
    }
    return result;
}

int trouble(std::FILE* err, const std::string& message) {
    writeText(err, "dataquery-client diff: " + message + "\n");
    return 2;
}

}  // namespace

bool isDiffCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("diff");
}

int runDiffCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    DiffArguments diff;
    dataquery::DataQueryParams params;
    try {
        diff = parseDiffArguments(arguments);
        if (diff.help) {
            writeText(out, diffUsageText());
            return 0;
        }
        params = callParams(diff.call);
    } catch (const std::runtime_error& error) {  // CommandLineError, ParamsJsonError
        return trouble(err, std::string(error.what()) +
                                "\nRun 'dataquery-client diff --help' for the options.");
    }

    std::optional<ServiceSession> sides[2];
    const std::string* names[2] = {&diff.left, &diff.right};
    for (int i = 0; i < 2; ++i) {
        const char* which = i == 0 ? "left" : "right";
        try {
            sides[i].emplace(resolveSideSettings(*names[i], diff.call.settings),
                             SessionOptions{sideLabel(*names[i]), nullptr, {}});
        } catch (const SettingsError& error) {
            return trouble(err,
                           "the " + std::string(which) + " side (" + sideLabel(*names[i]) +
                               "): " + withFullStop(QString::fromUtf8(error.what())).toStdString());
        }
    }
    // The query and browser names no option gave: the left side's browser setting, so
    // both sides get the same call.
    completeCall(diff.call, sides[0]->settings().service.browserName);

    ComparisonRequest request{diff.call.call, params, diff.walkQuery.has_value(), diff.maxRows,
                              diff.options};
    Comparison comparison;
    try {
        comparison = compareServices(*sides[0], *sides[1], request);
    } catch (const ComparisonTrouble& error) {  // SideTrouble, a refused option
        return trouble(err, escapeControls(error.what()));
    }
    comparison.left = sides[0]->label();
    comparison.right = sides[1]->label();
    // What either service answered may echo a secret of either side.
    const auto redacted = [&sides](std::string text) {
        return sides[1]->redacted(sides[0]->redacted(std::move(text)));
    };

    if (diff.junitFile) {
        try {
            ReportFile file(*diff.junitFile, out);
            file.write(redacted(junitReport(comparison)));
            file.commit();
        } catch (const std::runtime_error&) {
            return trouble(err, "cannot write the JUnit report to " + *diff.junitFile);
        }
    }
    // A report on standard output stands there alone.
    if (diff.junitFile != ReportFile::standardOutputPath) {
        writeText(out, redacted(diff.json ? jsonReport(comparison) : readableReport(comparison)));
    }
    switch (comparison.verdict()) {
        case Verdict::same:
            return 0;
        case Verdict::different:
            return 1;
        case Verdict::trouble:
            break;
    }
    return 2;
}

QString diffUsageText() {
    QString text = QStringLiteral(
        "Usage: dataquery-client diff LEFT RIGHT OPERATION [call's options] [options]\n"
        "       dataquery-client diff LEFT RIGHT --walk QUERY [--max N] [--max-rows N] "
        "[options]\n"
        "\n"
        "Makes the same call on two services and compares the results as records, never\n"
        "as XML text: successful and errorMessage, a fault's code and text, a count, a\n"
        "browser's description, the columns (by alias, with their type), then the rows\n"
        "matched by primary key: rows only left, rows only right, changed cells, and the\n"
        "order of the keys. --walk pages through both whole browsers side by side.\n"
        "LEFT and RIGHT are profile names or endpoint URLs; a URL takes the other settings\n"
        "from the current ones. The settings options given apply to both sides; the query\n"
        "and browser names not given are the left side's browser setting.\n"
        "The call's options are those of 'dataquery-client call OPERATION'.\n"
        "\n");
    text += optionHelpLine("--walk", "QUERY", "compare the whole query, page by page");
    text += optionHelpLine("--max", "N",
                           "the page size; of a walk default " + std::to_string(walkPageSize));
    text += optionHelpLine("--max-rows", "N", "a walk reads at most N rows of each side");
    text += optionHelpLine("--ignore-column", "NAME",
                           "leave this column out (by alias; may be repeated)");
    text += optionHelpLine("--ignore-order", {}, "rows in another order are the same");
    text += optionHelpLine("--ignore-case-columns", {},
                           "match column aliases without regard to letter case");
    text += optionHelpLine("--same-errors", {},
                           "an unsuccessful result on both sides with the same\n"
                           "error text is the same");
    text += optionHelpLine("--json", {}, "print the comparison as one JSON document");
    text += optionHelpLine("--junit", "FILE",
                           "also write a JUnit report: a case per call or page, and\n"
                           "one for the rows matched by key; -: standard output,\n"
                           "instead of the comparison");
    text += settingsOptionsHelp();
    text += optionHelpLine("--help", {}, "show this text");
    text += QStringLiteral(
        "\nExit 0 when the two sides are the same, 1 when they differ, 2 for trouble:\n"
        "bad arguments, an unknown profile, an ignored column neither side has, a side\n"
        "that could not be called, or a side that failed (a fault, or a result with\n"
        "successful false) whatever the other side answered; with --same-errors the same\n"
        "unsuccessful result on both sides is the same. A fault is always trouble.\n");
    return text;
}

std::vector<OptionDescription> diffOptionDescriptions() {
    std::vector<OptionDescription> options{{"--walk", "QUERY"},
                                           {"--max-rows", "N"},
                                           {"--ignore-column", "NAME"},
                                           {"--ignore-order", ""},
                                           {"--ignore-case-columns", ""},
                                           {"--same-errors", ""},
                                           {"--json", ""},
                                           {"--junit", "FILE"}};
    for (const CallOptionDescription& option : callOptionDescriptions()) {
        if (option.name == "--json" || option.name == "--trace") continue;
        options.push_back({option.name, option.placeholder});
    }
    return options;
}

}  // namespace shell
