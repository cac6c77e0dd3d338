/*
 * Reads a suite's YAML text into a Suite and refuses what could not run, with the place in the
 * file. The raw text is checked before YAML is parsed; then SuiteReader takes the cases in file
 * order, each one checked against the names and saved variables of those before it. Every call a
 * case can make is also built once with placeholder values, so bad arguments surface at load time.
 * Helper functions turn the smaller parts, such as arguments and expectations, into plain structs.
 */
#include "shell/suite/suite_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <yaml-cpp/yaml.h>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "shell/app/call_arguments.h"
#include "shell/app/value_text.h"
#include "shell/suite/case_call.h"
#include "shell/suite/case_chunks.h"
#include "shell/suite/each_file.h"
#include "shell/suite/yaml_expansion.h"
#include "shell/suite/yaml_reader.h"

namespace shell::suite {

namespace {

using dataquery::Operation;

// A plain scalar becomes the text and leaves the kind at its default; a map picks a pattern or a
// range. So "Oslo" is text, {match: "^O"} a pattern and {min: 5} a range with no upper bound.
ValueMatch valueMatch(YamlReader& reader, const YAML::Node& node, const std::string& what) {
    ValueMatch match;
    if (!node.IsMap()) {
        match.text = reader.scalar(node, what);
        return match;
    }
    reader.checkKeys(node, {"match", "min", "max"}, what);
    if (const YAML::Node pattern = node["match"]) {
        if (node["min"] || node["max"]) reader.fail(node, what + ": match or min/max, not both");
        match.kind = ValueMatch::Kind::matches;
        match.text = reader.text(pattern, what + ": match");
        // Compiled only to find a bad pattern while its place in the file is known; the match
        // keeps the pattern as text.
        const QRegularExpression expression(QString::fromStdString(match.text));
        if (!expression.isValid()) {
            reader.fail(pattern, what + ": not a regular expression: " +
                                     expression.errorString().toStdString());
        }
        return match;
    }
    match.kind = ValueMatch::Kind::between;
    if (const YAML::Node least = node["min"]) match.min = reader.number(least, what + ": min");
    if (const YAML::Node most = node["max"]) match.max = reader.number(most, what + ": max");
    // An empty map passes the key check above, so it is caught here: a range without either bound
    // would test nothing.
    if (!match.min && !match.max) reader.fail(node, what + " needs match, min or max");
    return match;
}

// The largest 32-bit signed value. As the constant is 64-bit, -maxCountValue - 1 gives -2147483648
// without overflow, and keys read within these bounds survive the cast to int32_t unchanged.
constexpr std::int64_t maxCountValue = 2147483647;

Expectations expectations(YamlReader& reader, const YAML::Node& node) {
    reader.map(node, "expect");
    reader.checkKeys(node,
                     {"successful", "rows", "min-rows", "max-rows", "keys", "cells", "count",
                      "min-count", "max-count", "error", "fault", "max-ms", "warn-ms"},
                     "expect");
    Expectations expect;
    // An absent key leaves the optional empty, which is not the same as 0: "rows: 0" expects no
    // rows, while no rows entry expects nothing about them.
    const auto count = [&](const char* key, std::optional<std::int64_t>& into) {
        if (const YAML::Node value = node[key]) {
            into = reader.integer(value, key, 0, maxCountValue);
        }
    };
    if (const YAML::Node value = node["successful"])
        expect.successful = reader.flag(value, "successful");
    count("rows", expect.rows);
    count("min-rows", expect.minRows);
    count("max-rows", expect.maxRows);
    count("count", expect.count);
    count("min-count", expect.minCount);
    count("max-count", expect.maxCount);
    count("max-ms", expect.maxMs);
    count("warn-ms", expect.warnMs);
    if (const YAML::Node keys = node["keys"]) {
        reader.sequence(keys, "keys");
        // Set before the loop so that "keys: []" is kept as an expectation of an empty list,
        // distinct from a case without keys.
        expect.keys.emplace();
        for (const YAML::Node& key : keys) {
            expect.keys->push_back(static_cast<std::int32_t>(
                reader.integer(key, "a key", -maxCountValue - 1, maxCountValue)));
        }
    }
    if (const YAML::Node cells = node["cells"]) {
        reader.map(cells, "cells");
        // The nested map is flattened into one entry per cell: {7: {name: Ann, age: {min: 18}}}
        // gives (7, name) and (7, age), each with its own match.
        for (const auto& row : cells) {
            const auto key = static_cast<std::int32_t>(
                reader.integer(row.first, "a primary key", -maxCountValue - 1, maxCountValue));
            reader.map(row.second, "the cells of a row");
            for (const auto& cell : row.second) {
                const std::string column = reader.text(cell.first, "a column");
                expect.cells.push_back({key, column,
                                        valueMatch(reader, cell.second,
                                                   "cell " + std::to_string(key) + " " + column)});
            }
        }
    }
    if (const YAML::Node error = node["error"]) expect.error = valueMatch(reader, error, "error");
    if (const YAML::Node fault = node["fault"]) expect.fault = valueMatch(reader, fault, "fault");
    return expect;
}

// Reads a map of arguments, for args as well as for a row of each, keeping the order of the file.
// Values stay text and may still hold variables; they are resolved when a call is made from them.
Arguments arguments(YamlReader& reader, const YAML::Node& node, const std::string& what) {
    reader.map(node, what);
    Arguments result;
    std::set<std::string> seen;
    for (const auto& entry : node) {
        const std::string name = reader.text(entry.first, "an argument's name");
        if (!isArgumentName(name)) {
            std::string names;
            for (const CallArgument& known : callArguments()) {
                names += (names.empty() ? "" : ", ") + std::string(known.name);
            }
            std::string message = "unknown argument '" + name + "' (known: ";
            message += names + ")";
            reader.fail(entry.first, message);
        }
        // Iterating a YAML map can yield the same key twice, so repeats have to be looked for
        // here.
        if (!seen.insert(name).second)
            reader.fail(entry.first, "the argument '" + name + "' is repeated");
        Argument argument{name, {}};
        // This one argument may be written as a YAML map, which is turned into JSON text, or
        // directly as text. Both forms end up as a string, so later code need not tell them apart.
        if (name == dataquery::parameters::params.name) {
            if (entry.second.IsMap()) {
                argument.text = reader.json(entry.second, 0).dump();
            } else {
                argument.text = reader.text(entry.second, name);  // a JSON text
            }
        } else {
            argument.text = reader.scalar(entry.second, name);
        }
        result.push_back(std::move(argument));
    }
    return result;
}

// An unknown word gives nullopt, leaving the caller to report it with its place in the file.
std::optional<VariableSource> variableSource(const std::string& name) {
    if (name == "first-key") return VariableSource::firstKey;
    if (name == "last-key") return VariableSource::lastKey;
    if (name == "count") return VariableSource::count;
    if (name == "rows") return VariableSource::rows;
    return std::nullopt;
}

// Whether the operation takes the argument of that name.
bool appliesTo(const std::string& argument, Operation op) {
    const CallArgument* known = findCallArgument(argument);
    return known != nullptr && shell::appliesTo(*known, op);
}

// Defined by exclusion: an operation added to the enum counts as returning a page unless it is
// named here. readSaves relies on this to decide which values a case can save.
bool isPageOperation(Operation op) {
    return op != Operation::getRowCount && op != Operation::getBrowserQueryInfo;
}

// Carries what must be remembered from case to case while one suite is read. Cases have to be
// handed to readCase in file order, since a variable counts as known only once the case saving it
// has been read.
class SuiteReader {
public:
    SuiteReader(YamlReader& reader, Suite& suite) : reader_(reader), suite_(suite) {}

