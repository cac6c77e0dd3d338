// Reads values out of a response document by the SOAP encoding rules: follows
// href references through the id index, applies the nil test, builds records of
// the declared class (or a registered subclass named by xsi:type) and arrays.
// Holds the per-response state: the id index and the decoded-objects table.
#pragma once

#include <pugixml.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/encoder_options.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

class ValueReader {
public:
    explicit ValueReader(TypeRegistry& types) : types_(types) {}

    unsigned options = defaultEncoderOptions;

    // Indexes every element with an unqualified id attribute (first one wins).
    void indexDocument(pugi::xml_node root);
    // Forgets the index and the decoded records.
    void clear();

    // Reads a record of the declared class: the reference is followed, a nil element
    // gives null. Records reached through one id more than once are shared.
    std::shared_ptr<Remotable> readRecord(pugi::xml_node element, const TypeInfo& declared);
    // The element that an href refers to, or the element itself.
    pugi::xml_node follow(pugi::xml_node element) const;
    // True when the element carries xsi:nil (or xsi:NULL) "1" or "true".
    static bool isNil(pugi::xml_node element);
    // The text of an element: its character data, or the XML of its child elements.
    static std::string textOf(pugi::xml_node element);

private:
    struct CaseInsensitiveHash {
        std::size_t operator()(std::string_view s) const;
    };
    struct CaseInsensitiveEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct DecodedKey {
        const void* element;
        const TypeInfo* cls;
        bool operator==(const DecodedKey&) const = default;
    };
    struct DecodedKeyHash {
        std::size_t operator()(const DecodedKey& k) const {
            return std::hash<const void*>()(k.element) ^ (std::hash<const void*>()(k.cls) << 1);
        }
    };

    std::shared_ptr<Remotable> decodeRecord(pugi::xml_node element, const TypeInfo& cls);
    const TypeInfo& actualClass(pugi::xml_node element, const TypeInfo& declared) const;
    void fill(Remotable& record, pugi::xml_node element);
    void readArray(ArrayBase& array, pugi::xml_node element, const TypeInfo& arrayType);
    void setScalar(Remotable& record, const PropertyInfo& p, std::string text);
    struct BoundProperty {
        const PropertyInfo* property;
        std::string wireName;
    };
    // A class's properties, inherited first, with their wire names; computed once.
    const std::vector<BoundProperty>& propertiesOf(const TypeInfo& cls);

    TypeRegistry& types_;
    std::unordered_map<std::string_view, pugi::xml_node, CaseInsensitiveHash, CaseInsensitiveEqual>
        idIndex_;
    // Records by element: the first record decoded from an element, and records of
    // other classes read afresh from the same element, so each (element, class) pair
    // is decoded once and repeated references cost no more memory.
    std::unordered_map<const void*, std::shared_ptr<Remotable>> firstDecoded_;
    std::unordered_map<DecodedKey, std::shared_ptr<Remotable>, DecodedKeyHash> otherDecoded_;
    std::unordered_map<const TypeInfo*, std::vector<BoundProperty>> properties_;
};

// Scalar conversions; they raise the conversion errors.
std::int32_t parseInteger(std::string_view text);
bool parseBoolean(std::string_view text);

}  // namespace soap
