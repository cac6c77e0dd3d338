/*
 * Turns the words after "call" into a CallArguments, or raises CommandLineError at the first word
 * or combination that does not fit. Parsing runs in two passes, because options may stand before
 * the operation: the loop stores each value and notes which operations the option suits, and the
 * checks against the operation follow once all words are read. Operations are held as bits of an
 * unsigned, so one mask says where an option is allowed. The table of operation names serves
 * parsing, error messages and the way back from operation to name.
 */
#include "shell/call_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>

#include "shell/command_line.h"

namespace shell {

using dataquery::Operation;

namespace {

// Names match exactly, upper and lower case included. The size of this table also sets the width
// of allOperations, so a new operation needs its row here.
constexpr std::array<std::pair<std::string_view, Operation>, 9> operations{{
    {"next", Operation::next},
    {"previous", Operation::previous},
    {"search", Operation::search},
    {"first", Operation::first},
    {"last", Operation::last},
    {"select", Operation::select},
    {"getRowCount", Operation::getRowCount},
    {"test", Operation::test},
    {"getBrowserQueryInfo", Operation::getBrowserQueryInfo},
}};

// Sets of operations, one bit per operation.
using OperationSet = unsigned;
// The enumerator's value is the bit's position, so it has to stay below the width of unsigned.
constexpr OperationSet bit(Operation op) {
    return 1U << static_cast<unsigned>(op);
}
// The sets build on each other: paging lies within ordered, ordered within counted, counted within
// named. An operation added to paging thus accepts the options of the wider sets too.
constexpr OperationSet paging =
    bit(Operation::next) | bit(Operation::previous) | bit(Operation::search);
constexpr OperationSet ordered = paging | bit(Operation::first) | bit(Operation::last);
constexpr OperationSet counted = ordered | bit(Operation::select);
constexpr OperationSet named = counted | bit(Operation::getRowCount);
// Nine rows give (1 << 9) - 1 = 511, bits 0 to 8. This covers the operations only as long as their
// enumerators have the values 0 to 8.
constexpr OperationSet allOperations = (1U << operations.size()) - 1;
constexpr OperationSet withParams = allOperations & ~bit(Operation::getBrowserQueryInfo);

// Takes the whole text or nothing: "12x" stops before the end and is refused, and 2147483648 is
// out of range for 32 bits. A leading minus is accepted; a leading plus or blank is not.
std::int32_t parseNumber(const std::string& option, const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) {
        throw CommandLineError("bad number '" + text + "' for " + option);
    }
    return value;
}

}  // namespace

// The reverse lookup; an operation without a row in the table gives an empty string.
std::string operationName(Operation operation) {
    for (const auto& [name, op] : operations) {
        if (op == operation) return std::string(name);
    }
    return {};
}

