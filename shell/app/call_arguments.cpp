/*
 * Turns named arguments and their texts into a call ready to send, driven by one static table that
 * ties each argument to a service parameter. A CallBuilder takes the operation first, then a set()
 * for each argument, which checks the text by the parameter's type, and last finish(), which
 * checks the arguments against the operation. On the CallRequest it gives, complete() fills in the
 * browser setting and paramsRecord() reads the params JSON and lays firm and period over it.
 */
#include "shell/app/call_arguments.h"

#include <algorithm>
#include <limits>

#include "shell/app/params_json.h"
#include "shell/app/value_text.h"
#include "soap/property_visitor.h"
#include "soap/type_registry.h"
#include "soap/writable_text.h"

namespace shell {

using dataquery::Operation;
using dataquery::operationInfo;

namespace {

namespace p = dataquery::parameters;

// A JSON text on one line.
std::string compact(const std::string& text) {
    // Drops line breaks, and any space that follows a space or an opening brace, so an indent
    // shrinks to one space or to nothing: a brace, a break, two spaces and "a": 1 become the brace
    // directly followed by "a": 1. Runs of spaces inside quoted strings shrink too, so the result
    // is for display in the help.
    std::string line;
    for (const char c : text) {
        if (c == '\n') continue;
        if (c == ' ' && !line.empty() && (line.back() == ' ' || line.back() == '{')) continue;
        line += c;
    }
    return line;
}

// An argument is named as its parameter unless that name says too little on a command line
// ("max" for maxCount).
const std::vector<CallArgument>& argumentTable() {
    // Built once and never changed, so pointers to its rows stay valid; CallBuilder keeps such
    // pointers and compares them by address.
    static const std::vector<CallArgument> table{
        {&p::queryName, "query", "NAME", false, false, "the query; default: the browser setting"},
        {&p::params, p::params.name, "FILE", false, false,
         "a JSON object describing the whole DataQueryParams record,\n"
         "properties under their XML names, nested records and arrays;\n"
         "default: " +
             compact(dataquery::defaultParamsText())},
        {&p::maxCount, "max", "N", false, false,
         "the page size; default " + std::to_string(dataquery::defaultMaxCount)},
        {&p::reverse, p::reverse.name, "", false, false, "page backwards"},
        {&p::refPrimaryKey, "ref", "KEY", true, false, "the reference primary key"},
        {&p::searchComparison, "comparison", "N", true, false,
         "how keys compare with the reference key:\n0 '>', 1 '>=', 2 '=', 3 '<=', 4 '<'"},
        {&p::browserName, "browser-name", "NAME", false, false,
         "the browser; default: the browser setting"},
        {&p::firm, p::firm.name, "N", false, true,
         "the firm, default " + std::to_string(dataquery::defaultFirm) +
             "; of an operation that takes params,\nits firm, overriding --params"},
        {&p::period, p::period.name, "N", false, true,
         "the period, default " + std::to_string(dataquery::defaultPeriod) + "; likewise"},
        {&p::language, p::language.name, "L", false, false, "the language"},
    };
    return table;
}

}  // namespace

std::span<const CallArgument> callArguments() {
    return argumentTable();
}

const CallArgument* findCallArgument(std::string_view name) {
    for (const CallArgument& argument : argumentTable()) {
        if (argument.name == name) return &argument;
    }
    return nullptr;
}

// Compares names, not addresses, so the ParameterInfo an operation lists need not be the same
// object the table points to.
const CallArgument* callArgumentFor(const soap::ParameterInfo& parameter) {
    for (const CallArgument& argument : argumentTable()) {
        if (argument.parameter->name == parameter.name) return &argument;
    }
    return nullptr;
}

// The second half lets firm and period through for an operation that takes only the params record:
// there they are written into the record by paramsRecord().
bool appliesTo(const CallArgument& argument, Operation operation) {
    return dataquery::takes(operation, *argument.parameter) ||
           (argument.setsRecord && dataquery::takes(operation, p::params));
}

std::string operationName(Operation operation) {
    return std::string(operationInfo(operation).name);
}

std::string operationNames() {
    std::string names;
    for (const Operation op : dataquery::allOperations()) {
        names += (names.empty() ? "" : ", ") + operationName(op);
    }
    return names;
}

bool CallRequest::gave(const soap::ParameterInfo& parameter) const {
    return std::any_of(given.begin(), given.end(), [&](const soap::ParameterInfo* each) {
        return each->name == parameter.name;
    });
}

// Sets the values in the call without adding them to the given list, so gave() stays false for
// them and a later complete() with another setting replaces them.
void CallRequest::complete(const std::string& browserSetting) {
    for (const soap::ParameterInfo* name : {&p::queryName, &p::browserName}) {
        if (!gave(*name)) call.set(*name, browserSetting);
    }
}

dataquery::DataQueryParams CallRequest::paramsRecord() const {
    // The JSON text goes into a copy, so the request itself keeps only the argument as it was
    // given and can be asked again.
    dataquery::Call withText = call;
    const bool fromFile = source == CallSource::commandLine;
    if (params) withText.set(p::params, fromFile ? readParamsText(*params) : *params);
    dataquery::DataQueryParams record;
    try {
        record = paramsOf(withText);
    } catch (const ParamsJsonError& error) {
        // Without a params argument there is no file or key to blame, so the error passes
        // unchanged; otherwise its message gets the file's name or the parameter's name in front.
        if (!params) throw;
        throw ParamsJsonError((fromFile ? *params : std::string(p::params.name)) + ": " +
                              error.what());
    }
    // An operation without a params record has nothing to override: its firm and period travel as
    // parameters of their own in the call.
    if (!dataquery::takes(call.operation, p::params)) return record;
    const auto& properties =
        soap::typeRegistry().wirePropertiesOf(dataquery::DataQueryParams::staticType);
    // Only rows that set the record and were given count, so a default firm never displaces the
    // one in the JSON. With firm 3 in the params and 7 given as the argument, the record ends with
    // 7; with no argument it keeps 3.
    for (const CallArgument& argument : argumentTable()) {
        if (!argument.setsRecord || !gave(*argument.parameter)) continue;
        for (const soap::WireProperty& property : properties) {
            if (property.info->name != argument.parameter->name) continue;
            // The property is written through its integer slot; the catch-all overload leaves a
            // property of any other kind as it was.
            soap::visitSlot(*property.info, record,
                            soap::Overloaded{
                                [&](const soap::IntegerSlot& slot) {
                                    slot.set(call.number(*argument.parameter));
                                },
                                [](const auto&) {},
                            });
        }
    }
    return record;
}

CallBuilder::CallBuilder(Operation operation, CallSource source) {
    request_.call.operation = operation;
    request_.source = source;
}

std::string CallBuilder::spelled(const CallArgument& argument) const {
    return (request_.source == CallSource::commandLine ? "--" : "") + std::string(argument.name);
}

void CallBuilder::set(const CallArgument& argument, const std::string& value) {
    const soap::ParameterInfo& parameter = *argument.parameter;
    switch (parameter.type->kind) {
        case soap::TypeKind::Integer: {
            // The bounds are those of a 32-bit integer, so the cast below cannot lose digits:
            // 2147483648 is refused here instead of wrapping.
            const auto number = parseWholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max());
            if (!number) {
                throw CallArgumentError("bad number '" + value + "' for " + spelled(argument));
            }
            request_.call.set(parameter, static_cast<std::int32_t>(*number));
            break;
        }
        case soap::TypeKind::Boolean: {
            const auto flag = parseFlag(value);
            if (!flag) {
                throw CallArgumentError(spelled(argument) + " takes true or false, not '" + value +
                                        "'");
            }
            request_.call.set(parameter, *flag);
            // A flag set false is as good as left out: it applies wherever it is left out.
            if (!*flag) return;
            break;
        }
        case soap::TypeKind::Record:
            // Kept as text and not parsed yet; malformed JSON surfaces as ParamsJsonError in
            // paramsRecord(), not as an error here.
            request_.params = value;
            break;
        case soap::TypeKind::Text:
        case soap::TypeKind::Array:
            // Texts travel in the request: refused here when XML cannot carry them.
            if (const auto problem = soap::unwritableTextProblem(value)) {
                throw CallArgumentError(spelled(argument) + " " + *problem);
            }
            request_.call.set(parameter, value);
            break;
    }
    // A repeated argument overwrites its value above but is listed once, so the last one wins. The
    // two lists grow together: given_ holds the rows for finish(), the request's list the
    // parameters for gave().
    if (std::find(given_.begin(), given_.end(), &argument) == given_.end()) {
        given_.push_back(&argument);
        request_.given.push_back(argument.parameter);
    }
}

CallRequest CallBuilder::finish() const {
    const Operation op = request_.call.operation;
    // Whether an argument fits is decided here and not in set(), so the error about a bad value
    // comes before the one about a misplaced argument.
    for (const CallArgument* argument : given_) {
        if (!appliesTo(*argument, op)) {
            throw CallArgumentError(spelled(*argument) + " does not apply to " + operationName(op));
        }
    }
    // Walks the operation's own parameters, so a required argument is asked for only where it
    // applies, as in "needs --ref KEY". A parameter that no argument fills is passed over.
    for (const soap::ParameterInfo& parameter : operationInfo(op).parameters) {
        const CallArgument* argument = callArgumentFor(parameter);
        if (argument != nullptr && argument->required &&
            std::find(given_.begin(), given_.end(), argument) == given_.end()) {
            std::string message = operationName(op) + " needs " + spelled(*argument);
            message.append(" ").append(argument->placeholder);
            throw CallArgumentError(message);
        }
    }
    return request_;
}

}  // namespace shell