    // Reads one case and appends it to the suite. The steps depend on each other: data rows come
    // before saves, which are refused for cases with rows, and the uses are collected before the
    // calls are tried. A failure leaves the case out of the suite, as it is appended last.
    void readCase(const YAML::Node& node) {
        reader_.map(node, "a case");
        reader_.checkKeys(node,
                          {"name", "call", "walk", "args", "expect", "save", "each", "each-file"},
                          "a case");
        SuiteCase item;
        item.position = reader_.position(node.Mark());
        if (!node["name"]) reader_.fail(node, "a case needs a name");
        item.name = reader_.text(node["name"], "name");
        refuseRepeatedName(node["name"], item);
        const YAML::Node call = node["call"];
        const YAML::Node walk = node["walk"];
        if (call && walk) {
            reader_.fail(node, "the case '" + item.name +
                                   "' has both call and walk (it must have one of them)");
        }
        if (!call && !walk) {
            reader_.fail(node, "the case '" + item.name + "' needs either call or walk");
        }
        if (call) {
            const std::string operation = reader_.text(call, "call");
            const auto op = dataquery::findOperation(operation);
            if (!op) reader_.fail(call, "unknown operation '" + operation + "'");
            item.operation = *op;
        } else {
            item.walk = true;
            item.walkQuery = reader_.text(walk, "walk");
        }
        if (const YAML::Node args = node["args"]) item.arguments = arguments(reader_, args, "args");
        // Without args the list is empty, so the undefined node passed along is not looked at.
        if (item.walk) refuseWalkArguments(args(node), item.arguments);
        if (const YAML::Node expect = node["expect"]) {
            item.expect = expectations(reader_, expect);
            if (item.walk) refuseWalkExpectations(expect);
        }
        if (const YAML::Node each = node["each"]) {
            reader_.sequence(each, "each");
            for (const YAML::Node& row : each)
                item.eachRows.push_back(arguments(reader_, row, "a row of each"));
            // An empty eachRows later means a case without rows, which makes a single call, so
            // "each: []" must not get through as that.
            if (item.eachRows.empty()) reader_.fail(each, "each needs at least one row");
            if (item.walk) {
                for (const Arguments& row : item.eachRows) refuseWalkArguments(each, row);
            }
        }
        if (const YAML::Node file = node["each-file"]) {
            if (node["each"]) reader_.fail(file, "each or each-file, not both");
            item.eachFile = eachFilePath(reader_.text(file, "each-file"));
            checkColumns(file, item);
        }
        if (const YAML::Node save = node["save"]) readSaves(save, item);
        collectUses(node, item);
        checkCall(node, item);
        if (const YAML::Node file = node["each-file"]) checkEachFileRows(file, item);
        // Added after the case's own checks, so a case cannot use a variable that it saves itself;
        // the cases after it can.
        for (const SavedVariable& saved : item.saves) saved_.insert(saved.name);
        suite_.cases.push_back(std::move(item));
    }

private:
    static YAML::Node args(const YAML::Node& node) { return node["args"]; }

