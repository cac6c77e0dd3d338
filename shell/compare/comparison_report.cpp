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
    if (value == "(none)") return value;
    return "\"" + value + "\"";
}

std::string keyList(const std::vector<std::int32_t>& keys) {
    std::string text;
    for (const std::int32_t key : keys) text += (text.empty() ? "" : ", ") + std::to_string(key);
    return text;
}

// The peer's texts stay on their line and send no control sequence to a terminal.
std::string fieldLine(const FieldDifference& field) {
    return escapeControls(field.what + ": " + quoted(field.left) + " | " + quoted(field.right));
}

std::string cellLine(const CellDifference& cell) {
    return escapeControls("key " + std::to_string(cell.key) + ", " + cell.column + ": " +
                          quoted(cell.left) + " | " + quoted(cell.right));
}

constexpr const char* rowsCaseName = "rows matched by primary key";

// The lines of a case's differences, as the text and the JUnit failure show them.
std::string caseDetails(const ComparedCase& compared, const std::string& indent) {
    std::string text;
    for (const FieldDifference& field : compared.fields) text += indent + fieldLine(field) + "\n";
    for (const CellDifference& cell : compared.cells) text += indent + cellLine(cell) + "\n";
    return text;
}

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

std::string countsLine(const RowsSummary& rows) {
    return std::to_string(rows.unchanged) + " rows unchanged, " + std::to_string(rows.changed) +
           " changed, " + std::to_string(rows.onlyLeft.size()) + " only left, " +
           std::to_string(rows.onlyRight.size()) + " only right";
}

nlohmann::json fieldJson(const FieldDifference& field) {
    return {{"what", field.what}, {"left", field.left}, {"right", field.right}};
}

}  // namespace

std::vector<std::string> differenceLines(const Comparison& comparison) {
    std::string text;
    for (const ComparedCase& compared : comparison.cases) text += caseDetails(compared, {});
    text += rowsDetails(comparison.rows, {});
    std::vector<std::string> lines;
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
        withRows = withRows || compared.withRows;
        text += compared.name + ":" +
                (compared.withRows ? " " + std::to_string(compared.leftRows) + " rows left, " +
                                         std::to_string(compared.rightRows) + " right"
                                   : std::string()) +
                (compared.same() ? (compared.withRows ? ", the same" : " the same") : "") + "\n";
        text += caseDetails(compared, "  ");
    }
    text += rowsDetails(comparison.rows, "");
    if (withRows) text += countsLine(comparison.rows) + ".\n";
    text += comparison.same() ? "The same.\n" : "Different.\n";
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
                             {"left", cell.left},
                             {"right", cell.right}});
        }
        cases.push_back({{"name", compared.name},
                         {"same", compared.same()},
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
    const nlohmann::json document = {
        {"left", comparison.left},
        {"right", comparison.right},
        {"same", comparison.same()},
        {"cases", std::move(cases)},
        {"rows",
         {{"unchanged", rows.unchanged},
          {"changed", rows.changed},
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
    const std::size_t number = writer.addSuite(suite, {}, comparison.seconds);
    const auto testCase = [&](const std::string& name, const std::string& details) {
        JunitCase compared{suite, name};
        if (!details.empty()) {
            compared.result = JunitCase::Result::failure;
            compared.message = "the two sides differ";
            compared.details = details;
        }
        writer.add(number, compared);
    };
    for (const ComparedCase& compared : comparison.cases) {
        testCase(compared.name, caseDetails(compared, ""));
    }
    testCase(rowsCaseName, comparison.rows.same()
                               ? std::string()
                               : rowsDetails(comparison.rows, "") + countsLine(comparison.rows));
    std::string xml;
    writer.write(comparison.seconds, [&](std::string_view piece) { xml += piece; });
    return xml;
}

}  // namespace shell
