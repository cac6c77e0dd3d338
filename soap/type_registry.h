// The type registry: namespace and XML name of every type, and property renames.
// Built at start-up, then frozen: from then on it is only read, without locks, and
// nothing registers any more. Answers the first matching entry in registration order
// and compares names exactly.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/startup_table.h"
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

// A type as it is written: its namespace and name. The texts live in the registry.
struct WireName {
    std::string_view uri;
    std::string_view name;
    bool isScalar = false;
};

struct ClassLookup {
    const TypeInfo* cls = nullptr;
    bool isScalar = false;
};

// A property of a class with the XML name it travels under for that class.
struct WireProperty {
    const PropertyInfo* info;
    std::string wireName;
};

class TypeRegistry : public StartupTable {
public:
    // A registry holding the built-in XML Schema types.
    TypeRegistry();

    // Registrations; each raises std::logic_error once the registry is frozen.
    void registerClass(const TypeInfo& cls, std::string_view uri, std::string_view name,
                       std::string_view extName = {}, bool isScalar = false,
                       MultiRef multiRef = MultiRef::Default);
    void registerType(const TypeInfo& type, std::string_view uri, std::string_view name,
                      std::string_view extName = {});
    void registerPropertyName(const TypeInfo& type, std::string_view internalName,
                              std::string_view externalName);

    // Lookups change nothing. A type that was never registered raises SoapError: a
    // forgotten registration must not put a made-up name on the wire.
    WireName classToWire(const TypeInfo& cls) const;
    WireName typeToWire(const TypeInfo& type) const;
    WireName wireNameOf(const TypeInfo& type) const;
    ClassLookup classFromWire(std::string_view uri, std::string_view name) const;
    std::string propertyWireName(const TypeInfo& type, std::string_view internalName) const;
    MultiRef multiRefOf(const TypeInfo& cls) const;
    // Every property of a registered class, those of its bases first, with the names it
    // travels under (`type_` as "type"). Raises SoapError for an unregistered class.
    const std::vector<WireProperty>& wirePropertiesOf(const TypeInfo& cls) const;

private:
    void add(const TypeInfo& type, bool asClass, std::string_view uri, std::string_view name,
             std::string_view extName, bool isScalar, MultiRef multiRef);
    const TypeEntry* firstEntryOf(const TypeInfo& type) const;
    const TypeEntry* firstClassEntryOf(const TypeInfo& cls) const;
    std::string renamed(const TypeInfo& type, std::string_view internalName) const;
    void computeWireProperties(const TypeInfo& cls);

    struct PairHash {
        std::size_t operator()(const std::pair<std::string, std::string>& p) const {
            return std::hash<std::string>()(p.first) * 31 ^ std::hash<std::string>()(p.second);
        }
    };

    std::deque<TypeEntry> entries_;  // a deque: entries never move, WireName points into them
    // Indexes beside the ordered list: the first entry for each key.
    std::unordered_map<const TypeInfo*, std::size_t> firstByType_;
    std::unordered_map<const TypeInfo*, std::size_t> firstByClass_;
    std::unordered_map<std::pair<std::string, std::string>, std::size_t, PairHash> firstByWire_;
    std::unordered_map<const TypeInfo*, std::vector<WireProperty>> wireProperties_;
};

// The program's registry, holding the built-in types until start-up adds the rest.
TypeRegistry& typeRegistry();

}  // namespace soap
