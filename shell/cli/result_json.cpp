/*
 * Turns a record into ordered JSON by walking the wire properties that the type registry gives for
 * its type info, and calls itself for nested records and array items.
 */
#include "shell/cli/result_json.h"

#include "soap/property_visitor.h"
#include "soap/type_registry.h"

namespace shell {

nlohmann::ordered_json recordToJson(const soap::Remotable* record) {
    if (record == nullptr) return nullptr;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const soap::WireProperty& property :
         soap::typeRegistry().wirePropertiesOf(record->typeInfo())) {
        // A nested record that is null still gets its key, with null as the value, so its absence
        // shows in the output.
        object[property.wireName] =
            soap::visitValue(*property.info, *record,
                             soap::Overloaded{
                                 [](std::int32_t v) -> nlohmann::ordered_json { return v; },
                                 [](bool v) -> nlohmann::ordered_json { return v; },
                                 [](const std::string& v) -> nlohmann::ordered_json { return v; },
                                 [](const soap::Remotable* nested) { return recordToJson(nested); },
                                 [](const soap::ArrayBase& items) {
                                     nlohmann::ordered_json list = nlohmann::ordered_json::array();
                                     for (std::size_t i = 0; i < items.size(); ++i) {
                                         // A null slot is pushed rather than skipped, so an item
                                         // keeps the index it has in the record's array.
                                         list.push_back(recordToJson(items.get(i)));
                                     }
                                     return list;
                                 },
                             });
    }
    return object;
}

}  // namespace shell
