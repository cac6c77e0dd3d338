/*
 * Makes the same call on two services, compares the answers and gives the outcome as reports and
 * an exit code. diffArgumentsOf turns the parsed options into one DiffArguments; runDiff opens a
 * session for each side, completes the call from the left side's settings, has the services
 * compared and writes the reports. A side that could not be called still yields a Comparison, so
 * the report files are written then too. Report texts pass through the redaction of both sessions
 * first.
 */
#include "shell/cli/diff_command.h"

#include <optional>

#include "shell/app/error_text.h"
#include "shell/app/report_file.h"
#include "shell/app/result_table.h"
#include "shell/app/service_session.h"
#include "shell/app/service_side.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/call_options.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/compare/comparison_report.h"
#include "shell/compare/service_comparison.h"

namespace shell {

namespace {

namespace p = dataquery::parameters;

// A walk's page size when --max does not say: fewer round trips than a call's default.
constexpr std::int32_t walkPageSize = 100;

// What the command line asks for, before any session is opened. walkQuery selects the mode: when
// set, a whole query is paged through and maxRows may limit it; when empty, one named operation is
// called and maxRows is empty as well.
struct DiffArguments {
    std::string left;
    std::string right;
    std::optional<std::string> walkQuery;
    std::optional<std::int64_t> maxRows;
    std::optional<std::string> json;
    std::optional<std::string> junitFile;
    CompareOptions options;
    CallRequest call;
    SettingsValues settings;
};

// Checks which options go together and raises CommandLineError before either side's settings are
// resolved. The operation has to be settled before callFromOptions builds the call, and the walk's
// query and page size are put into the finished call afterwards.
DiffArguments diffArgumentsOf(const ParsedArguments& parsed) {
    DiffArguments result;
    const std::vector<std::string>& operands = parsed.operands;
    // Only two operands are required at this point, because whether a third is needed or forbidden
    // depends on --walk.
    if (operands.size() < 2) throw CommandLineError("diff needs LEFT and RIGHT");
    result.left = operands[0];
    result.right = operands[1];
    if (const auto walk = parsed.text("--walk"))
        result.walkQuery = checkedArgument("--walk", *walk);
    result.maxRows = parsed.count("--max-rows");
    result.options.ignoredColumns = parsed.texts("--ignore-column");
    result.options.ignoreOrder = parsed.has("--ignore-order");
    result.options.ignoreCaseColumns = parsed.has("--ignore-case-columns");
    result.options.sameErrors = parsed.has("--same-errors");
    result.json = parsed.text("--json");
    result.junitFile = parsed.text("--junit");
    result.settings = parsed.settings;
    // A walk names no operation and keeps this one; without --walk it is replaced by the operand
    // below.
    dataquery::Operation operation = dataquery::Operation::first;
    if (result.walkQuery) {
        if (operands.size() > 2) {
            throw CommandLineError("--walk compares whole browsers: no OPERATION with it");
        }
    } else {
        if (operands.size() < 3) throw CommandLineError("diff needs an OPERATION or --walk QUERY");
        if (result.maxRows) throw CommandLineError("--max-rows applies to --walk only");
        operation = operationNamed(operands[2]);
    }
    result.call = callFromOptions(operation, parsed);
    if (result.walkQuery) {
        result.call.call.set(p::queryName, *result.walkQuery);
        // Setting the value alone is not enough: the query must also count as given, because
        // complete() later fills in names that no option gave.
        result.call.given.push_back(&p::queryName);
        // The default of 100 applies only when --max is absent. An explicit --max 0 is left as it
        // is, so the next check refuses it and does not silently turn it into 100.
        if (!result.call.gave(p::maxCount)) result.call.call.set(p::maxCount, walkPageSize);
        if (result.call.call.number(p::maxCount) <= 0) {
            throw CommandLineError("--max must be at least 1 for a walk");
        }
    }
    return result;
}

// A comparison of nothing: the sides that could not be called, each with why.
Comparison uncalledComparison(const SideTrouble& error, const DiffArguments& diff) {
    ComparedCase compared;
    // The case is named after what was asked for: "walk " and the query for a walk, otherwise the
    // operation's name.
    compared.name = diff.walkQuery ? "walk " + *diff.walkQuery
                                   : std::string(operationName(diff.call.call.operation));
    compared.withRows = false;
    // An empty text means that this side had no trouble, and it then gets no failure. Both sides
    // can have one at once.
    if (!error.leftError.empty()) {
        compared.leftFailure = SideFailure{SideFailure::Kind::error, {}, error.leftError};
    }
    if (!error.rightError.empty()) {
        compared.rightFailure = SideFailure{SideFailure::Kind::error, {}, error.rightError};
    }
    Comparison comparison;
    comparison.cases.push_back(std::move(compared));
    return comparison;
}

// Returns the exit code, so a caller can write its message and leave in one statement. The code is
// 2 because 1 already means that the sides differ.
int trouble(std::FILE* err, const std::string& message) {
    writeText(err, "dataquery-client diff: " + message + "\n");
    return 2;
}

// Works in a fixed order: arguments, settings of both sides, comparison, report files, text, exit
// code. A failure in the arguments, the settings or a report file ends the command at once with 2;
// a side that cannot be called does not, since the reports still have to be written.
int runDiff(const ParsedArguments& parsed, const CommandContext& context) {
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    DiffArguments diff;
    dataquery::DataQueryParams params;
    try {
        diff = diffArgumentsOf(parsed);
        // Inside the try because making the record can fail on what the user typed, and that
        // deserves the same pointer to --help.
        params = diff.call.paramsRecord();
    } catch (const std::runtime_error& error) {  // CommandLineError, ParamsJsonError
        return trouble(err, std::string(error.what()) +
                                "\nRun 'dataquery-client diff --help' for the options.");
    }

    // Each session is made in the loop once its settings are resolved, and a failure there
    // returns. After the loop both optionals are therefore filled and can be dereferenced.
    std::optional<ServiceSession> sides[2];
    const std::string* names[2] = {&diff.left, &diff.right};
    for (int i = 0; i < 2; ++i) {
        const char* which = i == 0 ? "left" : "right";
        try {
            // Both sides get the same option values, so an option given once applies to left and
            // right alike.
            sides[i].emplace(resolveSideSettings(*names[i], diff.settings),
                             SessionOptions{sideLabel(*names[i]), nullptr, {}});
        } catch (const SettingsError& error) {
            return trouble(err,
                           "the " + std::string(which) + " side (" + sideLabel(*names[i]) +
                               "): " + withFullStop(QString::fromUtf8(error.what())).toStdString());
        }
    }
    // The query and browser names no option gave: the left side's browser setting, so
    // both sides get the same call.
    diff.call.complete(sides[0]->settings().service.browserName);

    // Built only now, because it takes over diff.call, which must already have its missing names
    // filled in.
    ComparisonRequest request{diff.call.call, params, diff.walkQuery.has_value(), diff.maxRows,
                              diff.options};
    Comparison comparison;
    // Stays true only if the comparison really took place; the readable text depends on it, while
    // the report files do not.
    bool calledBoth = true;
    try {
        comparison = compareServices(*sides[0], *sides[1], request);
    } catch (const SideTrouble& error) {
        // The reports still say so: a gate reading them must not find none, or an old one.
        writeText(err, "dataquery-client diff: " + escapeControls(error.what()) + "\n");
        comparison = uncalledComparison(error, diff);
        calledBoth = false;
    } catch (const ComparisonTrouble& error) {  // a refused option
        // Unlike a side that cannot be called, a refused option ends the command without any
        // report.
        return trouble(err, escapeControls(error.what()));
    }
    // Set here for both outcomes, as uncalledComparison leaves the labels out.
    comparison.left = sides[0]->label();
    comparison.right = sides[1]->label();
    // What either service answered may echo a secret of either side.
    const auto redacted = [&sides](std::string text) {
        // Both sessions have to clean the text, because each knows its own secrets and an answer
        // from one side may repeat one of the other's. The left session goes first and the right
        // one works on its result.
        return sides[1]->redacted(sides[0]->redacted(std::move(text)));
    };

    // The report files come before the readable text, so when one cannot be written the command
    // ends with 2 and no text, even if the sides were the same. The JUnit report is first; if it
    // fails, the JSON report is not attempted.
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
    if (diff.json) {
        try {
            ReportFile file(*diff.json, out);
            file.write(redacted(jsonReport(comparison)));
            file.commit();
        } catch (const std::runtime_error&) {
            return trouble(err, "cannot write the JSON report to " + *diff.json);
        }
    }
    // A report on standard output stands there alone; standard error told a side's trouble.
    if (calledBoth && diff.junitFile != ReportFile::standardOutputPath &&
        diff.json != ReportFile::standardOutputPath) {
        // An option that was not given is an empty optional and compares unequal to the path. The
        // text is therefore written when no report was asked for or when the reports go to files,
        // and left out as soon as one takes standard output.
        writeText(out, redacted(readableReport(comparison)));
    }
    switch (comparison.verdict()) {
        case Verdict::same:
            return 0;
        case Verdict::different:
            return 1;
        case Verdict::trouble:
            break;
    }
    // Reached for a verdict of trouble, with the same code that trouble() returns.
    return 2;
}

}  // namespace

CommandRow diffRow() {
    CommandRow row;
    row.name = "diff";
    row.usage = {"diff LEFT RIGHT OPERATION [call's options] [options]",
                 "diff LEFT RIGHT --walk QUERY [--max N] [--max-rows N] [options]"};
    row.summary = "compare two services (profiles or URLs) on the same call";
    row.description =
        "Makes the same call on two services and compares the results as records, never\n"
        "as XML text: successful and errorMessage, a fault's code and text, a count, a\n"
        "browser's description, the columns (by alias, with their type), then the rows\n"
        "matched by primary key: rows only left, rows only right, changed cells, and the\n"
        "order of the keys. --walk pages through both whole browsers side by side.\n"
        "LEFT and RIGHT are profile names or endpoint URLs; a URL takes the other settings\n"
        "from the current ones. The settings options given apply to both sides; the query\n"
        "and browser names not given are the left side's browser setting.\n"
        "The call's options are those of 'dataquery-client call OPERATION'.\n";
    // These words do not limit the operands, since LEFT and RIGHT are not among them;
    // operationNamed is what refuses an unknown operation.
    for (const dataquery::Operation op : dataquery::allOperations()) {
        row.operandWords.push_back(operationName(op));
    }
    // LEFT, RIGHT and OPERATION. A walk takes just two, but the row cannot express that, so
    // diffArgumentsOf refuses the third.
    row.mostOperands = 3;
    row.options = {
        {"--walk", "QUERY", OptionValue::text, "compare the whole query, page by page"},
        {"--max-rows", "N", OptionValue::count, "a walk reads at most N rows of each side"},
        {"--ignore-column", "NAME", OptionValue::text,
         "leave this column out (by alias; may be repeated)"},
        {"--ignore-order", "", OptionValue::none, "rows in another order are the same"},
        {"--ignore-case-columns", "", OptionValue::none,
         "match column aliases without regard to letter case"},
        {"--same-errors", "", OptionValue::none,
         "an unsuccessful result on both sides with the same\n"
         "error text is the same"},
    };
    row.options.push_back(jsonReportOption("the comparison", "the text"));
    row.options.push_back({"--junit", "FILE", OptionValue::file,
                           "also write a JUnit report: a case per call or page, and\n"
                           "one for the rows matched by key; -: standard output,\n"
                           "instead of the text"});
    // The vector returned here lives until the loop ends, so its rows can be changed in place and
    // then moved out.
    for (OptionRow& option : callArgumentRows()) {
        // A walk's page size has its own default.
        if (option.argument->parameter->name == p::maxCount.name) {
            // The number comes from walkPageSize, the constant diffArgumentsOf applies, so the
            // help follows when it changes.
            option.help = "the page size; of a walk default " + std::to_string(walkPageSize);
        }
        row.options.push_back(std::move(option));
    }
    row.notes =
        "Exit 0 when the two sides are the same, 1 when they differ, 2 for trouble:\n"
        "bad arguments, an unknown profile, an ignored column neither side has, a side\n"
        "that could not be called, or a side that failed (a fault, or a result with\n"
        "successful false) whatever the other side answered; with --same-errors the same\n"
        "unsuccessful result on both sides is the same. A fault is always trouble.\n";
    row.run = runDiff;
    return row;
}

// Needs diffRow() to be in commandTable(), as the result of findCommand is dereferenced directly.
int runDiffCommand(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("diff"), arguments, {stdin, out, err});
}

}  // namespace shell
