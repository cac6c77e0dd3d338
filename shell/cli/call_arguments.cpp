/*
 * Turns the words after "call" into a CallArguments and then into the record the call sends,
 * driven by one table that ties each option to a service parameter. parseCallArguments stores
 * values as it meets them and checks them against the operation afterwards; completeCall then
 * fills in the names no option gave, and callParams builds the record. Both of these rely on the
 * `given` list that parsing leaves behind. The usage text and the option descriptions come from
 * the same table and the same test of fit as the parser, so the help and the accepted options stay
 * in step.
 */
#include "shell/cli/call_arguments.h"

#include <algorithm>
#include <charconv>

#include "shell/app/command_line.h"
#include "shell/app/params_json.h"
#include "soap/property_visitor.h"
#include "soap/type_registry.h"

namespace shell {

using dataquery::Operation;
using dataquery::operationInfo;

namespace {

// An option that fills a parameter of the operations that take it.
struct ParameterOption {
    // optionFilling and CallArguments::gave compare the name inside this definition, not its
    // address.
    const soap::ParameterInfo* parameter;
    std::string_view name;
    std::string_view placeholder;
    bool required;  // every operation that takes the parameter needs the option
    // Also sets the params record's property of the parameter's name, of an operation
    // that takes the record.
    bool setsRecord;
    // Owned, unlike the views above: some rows build their text from the service's defaults, while
    // the views point at literals that live for the whole run.
    std::string help;
};

namespace p = dataquery::parameters;

// A JSON text on one line.
std::string compact(const std::string& text) {
    // Drops each newline, and each space that would follow a kept space or an opening brace. An
    // object indented over four lines, with "a": 1 and "b": 2 on lines of their own, becomes {"a":
    // 1, "b": 2}: the space after the comma stays because the first one of the next indent is
    // kept.
    std::string line;
    for (const char c : text) {
        if (c == '\n') continue;
        if (c == ' ' && !line.empty() && (line.back() == ' ' || line.back() == '{')) continue;
        line += c;
    }
    return line;
}

// The row order is the order of the help and of the descriptions. The two flags in a row are
// `required` and `setsRecord`, and an empty placeholder goes with an option that takes no value.
// The rows with computed help are built during static initialization, so the functions they call
// must work before main starts.
const ParameterOption parameterOptions[] = {
    {&p::queryName, "--query", "NAME", false, false, "the query; default: the browser setting"},
    {&p::params, "--params", "FILE", false, false,
     "a JSON object describing the whole DataQueryParams record,\n"
     "properties under their XML names, nested records and arrays;\n"
     "default: " +
         compact(dataquery::defaultParamsText())},
    {&p::maxCount, "--max", "N", false, false,
     "the page size; default " + std::to_string(dataquery::defaultMaxCount)},
    {&p::reverse, "--reverse", "", false, false, "page backwards"},
    {&p::refPrimaryKey, "--ref", "KEY", true, false, "the reference primary key"},
    {&p::searchComparison, "--comparison", "N", true, false,
     "how keys compare with the reference key:\n0 '>', 1 '>=', 2 '=', 3 '<=', 4 '<'"},
    {&p::browserName, "--browser-name", "NAME", false, false,
     "the browser; default: the browser setting"},
    {&p::firm, "--firm", "N", false, true,
     "the firm, default " + std::to_string(dataquery::defaultFirm) +
         "; of an operation that takes params,\nits firm, overriding --params"},
    {&p::period, "--period", "N", false, true,
     "the period, default " + std::to_string(dataquery::defaultPeriod) + "; likewise"},
    {&p::language, "--language", "L", false, false, "the language"},
};

// An option fits by its own parameter or, with setsRecord, through the params record: --firm is
// accepted by an operation that has no firm parameter as long as it takes params. The parser, the
// usage text and the descriptions all ask here; a separate test in one of them would let them
// disagree.
bool suits(const ParameterOption& option, Operation op) {
    return dataquery::takes(op, *option.parameter) ||
           (option.setsRecord && dataquery::takes(op, p::params));
}

// Null means that no row fills the parameter, which the callers treat as an ordinary case and not
// as an error.
const ParameterOption* optionFilling(const soap::ParameterInfo& parameter) {
    for (const ParameterOption& option : parameterOptions) {
        if (option.parameter->name == parameter.name) return &option;
    }
    return nullptr;
}

// The whole text must be one decimal number that fits 32 bits. "12x" fails because reading stops
// before its end, 2147483648 fails as out of range, and a leading space or plus sign is refused
// too. A minus sign passes, so "-5" gives -5; no narrower range is checked here.
std::int32_t parseNumber(const std::string& option, const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) {
        throw CommandLineError("bad number '" + text + "' for " + option);
    }
    return value;
}

// The parameter's type, not the option's name, decides how the value is read, so a new row of a
// known kind needs no code here. The operation may still be unknown at this point, so whether the
// option fits it is left to parseCallArguments.
void store(const ParameterOption& option, ArgumentOption& argument, CallArguments& call) {
    const std::string name(option.name);
    const soap::ParameterInfo& parameter = *option.parameter;
    switch (parameter.type->kind) {
        case soap::TypeKind::Integer:
            call.call.set(parameter, parseNumber(name, argument.value()));
            break;
        case soap::TypeKind::Boolean:
            call.call.set(parameter, argument.flag());
            break;
        case soap::TypeKind::Record:
            // Just the path is kept; the file is read in callParams. A repeated --params replaces
            // the earlier path.
            call.paramsFile = argument.value();
            break;
        case soap::TypeKind::Text:
        case soap::TypeKind::Array:
            // Texts travel in the request: refused here when XML cannot carry them.
            call.call.set(parameter, checkedArgument(name, argument.value()));
            break;
    }
}

// The options of the call itself, which every operation takes.
bool takeCallOption(ArgumentOption& argument, CallArguments& call) {
    const QString& name = argument.name();
    if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
        call.help = argument.flag();
    } else if (name == QStringLiteral("--json")) {
        call.json = argument.flag();
    } else if (name == QStringLiteral("--trace")) {
        call.trace = argument.flag();
    } else {
        // False sends parseCallArguments on to the parameter rows, so a name taken here or by the
        // settings hides a row of the same name.
        return takeSettingsOption(argument, call.settings);
    }
    return true;
}

