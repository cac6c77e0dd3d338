// The type registry: namespace and XML name of every type, and property renames.
// Filled at start-up, read during every call; answers the first matching entry in
// registration order and compares names exactly.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/type_info.h"

namespace soap {

enum class MultiRef { Default, Always, Never };

struct PropertyRename {
    std::string name;     // property name
    std::string extName;  // XML element name
};

struct TypeEntry {
    const TypeInfo* classType = nullptr;  // null for a type that is no class
    const TypeInfo* type = nullptr;
    std::string uri;
    std::string name;
    std::string extName;
    bool isScalar = false;
    MultiRef multiRef = MultiRef::Default;
    unsigned serialization = 0;
    std::vector<PropertyRename> renames;
};

struct WireName {
    std::string uri;
    std::string name;
    bool isScalar = false;
};

struct ClassLookup {
    const TypeInfo* cls = nullptr;
    bool isScalar = false;
};

class TypeRegistry {
public:
    // A registry holding the built-in XML Schema types.
    TypeRegistry();

    void registerClass(const TypeInfo& cls, std::string_view uri, std::string_view name,
                       std::string_view extName = {}, bool isScalar = false,
                       MultiRef multiRef = MultiRef::Default);
    void registerType(const TypeInfo& type, std::string_view uri, std::string_view name,
                      std::string_view extName = {});
    void registerPropertyName(const TypeInfo& type, std::string_view internalName,
                              std::string_view externalName);

    WireName classToWire(const TypeInfo& cls);
    WireName typeToWire(const TypeInfo& type);
    WireName wireNameOf(const TypeInfo& type);
    ClassLookup classFromWire(std::string_view uri, std::string_view name) const;
    std::string propertyWireName(const TypeInfo& type, std::string_view internalName) const;
    MultiRef multiRefOf(const TypeInfo& cls) const;

private:
    void add(const TypeInfo& type, bool asClass, std::string_view uri, std::string_view name,
             std::string_view extName, bool isScalar, MultiRef multiRef);
    const TypeEntry* firstEntryOf(const TypeInfo& type) const;
    const TypeEntry* firstClassEntryOf(const TypeInfo& cls) const;
    static WireName wireOf(const TypeEntry& e);

    struct PairHash {
        std::size_t operator()(const std::pair<std::string, std::string>& p) const {
            return std::hash<std::string>()(p.first) * 31 ^ std::hash<std::string>()(p.second);
        }
    };

    mutable std::mutex mutex_;
    std::vector<TypeEntry> entries_;
    // Indexes beside the ordered list: the first entry for each key.
    std::unordered_map<const TypeInfo*, std::size_t> firstByType_;
    std::unordered_map<const TypeInfo*, std::size_t> firstByClass_;
    std::unordered_map<std::pair<std::string, std::string>, std::size_t, PairHash> firstByWire_;
};

// The program's registry, created with the built-in types on first use.
TypeRegistry& typeRegistry();

}  // namespace soap
