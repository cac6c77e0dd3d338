/*
 * Turns a record into a JSON object by walking its wire properties and calling itself for nested
 * records and array items. Keys keep the order of wirePropertiesOf(), bases first.
 */
#include "shell/result_json.h"

#include "shell/record_properties.h"

namespace shell {

nlohmann::ordered_json recordToJson(const soap::Remotable* record) {
    // Also ends the recursion: an unset nested record or a null array item becomes JSON null and
    // keeps its place.
    if (record == nullptr) return nullptr;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const WireProperty& property : wirePropertiesOf(record->typeInfo())) {
        const soap::PropertyInfo& info = *property.info;
        // Creates the key at once, holding null. The reference is good only until another key is
        // added to this object.
        nlohmann::ordered_json& value = object[property.wireName];
        switch (info.type->kind) {
            case soap::TypeKind::Integer:
                value = info.getInteger(*record);
                break;
            case soap::TypeKind::Boolean:
                value = info.getBoolean(*record);
                break;
            case soap::TypeKind::Text:
                value = info.getText(*record);
                break;
            case soap::TypeKind::Record:
                value = recordToJson(info.getRecord(*record));
                break;
            case soap::TypeKind::Array: {
                value = nlohmann::ordered_json::array();
                const soap::ArrayBase& items = info.getArray(*record);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    value.push_back(recordToJson(items.get(i)));
                }
                break;
            }
        }
    }
    return object;
}

}  // namespace shell