    // Reports and --filter know a case by its name: no two may share one.
    void refuseRepeatedName(const YAML::Node& name, const SuiteCase& item) {
        // emplace leaves an existing entry alone, so found is the earlier case and its position
        // can go into the message.
        const auto [found, added] = names_.emplace(item.name, item.position);
        if (!added) {
            reader_.fail(name, "the case name '" + item.name +
                                   "' is also the name of the case at " +
                                   std::to_string(found->second.line) + ":" +
                                   std::to_string(found->second.column) +
                                   " (reports tell cases by their names)");
        }
    }

    // Looks at the column names before any row is checked, so a wrong column is reported once for
    // the file and not as the fault of a row.
    void checkColumns(const YAML::Node& file, const SuiteCase& item) {
        std::vector<std::string> columns;
        try {
            columns = eachFileColumns(*item.eachFile);
        } catch (const SuiteError& error) {
            reader_.fail(file, error.what());
        }
        // A walk has no operation of its own; its arguments are checked as those of first, here
        // and wherever its calls are tried.
        const Operation op = item.walk ? Operation::first : item.operation;
        for (const std::string& column : columns) {
            if (item.walk && (column == "query" || column == "ref" || column == "comparison")) {
                reader_.fail(file, "a walk takes no " + column + " column");
            }
            if (!appliesTo(column, op)) {
                reader_.fail(file,
                             "the column '" + column + "' does not apply to " + operationName(op));
            }
        }
    }

