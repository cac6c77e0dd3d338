/*
 * Writes a finished Comparison as a list of difference lines, a readable report, a JSON document
 * or JUnit XML. The textual forms share the helpers that turn one field, cell or failure into a
 * single line, and caseDetails and rowsDetails stack those lines. The JSON is built from the
 * records directly and keeps their values unquoted. Failed sides are handled apart from
 * differences throughout, because a failed case may have no difference to show.
 */
#include "shell/compare/comparison_report.h"

#include <nlohmann/json.hpp>

#include "shell/app/json_output.h"
#include "shell/app/junit_writer.h"
#include "shell/app/report_text.h"
#include "shell/app/result_table.h"

namespace shell {

namespace {

// Values are quoted so that an empty one and one with spaces at its ends show as such.
std::string quoted(const std::string& value) {
    // A FieldDifference holds only texts, so a side that says nothing is recognised by this
    // spelling. shown() goes by the cell's kind instead and puts quotes round a cell whose text is
    // "(none)".
    if (value == "(none)") return value;
    return "\"" + value + "\"";
}

std::string keyList(const std::vector<std::int32_t>& keys) {
    std::string text;
    // The separator goes before each key but the first, so 3 and 7 give "3, 7" and an empty list
    // gives an empty text.
    for (const std::int32_t key : keys) text += (text.empty() ? "" : ", ") + std::to_string(key);
    return text;
}

// The peer's texts stay on their line and send no control sequence to a terminal.
std::string fieldLine(const FieldDifference& field) {
    return escapeControls(field.what + ": " + quoted(field.left) + " | " + quoted(field.right));
}

// "(none)" where the row has no such cell, nil for a nil value, else the quoted text.
std::string shown(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::absent:
            return "(none)";
        case CellValue::Kind::nil:
            return "nil";
        case CellValue::Kind::text:
            break;
    }
    return "\"" + value.text + "\"";
}

std::string cellLine(const CellDifference& cell) {
    // The finished line is escaped as a whole, so the column name is covered as well as the two
    // values.
    return escapeControls("key " + std::to_string(cell.key) + ", " + cell.column + ": " +
                          shown(cell.left) + " | " + shown(cell.right));
}

// Only a fault has a code to show. The last return serves the unsuccessful kind by elimination, so
// a new kind needs a branch of its own before it.
std::string failureLine(const char* side, const SideFailure& failure) {
    if (failure.kind == SideFailure::Kind::fault) {
        return escapeControls(std::string(side) + " side failed: fault code " +
                              quoted(failure.code) + ", fault text " + quoted(failure.text));
    }
    if (failure.kind == SideFailure::Kind::error) {
        return escapeControls(std::string(side) + " side failed: " + failure.text);
    }
    return escapeControls(std::string(side) + " side failed: unsuccessful, errorMessage " +
                          quoted(failure.text));
}

// What the case's header says of the sides that failed; empty when none did.
std::string failedSides(const ComparedCase& compared) {
    // Tests for both sides first, as either single test would also be true then. It asks only
    // whether a failure is there, not whether the options excuse it.
    if (compared.leftFailure && compared.rightFailure) return "both sides failed";
    if (compared.leftFailure) return "the left side failed";
    if (compared.rightFailure) return "the right side failed";
    return {};
}

std::string failureDetails(const ComparedCase& compared, const std::string& indent) {
    std::string text;
    if (compared.leftFailure) text += indent + failureLine("left", *compared.leftFailure) + "\n";
    if (compared.rightFailure) {
        text += indent + failureLine("right", *compared.rightFailure) + "\n";
    }
    return text;
}

// Stricter than ComparedCase::same(), which is also true for a case whose side failed before
// anything could differ.
bool caseSame(const ComparedCase& compared) {
    return compared.same() && !compared.troubled();
}

constexpr const char* rowsCaseName = "rows matched by primary key";

// The lines of a case's differences, as the text and the JUnit failure show them.
std::string caseDetails(const ComparedCase& compared, const std::string& indent) {
    // Each line ends with a line break, including the last; differenceLines depends on that when
    // it splits the text again.
    std::string text;
    for (const FieldDifference& field : compared.fields) text += indent + fieldLine(field) + "\n";
    for (const CellDifference& cell : compared.cells) text += indent + cellLine(cell) + "\n";
    return text;
}

// Says nothing of changed rows, whose cells are listed with their cases. The result is therefore
// empty when changed rows are the only difference.
std::string rowsDetails(const RowsSummary& rows, const std::string& indent) {
    std::string text;
    for (const FieldDifference& column : rows.columns) text += indent + fieldLine(column) + "\n";
    for (const FieldDifference& key : rows.keys) text += indent + fieldLine(key) + "\n";
    if (!rows.onlyLeft.empty()) {
        text += indent + "rows only left (" + std::to_string(rows.onlyLeft.size()) + "): keys " +
                keyList(rows.onlyLeft) + "\n";
    }
    if (!rows.onlyRight.empty()) {
        text += indent + "rows only right (" + std::to_string(rows.onlyRight.size()) + "): keys " +
                keyList(rows.onlyRight) + "\n";
    }
    if (rows.order) text += indent + fieldLine(*rows.order) + "\n";
    return text;
}

// Gives for example "8 rows unchanged, 2 changed, 1 only left, 0 only right". The uncompared rows
// are named only when there are some. No full stop or line break is added, as the callers end the
// line differently.
std::string countsLine(const RowsSummary& rows) {
    return std::to_string(rows.unchanged) + " rows unchanged, " + std::to_string(rows.changed) +
           " changed, " + std::to_string(rows.onlyLeft.size()) + " only left, " +
           std::to_string(rows.onlyRight.size()) + " only right" +
           (rows.uncompared != 0
                ? ", " + std::to_string(rows.uncompared) + " matched with no column compared"
                : std::string());
}

nlohmann::json fieldJson(const FieldDifference& field) {
    return {{"what", field.what}, {"left", field.left}, {"right", field.right}};
}

// A nil value is null, a cell the row lacks "(none)".
nlohmann::json cellJson(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::absent:
            return "(none)";
        case CellValue::Kind::nil:
            return nullptr;
        case CellValue::Kind::text:
            break;
    }
    return value.text;
}

