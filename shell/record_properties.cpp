/*
 * Lists a type's properties by following its base links to the root, then reading that chain from
 * the root down.
 */
#include "shell/record_properties.h"

#include "soap/type_registry.h"

namespace shell {

std::vector<WireProperty> wirePropertiesOf(const soap::TypeInfo& type) {
    std::vector<const soap::TypeInfo*> chain;
    for (const soap::TypeInfo* t = &type; t != nullptr; t = t->base) chain.insert(chain.begin(), t);
    std::vector<WireProperty> result;
    for (const soap::TypeInfo* t : chain) {
        for (const soap::PropertyInfo& property : t->properties) {
            // Asks for the name under `type`, even when the base `t` declares the property.
            result.push_back(
                {&property, soap::typeRegistry().propertyWireName(type, property.name)});
        }
    }
    return result;
}

}  // namespace shell