CallArguments parseCallArguments(const QStringList& arguments) {
    CallArguments result;
    std::optional<std::string> operation;
    // Which operations each given option suits, checked once the operation is known.
    std::map<std::string, OperationSet> given;

    // The index must also pass an option's separate value: if it did not, the 5 of "--ref 5" would
    // be read as the operation on the next round.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Only the first character decides, so an empty word counts as an operation and is refused
        // later as unknown, while a lone "-" is looked up as an option.
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            if (operation) {
                throw CommandLineError("unexpected argument " + arguments[i].toStdString());
            }
            operation = arguments[i].toStdString();
            continue;
        }
        ArgumentOption argument(arguments, i);
        const std::string option = argument.name().toStdString();
        // Reading is put off until the option's own row calls this, so an unknown option is
        // reported without its value being touched.
        const auto value = [&] { return argument.value(); };
        const auto flag = [&] { return argument.flag(); };
        // Each option: the operations it suits and what it sets.
        const std::map<std::string, std::pair<OperationSet, std::function<void()>>> table{
            {"--help", {allOperations, [&] { result.help = flag(); }}},
            {"-h", {allOperations, [&] { result.help = flag(); }}},
            {"--endpoint", {allOperations, [&] { result.settings.endpointUrl = value(); }}},
            {"--user", {allOperations, [&] { result.settings.userName = value(); }}},
            {"--browser", {allOperations, [&] { result.settings.browserName = value(); }}},
            {"--password-file",
             {allOperations,
              [&] {
                  // The file is read during the loop, so an unreadable one raises an error even
                  // when --help comes later.
                  result.settings.password = readPasswordFile(QString::fromStdString(value()));
              }}},
            {"--query", {named, [&] { result.queryName = value(); }}},
            {"--max", {counted, [&] { result.maxCount = parseNumber(option, value()); }}},
            {"--reverse", {ordered, [&] { result.reverse = flag(); }}},
            {"--ref", {paging, [&] { result.refPrimaryKey = parseNumber(option, value()); }}},
            {"--comparison",
             {bit(Operation::search),
              [&] { result.searchComparison = parseNumber(option, value()); }}},
            {"--firm", {allOperations, [&] { result.firm = parseNumber(option, value()); }}},
            {"--period", {allOperations, [&] { result.period = parseNumber(option, value()); }}},
            {"--language",
             {bit(Operation::getBrowserQueryInfo), [&] { result.language = value(); }}},
            {"--browser-name",
             {bit(Operation::getBrowserQueryInfo), [&] { result.browserName = value(); }}},
            {"--params", {withParams, [&] { result.paramsFile = value(); }}},
            {"--json", {allOperations, [&] { result.json = flag(); }}},
            {"--trace", {allOperations, [&] { result.trace = flag(); }}},
        };
        // The table is built anew for each option because its functions refer to this round's
        // argument and option.
        const auto found = table.find(option);
        if (found == table.end()) throw CommandLineError("unknown argument " + option);
        found->second.second();
        // A repeated option overwrites its entry with the same set, and its later value has
        // already replaced the earlier one.
        given[option] = found->second.first;
    }

    // Help wins over a missing operation and unsuitable options, but a bad word or number in the
    // loop has raised its error before this.
    if (result.help) return result;
    if (!operation)
        throw CommandLineError("missing operation: call needs one of " + [] {
            // Joined from the table, so the message lists what the lookup below accepts.
            std::string names;
            for (const auto& entry : operations) {
                names += (names.empty() ? "" : ", ") + std::string(entry.first);
            }
            return names;
        }());
    const auto known = std::find_if(operations.begin(), operations.end(),
                                    [&](const auto& entry) { return entry.first == *operation; });
    if (known == operations.end()) throw CommandLineError("unknown operation " + *operation);
    result.operation = known->second;
    // The map is sorted by option name, so the first misfit in that order is reported, not the
    // first typed: "test --ref 5 --max 3" complains about --max.
    for (const auto& [option, suits] : given) {
        if ((suits & bit(result.operation)) == 0) {
            throw CommandLineError(option + " does not apply to " + *operation);
        }
    }
    // Search belongs to paging too, so it needs both --ref and --comparison; with both missing,
    // --ref is the one named.
    if ((bit(result.operation) & paging) != 0 && !result.refPrimaryKey) {
        throw CommandLineError(*operation + " needs --ref KEY");
    }
    if (result.operation == Operation::search && !result.searchComparison) {
        throw CommandLineError("search needs --comparison N");
    }
    return result;
}

// Fixed text, not derived from the tables above: a changed operation, option or set of suited
// operations has to be carried over here by hand.
QString callUsageText() {
    return QStringLiteral(
        "Usage: dataquery-client call OPERATION [options]\n"
        "\n"
        "Calls one operation of the DataQueryService and prints its result.\n"
        "OPERATION is one of next, previous, search, first, last, select, getRowCount, test,\n"
        "getBrowserQueryInfo.\n"
        "\n"
        "  --query NAME          the query (queryName); default: the browser setting\n"
        "  --max N               the page size (maxCount) of next, previous, search, first,\n"
        "                        last and select; default 10\n"
        "  --reverse             page backwards (next, previous, search, first, last)\n"
        "  --ref KEY             the reference primary key; required by next, previous, search\n"
        "  --comparison N        the search comparison; required by search\n"
        "  --firm N, --period N  firm and period of the parameters (of getBrowserQueryInfo:\n"
        "                        its own arguments); they override those of --params\n"
        "  --params FILE         a JSON object describing the whole DataQueryParams record,\n"
        "                        properties under their XML names, nested records and arrays\n"
        "  --browser-name NAME   the browser of getBrowserQueryInfo; default: the browser setting\n"
        "  --language L          the language of getBrowserQueryInfo\n"
        "  --json                print the result as one JSON document (null for none)\n"
        "  --trace               write the request and the response as they travelled to\n"
        "                        stderr; the password shows as ********\n"
        "  --endpoint, --user, --password-file, --browser  as for --check\n"
        "  --help                show this text\n"
        "\n"
        "Exit 0 when the call returned, 1 on an error, 2 for bad arguments.\n");
}

}  // namespace shell