// The object has the same three members for each kind, with the code as the record holds it, and a
// side that did not fail gives null.
nlohmann::json failureJson(const std::optional<SideFailure>& failure) {
    if (!failure) return nullptr;
    const char* kind = "fault";
    if (failure->kind == SideFailure::Kind::unsuccessful) kind = "unsuccessful";
    if (failure->kind == SideFailure::Kind::error) kind = "error";
    return {{"kind", kind}, {"code", failure->code}, {"text", failure->text}};
}

// These words are the "verdict" values in the JSON, so renaming one changes what readers of the
// document must expect.
const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::same:
            return "same";
        case Verdict::different:
            return "different";
        case Verdict::trouble:
            break;
    }
    return "trouble";
}

}  // namespace

// Lists differences only: a comparison in which a side failed and nothing differs gives an empty
// list, so the verdict has to be asked separately.
std::vector<std::string> differenceLines(const Comparison& comparison) {
    std::string text;
    for (const ComparedCase& compared : comparison.cases) text += caseDetails(compared, {});
    text += rowsDetails(comparison.rows, {});
    std::vector<std::string> lines;
    // Cuts at each line break and leaves the break out: "a\nb\n" gives "a" and "b". Text after the
    // last break would be dropped, which is why the helpers end every line with one. The values
    // add no breaks of their own, as their controls are escaped.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::string readableReport(const Comparison& comparison) {
    std::string text = "left:  " + comparison.left + "\nright: " + comparison.right + "\n";
    bool withRows = false;
    for (const ComparedCase& compared : comparison.cases) {
        // One case with rows is enough for the counts line at the end; a comparison of mere counts
        // or descriptions goes without it.
        withRows = withRows || compared.withRows;
        const std::string failed = failedSides(compared);
        // An excused failure with no differences reads "the same", though failureDetails still
        // lists the errors below it. A case that differs without a failure leaves this text empty,
        // and its header then ends after the row counts.
        const std::string said = caseSame(compared) ? "the same" : failed;
        // A case "page 1" with 10 and 9 rows and a failed left side gives "page 1: 10 rows left, 9
        // right, the left side failed"; one without rows has the outcome right after the colon.
        text += compared.name + ":" +
                (compared.withRows ? " " + std::to_string(compared.leftRows) + " rows left, " +
                                         std::to_string(compared.rightRows) + " right"
                                   : std::string()) +
                (said.empty() ? "" : (compared.withRows ? ", " : " ") + said) + "\n";
        text += failureDetails(compared, "  ");
        text += caseDetails(compared, "  ");
    }
    // Not indented, because these lines concern the rows of all cases together and not the last
    // case printed.
    text += rowsDetails(comparison.rows, "");
    if (withRows) text += countsLine(comparison.rows) + ".\n";
    switch (comparison.verdict()) {
        case Verdict::same:
            text += "The same.\n";
            break;
        case Verdict::different:
            text += "Different.\n";
            break;
        case Verdict::trouble:
            text += "Trouble: a side failed.\n";
            break;
    }
    return text;
}