    // Every row of the data file, read now: the call it makes with the case's arguments
    // (its columns count as arguments) and the variables its cells name. A small file's
    // rows are kept for the run.
    void checkEachFileRows(const YAML::Node& file, SuiteCase& item) {
        // The walked query is given apart from the arguments, so it is added to a copy to make a
        // complete call. The case's own list stays without it.
        Arguments walkArguments = item.arguments;
        if (item.walk) walkArguments.push_back({"query", item.walkQuery});
        const Operation op = item.walk ? Operation::first : item.operation;
        // Run on the file's rows by checkEachFile. Besides checking, it adds to item.uses the
        // variables not already found in the case's arguments, so collectUses has to come first.
        const auto check = [&](const Arguments& row) {
            for (const Argument& argument : row) {
                for (const std::string& name : variablesIn(argument.text)) {
                    if (!saved_.count(name)) {
                        throw SuiteError("no earlier case saves the variable " + name);
                    }
                    if (std::find(item.uses.begin(), item.uses.end(), name) == item.uses.end()) {
                        item.uses.push_back(name);
                    }
                }
            }
            makeCaseCall(op, walkArguments, &row, placeholder(), "browser");
        };
        try {
            EachFileRows rows = checkEachFile(*item.eachFile, check);
            // When the rows are not kept, eachRows stays empty and eachFile is what tells that the
            // case has data rows.
            if (rows.kept) item.eachRows = std::move(rows.rows);
        } catch (const SuiteError& error) {
            reader_.fail(file, "the case '" + item.name + "': " + error.what());
        }
    }

    // Answers 0 for any name, even one that no case saves. Trial calls therefore cannot reveal an
    // unknown variable; collectUses and the row check look for those.
    static VariableLookup placeholder() {
        return [](const std::string&) -> std::optional<std::string> { return "0"; };
    }

    // The node serves only to place the error. The same test is used for args and for each row,
    // because a row could otherwise bring in a query of its own.
    void refuseWalkArguments(const YAML::Node& node, const Arguments& given) {
        for (const Argument& argument : given) {
            if (argument.name == "query" || argument.name == "ref" ||
                argument.name == "comparison") {
                reader_.fail(node, "a walk takes no " + argument.name +
                                       " argument (it walks the query it names)");
            }
        }
    }

    // A walk's pages must all succeed, and it counts its rows itself.
    void refuseWalkExpectations(const YAML::Node& expect) {
        for (const char* key :
             {"successful", "error", "fault", "count", "min-count", "max-count"}) {
            if (const YAML::Node given = expect[key]) {
                reader_.fail(given, std::string("a walk takes no ") + key +
                                        " expectation (rows, keys, cells, max-rows and the times)");
            }
        }
    }

    // A relative name is taken from the suite file's folder, not the working directory: data.csv
    // named in suites/a.yaml becomes suites/data.csv.
    std::string eachFilePath(const std::string& name) const {
        const std::filesystem::path file(name);
        if (file.is_absolute()) return file.string();
        return (std::filesystem::path(reader_.path()).parent_path() / file).string();
    }

