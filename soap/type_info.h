// Static descriptions of every type that travels in a message: the three scalar
// kinds, record classes (with their property tables) and arrays of records.
// A type's identity is the address of its TypeInfo.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace soap {

class Remotable;
class ArrayBase;
struct PropertyInfo;

enum class TypeKind { Integer, Boolean, Text, Record, Array };

struct TypeInfo {
    std::string_view name;    // the type's own name, e.g. "DataQueryParams"
    std::string_view module;  // the module that declares it, for default namespaces
    TypeKind kind = TypeKind::Text;
    // Records only: the parent class (null when the parent is Remotable itself),
    // the class's own properties in declaration order, and its constructor.
    const TypeInfo* base = nullptr;
    std::span<const PropertyInfo> properties{};
    std::shared_ptr<Remotable> (*create)() = nullptr;
    // Arrays only: the element class.
    const TypeInfo* element = nullptr;

    bool isRecord() const { return kind == TypeKind::Record; }
    bool isScalar() const { return kind != TypeKind::Record && kind != TypeKind::Array; }
    // True when this class is `other` or derives from it.
    bool derivesFrom(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t != nullptr; t = t->base) {
            if (t == &other) return true;
        }
        return false;
    }
};

// Index flags of a property: how it travels.
enum PropertyFlags : unsigned {
    ixOptional = 0x01,
    ixUnbounded = 0x02,
    ixUnqualified = 0x08,
    ixAttribute = 0x10,
    ixText = 0x20,
    ixRef = 0x80,
};

// One property of a record class: its name, declared type, flags and accessors.
// Only the accessors of the property's kind are set.
struct PropertyInfo {
    std::string_view name;
    const TypeInfo* type = nullptr;
    unsigned flags = 0;

    std::int32_t (*getInteger)(const Remotable&) = nullptr;
    void (*setInteger)(Remotable&, std::int32_t) = nullptr;
    bool (*getBoolean)(const Remotable&) = nullptr;
    void (*setBoolean)(Remotable&, bool) = nullptr;
    const std::string& (*getText)(const Remotable&) = nullptr;
    void (*setText)(Remotable&, std::string) = nullptr;
    const Remotable* (*getRecord)(const Remotable&) = nullptr;
    void (*setRecord)(Remotable&, std::shared_ptr<Remotable>) = nullptr;
    const ArrayBase& (*getArray)(const Remotable&) = nullptr;
    ArrayBase& (*array)(Remotable&) = nullptr;
    // For ixOptional properties: whether the value is present.
    bool (*isStored)(const Remotable&) = nullptr;
    // For text properties that remember a nil element (see nillableField): whether the
    // value is nil, and marking it nil once read from a nil element.
    bool (*isNil)(const Remotable&) = nullptr;
    void (*setNil)(Remotable&) = nullptr;

    bool has(unsigned flag) const { return (flags & flag) != 0; }
    // Written as an attribute: flagged so, and of a scalar type.
    bool isAttribute() const { return has(ixAttribute) && type->isScalar(); }
};

namespace builtin {
extern const TypeInfo integerType;  // xsd:int
extern const TypeInfo booleanType;  // xsd:boolean
extern const TypeInfo stringType;   // xsd:string
}  // namespace builtin

}  // namespace soap