std::string jsonReport(const Comparison& comparison) {
    nlohmann::json cases = nlohmann::json::array();
    for (const ComparedCase& compared : comparison.cases) {
        nlohmann::json fields = nlohmann::json::array();
        for (const FieldDifference& field : compared.fields) fields.push_back(fieldJson(field));
        nlohmann::json cells = nlohmann::json::array();
        for (const CellDifference& cell : compared.cells) {
            cells.push_back({{"key", cell.key},
                             {"column", cell.column},
                             {"left", cellJson(cell.left)},
                             {"right", cellJson(cell.right)}});
        }
        // "same" and "troubled" are both false for a case that merely differs. An excused failure
        // has "troubled" false while the failure objects are still filled in, so a reader should
        // not take their presence for trouble.
        cases.push_back({{"name", compared.name},
                         {"same", caseSame(compared)},
                         {"troubled", compared.troubled()},
                         {"leftFailure", failureJson(compared.leftFailure)},
                         {"rightFailure", failureJson(compared.rightFailure)},
                         {"leftRows", compared.leftRows},
                         {"rightRows", compared.rightRows},
                         {"fields", std::move(fields)},
                         {"cells", std::move(cells)}});
    }
    const RowsSummary& rows = comparison.rows;
    nlohmann::json columns = nlohmann::json::array();
    for (const FieldDifference& column : rows.columns) columns.push_back(fieldJson(column));
    nlohmann::json keys = nlohmann::json::array();
    for (const FieldDifference& key : rows.keys) keys.push_back(fieldJson(key));
    // The top "same" comes from the verdict and not from Comparison::same(), which would be true
    // for a failed side without differences. The repeated keys go out as "duplicateKeys", and
    // "order" is null when the order of the keys does not differ.
    const nlohmann::json document = {
        {"left", comparison.left},
        {"right", comparison.right},
        {"same", comparison.verdict() == Verdict::same},
        {"verdict", verdictName(comparison.verdict())},
        {"cases", std::move(cases)},
        {"rows",
         {{"unchanged", rows.unchanged},
          {"changed", rows.changed},
          {"uncompared", rows.uncompared},
          {"onlyLeft", rows.onlyLeft},
          {"onlyRight", rows.onlyRight},
          {"columns", std::move(columns)},
          {"duplicateKeys", std::move(keys)},
          {"order", rows.order ? fieldJson(*rows.order) : nlohmann::json(nullptr)}}}};
    return jsonDocument(document);
}

std::string junitReport(const Comparison& comparison) {
    const std::string suite = "diff " + comparison.left + " " + comparison.right;
    JunitWriter writer;
    // The suite has to be added before its cases, as the number returned here is what ties each
    // case to it.
    const std::size_t number = writer.addSuite(suite, {}, comparison.seconds);
    // Trouble makes the case an error whatever the details say. Otherwise the details decide: an
    // empty text leaves the case as passed, any other makes it a failure.
    const auto testCase = [&](const std::string& name, const std::string& details,
                              bool troubled = false) {
        JunitCase compared{suite, name};
        if (troubled) {
            compared.result = JunitCase::Result::error;
            compared.message = "a side failed";
            compared.details = details;
        } else if (!details.empty()) {
            compared.result = JunitCase::Result::failure;
            compared.message = "the two sides differ";
            compared.details = details;
        }
        writer.add(number, compared);
    };
    for (const ComparedCase& compared : comparison.cases) {
        // The same error on both sides, excused by the options, passes.
        const std::string differences = caseDetails(compared, "");
        // Failures are written out for a troubled case, and also for an excused one that still has
        // differences, where they give the context of the failure. With neither trouble nor
        // differences the details stay empty and the case passes.
        testCase(compared.name,
                 compared.troubled() || !differences.empty()
                     ? failureDetails(compared, "") + differences
                     : std::string(),
                 compared.troubled());
    }
    // The counts line is needed for more than information: with changed rows alone rowsDetails is
    // empty, and empty details would make testCase report a pass.
    testCase(rowsCaseName, comparison.rows.same()
                               ? std::string()
                               : rowsDetails(comparison.rows, "") + countsLine(comparison.rows));
    std::string xml;
    // The writer hands its output over in pieces, which are joined here into the one string
    // returned.
    writer.write(comparison.seconds, [&](std::string_view piece) { xml += piece; });
    return xml;
}

}  // namespace shell