std::string operationNames() {
    std::string names;
    for (const Operation op : dataquery::allOperations()) {
        names += (names.empty() ? "" : ", ") + operationName(op);
    }
    return names;
}

}  // namespace

std::string operationName(Operation operation) {
    return std::string(operationInfo(operation).name);
}

// Works in two steps because options may come before the operation: the loop reads and stores, and
// the checks that depend on the operation follow once all words are read.
CallArguments parseCallArguments(const QStringList& arguments) {
    CallArguments result;
    std::optional<std::string> operation;
    std::vector<const ParameterOption*> given;  // checked once the operation is known

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A leading dash alone marks an option, so an operation name cannot begin with one.
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            if (operation) {
                throw CommandLineError("unexpected argument " + arguments[i].toStdString());
            }
            operation = arguments[i].toStdString();
            continue;
        }
        ArgumentOption argument(arguments, i);
        if (takeCallOption(argument, result)) continue;
        const auto known = std::find_if(
            std::begin(parameterOptions), std::end(parameterOptions),
            [&](const ParameterOption& o) { return argument.name().toStdString() == o.name; });
        if (known == std::end(parameterOptions)) {
            throw CommandLineError("unknown argument " + argument.name().toStdString());
        }
        store(*known, argument, result);
        // Two lists for two uses: the rows serve the checks below, the parameters serve gave()
        // after parsing. A repeated option appears twice in both, which does not affect these
        // lookups.
        given.push_back(&*known);
        result.given.push_back(known->parameter);
    }

    // Help skips the checks below, so it works with a missing or unknown operation. An unknown
    // option or a bad number has already raised in the loop, even beside --help.
    if (result.help) return result;
    if (!operation)
        throw CommandLineError("missing operation: call needs one of " + operationNames());
    const std::optional<Operation> op = dataquery::findOperation(*operation);
    if (!op) throw CommandLineError("unknown operation " + *operation);
    result.call.operation = *op;
    for (const ParameterOption* option : given) {
        if (!suits(*option, *op)) {
            throw CommandLineError(std::string(option->name) + " does not apply to " + *operation);
        }
    }
    // Walks the operation's own parameters, so a required option is demanded just where its
    // parameter is taken: search without --ref raises "search needs --ref KEY". A parameter that
    // no row fills is passed over.
    for (const soap::ParameterInfo& parameter : operationInfo(*op).parameters) {
        const ParameterOption* option = optionFilling(parameter);
        if (option != nullptr && option->required &&
            std::find(given.begin(), given.end(), option) == given.end()) {
            throw CommandLineError(*operation + " needs " + std::string(option->name) + " " +
                                   std::string(option->placeholder));
        }
    }
    return result;
}

bool CallArguments::gave(const soap::ParameterInfo& parameter) const {
    return std::any_of(given.begin(), given.end(), [&](const soap::ParameterInfo* each) {
        return each->name == parameter.name;
    });
}

