// The one place that walks a record's properties and tells their kinds apart. The value
// writer and reader and the JSON converters hand it a visitor with one overload per kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "soap/remotable.h"

namespace soap {

// Combines lambdas into one visitor: Overloaded{[](std::int32_t) {...}, [](bool) {...}}.
template <class... Fns>
struct Overloaded : Fns... {
    using Fns::operator()...;
};
template <class... Fns>
Overloaded(Fns...) -> Overloaded<Fns...>;

// Calls fn(const PropertyInfo&) for every property of the class, those of its bases
// first, each class's in declaration order: the order of the wire.
template <class Fn>
void forEachProperty(const TypeInfo& cls, Fn&& fn) {
    if (cls.base != nullptr) forEachProperty(*cls.base, fn);
    for (const PropertyInfo& property : cls.properties) fn(property);
}

// Calls the visitor with the property's value as the C++ type of its kind: std::int32_t,
// bool, const std::string&, const Remotable* (null: no record) or const ArrayBase&.
template <class Visitor>
auto visitValue(const PropertyInfo& p, const Remotable& record, Visitor&& visitor)
    -> std::invoke_result_t<Visitor, std::int32_t> {
    switch (p.type->kind) {
        case TypeKind::Integer:
            return visitor(p.getInteger(record));
        case TypeKind::Boolean:
            return visitor(p.getBoolean(record));
        case TypeKind::Text:
            return visitor(p.getText(record));
        case TypeKind::Record:
            return visitor(p.getRecord(record));
        case TypeKind::Array:
            break;
    }
    return visitor(p.getArray(record));
}

// A property of one record, handed to a visitor by its kind so it can be set.
template <class T>
struct Slot {
    const PropertyInfo& property;
    Remotable& record;
};
struct IntegerSlot : Slot<std::int32_t> {
    void set(std::int32_t value) const { property.setInteger(record, value); }
};
struct BooleanSlot : Slot<bool> {
    void set(bool value) const { property.setBoolean(record, value); }
};
struct TextSlot : Slot<std::string> {
    void set(std::string value) const { property.setText(record, std::move(value)); }
};
struct RecordSlot : Slot<Remotable> {
    // The declared class; what is stored must be of it or derive from it.
    const TypeInfo& declared() const { return *property.type; }
    void set(std::shared_ptr<Remotable> value) const {
        property.setRecord(record, std::move(value));
    }
};
struct ArraySlot : Slot<ArrayBase> {
    // The element class every item is built as.
    const TypeInfo& element() const { return *property.type->element; }
    ArrayBase& array() const { return property.array(record); }
};

// Calls the visitor with the slot of the property's kind.
template <class Visitor>
auto visitSlot(const PropertyInfo& p, Remotable& record, Visitor&& visitor)
    -> std::invoke_result_t<Visitor, IntegerSlot> {
    switch (p.type->kind) {
        case TypeKind::Integer:
            return visitor(IntegerSlot{{p, record}});
        case TypeKind::Boolean:
            return visitor(BooleanSlot{{p, record}});
        case TypeKind::Text:
            return visitor(TextSlot{{p, record}});
        case TypeKind::Record:
            return visitor(RecordSlot{{p, record}});
        case TypeKind::Array:
            break;
    }
    return visitor(ArraySlot{{p, record}});
}

}  // namespace soap
