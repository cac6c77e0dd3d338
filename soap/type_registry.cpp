#include "soap/type_registry.h"

#include "soap/namespaces.h"

namespace soap {

TypeRegistry::TypeRegistry() {
    registerType(builtin::integerType, ns::xsd, "int");
    registerType(builtin::booleanType, ns::xsd, "boolean");
    registerType(builtin::stringType, ns::xsd, "string");
}

void TypeRegistry::registerClass(const TypeInfo& cls, std::string_view uri, std::string_view name,
                                 std::string_view extName, bool isScalar, MultiRef multiRef) {
    std::lock_guard lock(mutex_);
    add(cls, true, uri, name, extName, isScalar, multiRef);
}

void TypeRegistry::registerType(const TypeInfo& type, std::string_view uri, std::string_view name,
                                std::string_view extName) {
    std::lock_guard lock(mutex_);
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
    if (added.classType != nullptr) firstByClass_.try_emplace(&type, index);
    firstByWire_.try_emplace({added.uri, added.name}, index);
}

void TypeRegistry::registerPropertyName(const TypeInfo& type, std::string_view internalName,
                                        std::string_view externalName) {
    std::lock_guard lock(mutex_);
    auto it = firstByType_.find(&type);
    if (it == firstByType_.end()) return;  // a rename for an unknown type is lost
    entries_[it->second].renames.push_back({std::string(internalName), std::string(externalName)});
}

const TypeEntry* TypeRegistry::firstEntryOf(const TypeInfo& type) const {
    auto it = firstByType_.find(&type);
    return it == firstByType_.end() ? nullptr : &entries_[it->second];
}

const TypeEntry* TypeRegistry::firstClassEntryOf(const TypeInfo& cls) const {
    auto it = firstByClass_.find(&cls);
    return it == firstByClass_.end() ? nullptr : &entries_[it->second];
}

WireName TypeRegistry::wireOf(const TypeEntry& e) {
    return {e.uri, e.extName.empty() ? e.name : e.extName, e.isScalar};
}

WireName TypeRegistry::classToWire(const TypeInfo& cls) {
    std::lock_guard lock(mutex_);
    if (const TypeEntry* e = firstClassEntryOf(cls)) return wireOf(*e);
    add(cls, true, {}, {}, {}, false, MultiRef::Default);
    return wireOf(*firstClassEntryOf(cls));
}

WireName TypeRegistry::typeToWire(const TypeInfo& type) {
    std::lock_guard lock(mutex_);
    if (const TypeEntry* e = firstEntryOf(type)) return wireOf(*e);
    // A type of the same kind and name stands in for it.
    for (const TypeEntry& e : entries_) {
        if (e.type->kind == type.kind && e.type->name == type.name) return wireOf(e);
    }
    add(type, type.isRecord(), {}, {}, {}, false, MultiRef::Default);
    return wireOf(*firstEntryOf(type));
}

WireName TypeRegistry::wireNameOf(const TypeInfo& type) {
    return type.isRecord() ? classToWire(type) : typeToWire(type);
}

ClassLookup TypeRegistry::classFromWire(std::string_view uri, std::string_view name) const {
    std::lock_guard lock(mutex_);
    // A short-lived key; the index compares both parts exactly.
    auto it = firstByWire_.find({std::string(uri), std::string(name)});
    if (it == firstByWire_.end()) return {};
    const TypeEntry& e = entries_[it->second];
    return {e.classType, e.isScalar};
}

std::string TypeRegistry::propertyWireName(const TypeInfo& type,
                                           std::string_view internalName) const {
    std::lock_guard lock(mutex_);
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

MultiRef TypeRegistry::multiRefOf(const TypeInfo& cls) const {
    std::lock_guard lock(mutex_);
    const TypeEntry* e = firstClassEntryOf(cls);
    return e == nullptr ? MultiRef::Default : e->multiRef;
}

TypeRegistry& typeRegistry() {
    static TypeRegistry registry;
    return registry;
}

}  // namespace soap