    void readSaves(const YAML::Node& save, SuiteCase& item) {
        reader_.map(save, "save");
        // Depends on each and each-file having been read into the item already.
        if (!item.eachRows.empty() || item.eachFile) {
            reader_.fail(save, "a case with data rows cannot save variables");
        }
        for (const auto& entry : save) {
            const std::string name = reader_.text(entry.first, "a variable's name");
            // Tests the name with the same scanner that later finds uses: wrapped as ${name}, it
            // must be seen as exactly one variable. A name accepted here can thus be referred to.
            if (variablesIn("${" + name + "}").size() != 1) {
                reader_.fail(entry.first, "a variable's name is letters, digits, '-' and '_'");
            }
            const std::string from = reader_.text(entry.second, "what to save");
            const auto source = variableSource(from);
            if (!source) {
                reader_.fail(entry.second,
                             "cannot save '" + from + "' (first-key, last-key, count or rows)");
            }
            // Decides what the result can offer. A walk or a page operation has first-key,
            // last-key and rows; getRowCount has count alone. getBrowserQueryInfo is neither, so
            // whatever it tries to save is refused.
            const bool pages = item.walk || isPageOperation(item.operation);
            const bool counts = !item.walk && item.operation == Operation::getRowCount;
            if ((*source == VariableSource::count && !counts) ||
                (*source != VariableSource::count && !pages)) {
                reader_.fail(entry.second, "the case's result has no " + from);
            }
            item.saves.push_back({name, *source});
        }
    }

    // Gathers the variables named in the arguments and in the rows of each, in order of first use
    // and without repeats. A name not saved by an earlier case is refused.
    void collectUses(const YAML::Node& node, SuiteCase& item) {
        const auto use = [&](const Arguments& given, const YAML::Node& where) {
            for (const Argument& argument : given) {
                for (const std::string& name : variablesIn(argument.text)) {
                    if (!saved_.count(name)) {
                        reader_.fail(where, "no earlier case saves the variable " + name);
                    }
                    if (std::find(item.uses.begin(), item.uses.end(), name) == item.uses.end()) {
                        item.uses.push_back(name);
                    }
                }
            }
        };
        // Without args there is nothing to loop over; the case itself is passed as the place then.
        use(item.arguments, node["args"] ? node["args"] : node);
        for (const Arguments& row : item.eachRows) use(row, node["each"]);
    }

    // Every call the case can make, with each variable as 0: refused now, not midway.
    void checkCall(const YAML::Node& node, const SuiteCase& item) {
        if (item.eachFile) return;  // made for each of its rows
        const VariableLookup placeholder = SuiteReader::placeholder();
        const YAML::Node where = node["args"] ? node["args"] : node;
        Arguments walkArguments = item.arguments;
        if (item.walk) walkArguments.push_back({"query", item.walkQuery});
        const Operation op = item.walk ? Operation::first : item.operation;
        try {
            // A case without rows makes one call, with a null row; otherwise the loop below tries
            // one call per row. The calls built are discarded, as only a CaseCallError matters
            // here.
            if (item.eachRows.empty()) {
                makeCaseCall(op, walkArguments, nullptr, placeholder, "browser");
            }
            for (const Arguments& row : item.eachRows) {
                makeCaseCall(op, walkArguments, &row, placeholder, "browser");
            }
        } catch (const CaseCallError& error) {
            reader_.fail(item.eachRows.empty() ? where : node["each"],
                         "the case '" + item.name + "': " + error.what());
        }
    }

    YamlReader& reader_;
    Suite& suite_;
    // Names saved by the cases read so far.
    std::set<std::string> saved_;
    // Case names with their positions, kept for the message about a repeated name.
    std::map<std::string, Position> names_;
};

// Nesting the YAML parser would recurse into, counted without parsing: flow brackets and
// indentation. Quoted text and comments are skipped.
void checkNesting(const std::string& text, const std::string& path) {
    // Counts open flow brackets only; nesting by indentation is judged separately at each line's
    // start.
    int depth = 0;
    int line = 1;
    std::size_t lineStart = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
            std::size_t indent = 0;
            while (lineStart + indent < text.size() && text[lineStart + indent] == ' ') ++indent;
            // Allows two spaces a level, so with a limit of 10 levels an indent of 20 would pass
            // and 21 be refused.
            if (indent > std::size_t{2} * maxNesting) {
                throw SuiteError(path + ":" + std::to_string(line) + ":1: nested too deeply");
            }
            continue;
        }
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#' && (i == lineStart || text[i - 1] == ' ')) {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '[' || c == '{') {
            // Raised before the comparison, so exactly maxNesting brackets may be open and the
            // next one is refused at its own column.
            if (++depth > maxNesting) {
                throw SuiteError(path + ":" + std::to_string(line) + ":" +
                                 std::to_string(i - lineStart + 1) + ": nested too deeply");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from taking the count below zero,
            // which would let later brackets nest deeper than the limit.
            --depth;
        }
    }
}

}  // namespace

