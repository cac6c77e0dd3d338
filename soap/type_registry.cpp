#include "soap/type_registry.h"

#include <stdexcept>

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/property_visitor.h"

namespace soap {

namespace {
[[noreturn]] void notRegistered(const TypeInfo& type) {
    throw SoapError("The type '" + std::string(type.name) +
                    "' is not registered: every type must be registered at start-up");
}

WireName wireOf(const TypeEntry& e) {
    return {e.uri, e.extName.empty() ? std::string_view(e.name) : std::string_view(e.extName),
            e.isScalar};
}
}  // namespace

TypeRegistry::TypeRegistry() {
    registerType(builtin::integerType, ns::xsd, "int");
    registerType(builtin::booleanType, ns::xsd, "boolean");
    registerType(builtin::stringType, ns::xsd, "string");
}

void TypeRegistry::registerClass(const TypeInfo& cls, std::string_view uri, std::string_view name,
                                 std::string_view extName, bool isScalar, MultiRef multiRef) {
    const auto lock = lockForWriting("type", cls.name);
    add(cls, true, uri, name, extName, isScalar, multiRef);
}

void TypeRegistry::registerType(const TypeInfo& type, std::string_view uri, std::string_view name,
                                std::string_view extName) {
    const auto lock = lockForWriting("type", type.name);
    add(type, type.isRecord(), uri, name, extName, false, MultiRef::Default);
}

void TypeRegistry::add(const TypeInfo& type, bool asClass, std::string_view uri,
                       std::string_view name, std::string_view extName, bool isScalar,
                       MultiRef multiRef) {
    // The first registration of a type under a name stays in force.
    for (const TypeEntry& e : entries_) {
        if (e.type == &type && (name.empty() || e.name == name)) return;
    }
    TypeEntry e;
    e.type = &type;
    e.classType = asClass ? &type : nullptr;
    e.uri = uri.empty() ? "urn:" + std::string(type.module) : std::string(uri);
    e.name = name.empty() ? std::string(type.name) : std::string(name);
    e.extName = extName;
    e.isScalar = isScalar;
    e.multiRef = multiRef;
    const std::size_t index = entries_.size();
    entries_.push_back(std::move(e));
    const TypeEntry& added = entries_.back();
    firstByType_.try_emplace(&type, index);
    firstByWire_.try_emplace({added.uri, added.name}, index);
    if (added.classType != nullptr && firstByClass_.try_emplace(&type, index).second) {
        computeWireProperties(type);
    }
}

void TypeRegistry::registerPropertyName(const TypeInfo& type, std::string_view internalName,
                                        std::string_view externalName) {
    const auto lock = lockForWriting("type", type.name);
    auto it = firstByType_.find(&type);
    if (it == firstByType_.end()) return;  // a rename for an unknown type is lost
    entries_[it->second].renames.push_back({std::string(internalName), std::string(externalName)});
    // The rename reaches every registered class that inherits the property.
    for (auto& [cls, properties] : wireProperties_) {
        if (cls->derivesFrom(type)) computeWireProperties(*cls);
    }
}

const TypeEntry* TypeRegistry::firstEntryOf(const TypeInfo& type) const {
    auto it = firstByType_.find(&type);
    return it == firstByType_.end() ? nullptr : &entries_[it->second];
}

const TypeEntry* TypeRegistry::firstClassEntryOf(const TypeInfo& cls) const {
    auto it = firstByClass_.find(&cls);
    return it == firstByClass_.end() ? nullptr : &entries_[it->second];
}

WireName TypeRegistry::classToWire(const TypeInfo& cls) const {
    return read([&] {
        const TypeEntry* e = firstClassEntryOf(cls);
        if (e == nullptr) notRegistered(cls);
        return wireOf(*e);
    });
}

WireName TypeRegistry::typeToWire(const TypeInfo& type) const {
    return read([&] {
        if (const TypeEntry* e = firstEntryOf(type)) return wireOf(*e);
        // A type of the same kind and name stands in for it.
        for (const TypeEntry& e : entries_) {
            if (e.type->kind == type.kind && e.type->name == type.name) return wireOf(e);
        }
        notRegistered(type);
    });
}

WireName TypeRegistry::wireNameOf(const TypeInfo& type) const {
    return type.isRecord() ? classToWire(type) : typeToWire(type);
}

ClassLookup TypeRegistry::classFromWire(std::string_view uri, std::string_view name) const {
    return read([&]() -> ClassLookup {
        // A short-lived key; the index compares both parts exactly.
        auto it = firstByWire_.find({std::string(uri), std::string(name)});
        if (it == firstByWire_.end()) return {};
        const TypeEntry& e = entries_[it->second];
        return {e.classType, e.isScalar};
    });
}

std::string TypeRegistry::renamed(const TypeInfo& type, std::string_view internalName) const {
    for (const TypeInfo* t = &type; t != nullptr; t = t->base) {
        if (const TypeEntry* e = firstEntryOf(*t)) {
            for (const PropertyRename& r : e->renames) {
                if (r.name == internalName) return r.extName;
            }
        }
        if (!t->isRecord()) break;
    }
    return std::string(internalName);
}

std::string TypeRegistry::propertyWireName(const TypeInfo& type,
                                           std::string_view internalName) const {
    return read([&] { return renamed(type, internalName); });
}

MultiRef TypeRegistry::multiRefOf(const TypeInfo& cls) const {
    return read([&] {
        const TypeEntry* e = firstClassEntryOf(cls);
        return e == nullptr ? MultiRef::Default : e->multiRef;
    });
}

void TypeRegistry::computeWireProperties(const TypeInfo& cls) {
    std::vector<WireProperty> properties;
    forEachProperty(cls, [&](const PropertyInfo& p) {
        properties.push_back({&p, renamed(cls, p.name)});
    });
    wireProperties_[&cls] = std::move(properties);
}

const std::vector<WireProperty>& TypeRegistry::wirePropertiesOf(const TypeInfo& cls) const {
    return *read([&] {
        auto it = wireProperties_.find(&cls);
        if (it == wireProperties_.end()) notRegistered(cls);
        return &it->second;
    });
}

TypeRegistry& typeRegistry() {
    static TypeRegistry registry;
    return registry;
}

}  // namespace soap
