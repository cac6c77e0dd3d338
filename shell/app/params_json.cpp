/*
 * Turns JSON text into a record by letting the type registry drive the conversion. Each member's
 * name is looked up among the record's wire properties, and the kind of slot found there decides
 * which JSON values are accepted. Nested records and array items come back through the same
 * filling function, so the depth of the JSON sets the depth of the recursion. A path grows along
 * the way and heads the message of a refused value.
 */
#include "shell/app/params_json.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "soap/property_visitor.h"
#include "soap/type_registry.h"
#include "soap/writable_text.h"

namespace shell {

namespace {

// The new record starts with the defaults of its own type, and the JSON overwrites only the
// members it names. A JSON null gives a null pointer, not an empty record.
std::shared_ptr<soap::Remotable> recordFromJson(const soap::TypeInfo& type,
                                                const nlohmann::json& json,
                                                const std::string& where) {
    if (json.is_null()) return nullptr;
    std::shared_ptr<soap::Remotable> record = type.create();
    fillRecordFromJson(*record, json, where);
    return record;
}

[[noreturn]] void wrongKind(const std::string& where, const char* expected) {
    throw ParamsJsonError(where + " must be " + expected);
}

// The kind is checked before the value is taken out, so a mismatch is reported with the path
// instead of as an exception of the JSON library.
void setProperty(soap::Remotable& record, const soap::PropertyInfo& info,
                 const nlohmann::json& value, const std::string& where) {
    soap::visitSlot(info, record,
                    soap::Overloaded{
                        [&](const soap::IntegerSlot& slot) {
                            // A number written with a fraction, such as 5.0, is a float to the
                            // library and is refused even though its value is whole.
                            if (!value.is_number_integer()) wrongKind(where, "an integer");
                            constexpr auto low = std::numeric_limits<std::int32_t>::min();
                            constexpr auto high = std::numeric_limits<std::int32_t>::max();
                            // The library keeps non-negative integers as unsigned, and these are
                            // compared unsigned: 18446744073709551615 read as a signed 64-bit
                            // number would become -1 and pass. So 2147483647 fits and 2147483648
                            // does not; negative numbers take the signed branch, down to
                            // -2147483648.
                            const bool fits =
                                value.is_number_unsigned()
                                    ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                    : value.get<std::int64_t>() >= low &&
                                          value.get<std::int64_t>() <= high;
                            if (!fits) wrongKind(where, "a 32-bit integer");
                            slot.set(static_cast<std::int32_t>(value.get<std::int64_t>()));
                        },
                        [&](const soap::BooleanSlot& slot) {
                            if (!value.is_boolean()) wrongKind(where, "true or false");
                            slot.set(value.get<bool>());
                        },
                        [&](const soap::TextSlot& slot) {
                            if (!value.is_string()) wrongKind(where, "a string");
                            std::string text = value.get<std::string>();
                            // Refused while the path is still known, so the message can name the
                            // property that holds the text.
                            if (const auto problem = soap::unwritableTextProblem(text)) {
                                throw ParamsJsonError(where + " " + *problem);
                            }
                            slot.set(std::move(text));
                        },
                        [&](const soap::RecordSlot& slot) {
                            // Checked here because fillRecordFromJson would ask for "an object"
                            // only, while null is allowed in this place and empties the slot.
                            if (!value.is_null() && !value.is_object())
                                wrongKind(where, "an object or null");
                            slot.set(recordFromJson(slot.declared(), value, where));
                        },
                        [&](const soap::ArraySlot& slot) {
                            if (!value.is_array()) wrongKind(where, "a list");
                            soap::ArrayBase& items = slot.array();
                            // The list replaces what the array held; an empty list leaves it
                            // empty.
                            items.clear();
                            for (std::size_t i = 0; i < value.size(); ++i) {
                                // Item 2 of the property at "a.b" is reported as "a.b[2]", counted
                                // from 0.
                                const std::string itemWhere = where + "[" + std::to_string(i) + "]";
                                if (!value[i].is_null() && !value[i].is_object()) {
                                    wrongKind(itemWhere, "an object or null");
                                }
                                // Items travel as the element class, never as the plain record
                                // class.
                                items.append(recordFromJson(slot.element(), value[i], itemWhere));
                            }
                        },
                    });
}

}  // namespace

// Members are set one after another, so an error midway leaves the earlier ones already changed in
// the caller's record.
void fillRecordFromJson(soap::Remotable& record, const nlohmann::json& json,
                        const std::string& where) {
    if (!json.is_object()) wrongKind(where, "an object");
    const std::vector<soap::WireProperty>& properties =
        soap::typeRegistry().wirePropertiesOf(record.typeInfo());
    for (const auto& item : json.items()) {
        const std::string& name = item.key();
        const auto found =
            std::find_if(properties.begin(), properties.end(),
                         [&](const soap::WireProperty& p) { return p.wireName == name; });
        // An unknown name is an error, not skipped, so a misspelt member cannot silently leave a
        // default in place.
        if (found == properties.end()) {
            std::string message = where;
            message.append(" has no property '").append(name).append("'");
            throw ParamsJsonError(message);
        }
        std::string path = where;
        path.append(".").append(name);
        setProperty(record, *found->info, item.value(), path);
    }
}

dataquery::DataQueryParams paramsFromJson(const std::string& text) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The library's words without its "[json.exception.parse_error.101] " tag.
        std::string problem = error.what();
        // When the message has no such tag, or the tag has no end, it is passed on whole.
        if (problem.starts_with("[json.exception.")) {
            if (const std::size_t end = problem.find("] "); end != std::string::npos) {
                problem.erase(0, end + 2);
            }
        }
        throw ParamsJsonError("not JSON: " + problem);
    }
    dataquery::DataQueryParams params;
    // Valid JSON that is no object, such as a bare list, gets past the parser and is refused here.
    // The record is local, so a half-filled one never reaches the caller.
    fillRecordFromJson(params, json, std::string(dataquery::parameters::params.name));
    return params;
}

std::string readParamsText(const std::string& path) {
    // Binary mode keeps line ends as they are in the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ParamsJsonError("cannot read the params file '" + path + "'");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

dataquery::DataQueryParams paramsOf(const dataquery::Call& call) {
    const std::string& text = call.text(dataquery::parameters::params);
    // The parser would refuse an empty text, so "{}" stands in: an object without members, which
    // leaves each default as it is.
    return paramsFromJson(text.empty() ? std::string("{}") : text);
}

}  // namespace shell