// Goes by whether an option was given, not by whether its value is empty, so it must run after
// parsing. Both names are set whatever the operation is.
void completeCall(CallArguments& arguments, const std::string& browserSetting) {
    for (const soap::ParameterInfo* name : {&p::queryName, &p::browserName}) {
        if (!arguments.gave(*name)) arguments.call.set(*name, browserSetting);
    }
}

// Later sources override earlier ones: first the record's text, then the single options. The
// file's text is put into the call itself, so the caller's arguments change.
dataquery::DataQueryParams callParams(CallArguments& arguments) {
    dataquery::Call& call = arguments.call;
    if (arguments.paramsFile) call.set(p::params, readParamsText(*arguments.paramsFile));
    dataquery::DataQueryParams params;
    try {
        params = paramsOf(call);
    } catch (const ParamsJsonError& error) {
        // Without --params there is no path to put before the message, so the error goes on
        // unchanged.
        if (!arguments.paramsFile) throw;
        throw ParamsJsonError(*arguments.paramsFile + ": " + error.what());
    }
    // Without a params parameter there is no record to send, so no option is laid over it.
    if (!dataquery::takes(call.operation, p::params)) return params;
    const auto& properties =
        soap::typeRegistry().wirePropertiesOf(dataquery::DataQueryParams::staticType);
    for (const ParameterOption& option : parameterOptions) {
        if (!option.setsRecord || !arguments.gave(*option.parameter)) continue;
        for (const soap::WireProperty& property : properties) {
            if (property.info->name != option.parameter->name) continue;
            // Just integer slots are written and other kinds are passed over without an error, so
            // a row with setsRecord must belong to an integer property. With a file that says firm
            // 2 and --firm 3, the record ends with firm 3.
            soap::visitSlot(*property.info, params,
                            soap::Overloaded{
                                [&](const soap::IntegerSlot& slot) {
                                    slot.set(call.number(*option.parameter));
                                },
                                [](const auto&) {},
                            });
        }
    }
    return params;
}

std::optional<std::string> parameterOptionName(const soap::ParameterInfo& parameter) {
    const ParameterOption* option = optionFilling(parameter);
    if (option == nullptr) return std::nullopt;
    return std::string(option->name);
}

std::vector<CallOptionDescription> parameterOptionDescriptions() {
    std::vector<CallOptionDescription> options;
    for (const ParameterOption& option : parameterOptions) {
        CallOptionDescription description{
            std::string(option.name), std::string(option.placeholder), {}};
        for (const Operation op : dataquery::allOperations()) {
            if (suits(option, op)) description.operations.push_back(op);
        }
        options.push_back(std::move(description));
    }
    return options;
}

std::vector<CallOptionDescription> callOptionDescriptions() {
    const auto all = dataquery::allOperations();
    std::vector<CallOptionDescription> options = parameterOptionDescriptions();
    std::vector<OptionDescription> common{{"--json", ""}, {"--trace", ""}, {"--help", ""}};
    for (OptionDescription& option : settingsOptionDescriptions()) common.push_back(option);
    for (const OptionDescription& option : common) {
        // The inner braces hold an iterator pair, which copies the full list of operations: these
        // options apply to each of them.
        options.push_back({option.name, option.placeholder, {all.begin(), all.end()}});
    }
    return options;
}

QString callUsageText() {
    QString text = QStringLiteral(
        "Usage: dataquery-client call OPERATION [options]\n"
        "\n"
        "Calls one operation of the DataQueryService and prints its result.\n"
        "The operations and the options they take:\n");
    for (const Operation op : dataquery::allOperations()) {
        std::string options;
        for (const ParameterOption& option : parameterOptions) {
            if (suits(option, op))
                options += (options.empty() ? "" : " ") + std::string(option.name);
        }
        text += optionHelpLine(operationName(op), {}, options);
    }
    text += QStringLiteral("\n");
    for (const ParameterOption& option : parameterOptions) {
        // Puts the service's own parameter name before the help, so --max reads "maxCount: the
        // page size; ..." and the reader can match the option to the service.
        const std::string help = std::string(option.parameter->name) + ": " +
                                 std::string(option.help) + (option.required ? " (required)" : "");
        text += optionHelpLine(option.name, option.placeholder, help);
    }
    text += optionHelpLine("--json", {}, "print the result as one JSON document (null for none)");
    text += optionHelpLine("--trace", {},
                           "write the request and the response as they travelled to\n"
                           "stderr; the password shows as ********");
    text += settingsOptionsHelp();
    text += optionHelpLine("--help", {}, "show this text");
    text +=
        QStringLiteral("\nExit 0 when the call returned, 1 on an error, 2 for bad arguments.\n");
    return text;
}

}  // namespace shell
