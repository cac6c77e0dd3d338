// The base of every record that travels in a message, arrays of records, and the
// helpers that describe a record's properties for the generic encoder and decoder.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "soap/type_info.h"

namespace soap {

class Remotable {
public:
    Remotable() = default;
    Remotable(const Remotable&) = default;
    Remotable& operator=(const Remotable&) = default;
    Remotable(Remotable&&) = default;
    Remotable& operator=(Remotable&&) = default;
    virtual ~Remotable() = default;

    // The static description of the object's actual class.
    virtual const TypeInfo& typeInfo() const = 0;
};

// Declares the static description of a record class and its override.
#define SOAP_REMOTABLE(Class)                           \
public:                                                 \
    static const ::soap::TypeInfo staticType;           \
    const ::soap::TypeInfo& typeInfo() const override { \
        return staticType;                              \
    }

template <class T>
std::shared_ptr<Remotable> createRecord() {
    return std::make_shared<T>();
}

// What the generic code needs of an array: a counted, zero-based sequence of records.
class ArrayBase {
public:
    ArrayBase() = default;
    ArrayBase(const ArrayBase&) = default;
    ArrayBase& operator=(const ArrayBase&) = default;
    ArrayBase(ArrayBase&&) = default;
    ArrayBase& operator=(ArrayBase&&) = default;
    virtual ~ArrayBase() = default;

    virtual std::size_t size() const = 0;
    virtual const Remotable* get(std::size_t index) const = 0;
    virtual void clear() = 0;
    virtual void reserve(std::size_t count) = 0;
    // The caller guarantees that the record is of the element class or derives from it.
    virtual void append(std::shared_ptr<Remotable> record) = 0;
    // Replaces the record at an index below size(), under the same guarantee.
    virtual void set(std::size_t index, std::shared_ptr<Remotable> record) = 0;
};

// An array of records of the element class T; slots may hold null.
template <class T>
class Array final : public ArrayBase {
public:
    using value_type = std::shared_ptr<T>;

    std::size_t size() const override { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // New slots hold null.
    void resize(std::size_t count) { items_.resize(count); }
    void push_back(value_type item) { items_.push_back(std::move(item)); }
    value_type& operator[](std::size_t index) { return items_[index]; }
    const value_type& operator[](std::size_t index) const { return items_[index]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    const Remotable* get(std::size_t index) const override { return items_[index].get(); }
    void clear() override { items_.clear(); }
    void reserve(std::size_t count) override { items_.reserve(count); }
    void append(std::shared_ptr<Remotable> record) override {
        items_.push_back(std::static_pointer_cast<T>(std::move(record)));
    }
    void set(std::size_t index, std::shared_ptr<Remotable> record) override {
        items_[index] = std::static_pointer_cast<T>(std::move(record));
    }

private:
    std::vector<value_type> items_;
};

namespace detail {
template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsArray : std::false_type {};
template <class T>
struct IsArray<Array<T>> : std::true_type {};
}  // namespace detail

// Describes a public data member as a property: scalars (std::int32_t, bool,
// std::string), records (std::shared_ptr<Record>) and arrays (Array<Element>, whose
// array type must be named). The wire name is the registry's business.
template <auto Member>
constexpr PropertyInfo field(std::string_view name, const TypeInfo* type = nullptr,
                             unsigned flags = 0) {
    using C = typename detail::MemberTraits<decltype(Member)>::Class;
    using T = typename detail::MemberTraits<decltype(Member)>::Type;
    PropertyInfo p;
    p.name = name;
    p.flags = flags;
    if constexpr (std::is_same_v<T, std::int32_t>) {
        p.type = type ? type : &builtin::integerType;
        p.getInteger = [](const Remotable& o) { return static_cast<const C&>(o).*Member; };
        p.setInteger = [](Remotable& o, std::int32_t v) { static_cast<C&>(o).*Member = v; };
    } else if constexpr (std::is_same_v<T, bool>) {
        p.type = type ? type : &builtin::booleanType;
        p.getBoolean = [](const Remotable& o) { return static_cast<const C&>(o).*Member; };
        p.setBoolean = [](Remotable& o, bool v) { static_cast<C&>(o).*Member = v; };
    } else if constexpr (std::is_same_v<T, std::string>) {
        p.type = type ? type : &builtin::stringType;
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const C&>(o).*Member;
        };
        p.setText = [](Remotable& o, std::string v) { (static_cast<C&>(o).*Member).swap(v); };
    } else if constexpr (detail::IsShared<T>::value) {
        using R = typename detail::IsShared<T>::Element;
        p.type = type ? type : &R::staticType;
        p.getRecord = [](const Remotable& o) -> const Remotable* {
            return (static_cast<const C&>(o).*Member).get();
        };
        p.setRecord = [](Remotable& o, std::shared_ptr<Remotable> v) {
            static_cast<C&>(o).*Member = std::static_pointer_cast<R>(std::move(v));
        };
    } else {
        static_assert(detail::IsArray<T>::value, "unsupported property type");
        p.type = type;
        p.getArray = [](const Remotable& o) -> const ArrayBase& {
            return static_cast<const C&>(o).*Member;
        };
        p.array = [](Remotable& o) -> ArrayBase& { return static_cast<C&>(o).*Member; };
    }
    return p;
}

// A text property that tells a nil value from the empty text by the bool member NilFlag
// (no property of its own): a nil element reads as the empty text, as for any text
// property, and sets the flag; a writer that heeds isNil (the mock's) writes a nil element
// while the flag is set.
template <auto Member, auto NilFlag>
constexpr PropertyInfo nillableField(std::string_view name) {
    using C = typename detail::MemberTraits<decltype(NilFlag)>::Class;
    static_assert(std::is_same_v<typename detail::MemberTraits<decltype(NilFlag)>::Type, bool>);
    static_assert(
        std::is_same_v<typename detail::MemberTraits<decltype(Member)>::Type, std::string>);
    PropertyInfo p = field<Member>(name);
    p.isNil = [](const Remotable& o) { return static_cast<const C&>(o).*NilFlag; };
    p.setNil = [](Remotable& o) { static_cast<C&>(o).*NilFlag = true; };
    return p;
}

// The description of a record class.
template <class T, std::size_t N>
constexpr TypeInfo recordType(std::string_view name, std::string_view module, const TypeInfo* base,
                              const PropertyInfo (&properties)[N]) {
    return TypeInfo{name, module, TypeKind::Record, base, properties, &createRecord<T>, nullptr};
}
template <class T>
constexpr TypeInfo recordType(std::string_view name, std::string_view module,
                              const TypeInfo* base) {
    return TypeInfo{name, module, TypeKind::Record, base, {}, &createRecord<T>, nullptr};
}

// The description of an array type whose items are of the element class.
constexpr TypeInfo arrayType(std::string_view name, std::string_view module,
                             const TypeInfo& element) {
    return TypeInfo{name, module, TypeKind::Array, nullptr, {}, nullptr, &element};
}

}  // namespace soap