// Parses text already in memory; path is used in messages, for the default name and to find data
// files. Both checks on the raw text must stay ahead of YAML::Load, since the parser would recurse
// into deep nesting before anything could refuse it.
Suite parseSuite(const std::string& text, const std::string& path) {
    checkNesting(text, path);
    checkExpansion(text, path);
    // A suite whose cases can be read one at a time is: their nodes are not all held at once.
    const std::optional<SuiteChunks> chunks = splitCases(text);
    YamlReader reader(path);
    YAML::Node root;
    try {
        // With chunks, only the head is parsed here and the cases follow one by one below;
        // otherwise the whole text is parsed at once.
        root = YAML::Load(chunks ? chunks->head : text);
    } catch (const YAML::Exception& error) {
        reader.fail(error.mark, error.msg);
    }
    // A null root without a mark is taken as an empty file. A null that has a position falls
    // through to the next check and gets its message instead.
    if (root.IsNull() && root.Mark().is_null()) {
        reader.fail(root.Mark(), "the file is empty (a suite is a mapping with name and cases)");
    }
    if (!root.IsMap()) reader.fail(root, "a suite is a mapping with name and cases");
    Suite suite;
    suite.file = path;
    try {
        reader.checkKeys(root, {"name", "cases"}, "the suite");
        // Without a name the suite is called after its file: suites/smoke.yaml becomes smoke.
        suite.name = root["name"] ? reader.text(root["name"], "name")
                                  : std::filesystem::path(path).stem().string();
        if (!root["cases"]) reader.fail(root, "a suite needs cases");
        SuiteReader cases_reader(reader, suite);
        if (chunks) {
            for (const CaseChunk& chunk : chunks->cases) {
                // Each chunk is parsed as a text of its own, so its marks count from the chunk's
                // start. The offset must be set before the load, as a parse error is reported
                // through the same reader, and before readCase stores the case's position.
                reader.setFirstLine(chunk.line);
                cases_reader.readCase(YAML::Load(caseText(text, chunk)));
            }
            // Back to no offset, so that nodes of the root are placed correctly again.
            reader.setFirstLine(0);
        } else {
            const YAML::Node cases = reader.sequence(root["cases"], "cases");
            if (cases.size() == 0) reader.fail(cases, "a suite needs at least one case");
            for (const YAML::Node& node : cases) cases_reader.readCase(node);
        }
    } catch (const YAML::Exception& error) {
        reader.fail(error.mark, error.msg);
    }
    return suite;
}

// Reads the file in blocks and stops once it passes the size limit, so a huge file is never held
// whole.
Suite loadSuite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SuiteError(path + ": cannot be read");
    std::string text;
    char buffer[65536];
    // The last block is usually short, which makes read() fail though bytes arrived; gcount()
    // catches them. A file of 70000 bytes comes as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxSuiteFileBytes) {
            throw SuiteError(path + ": larger than " +
                             std::to_string(maxSuiteFileBytes / (std::size_t{1024} * 1024)) +
                             " MiB");
        }
    }
    // The loop ends the same way at the end of the file and on a read error; bad() tells them
    // apart, so a partly read suite is not parsed.
    if (in.bad()) throw SuiteError(path + ": cannot be read");
    return parseSuite(text, path);
}

}  // namespace shell::suite
