// Reads values out of a response document by the SOAP encoding rules: follows
// href references through the id index, applies the nil test, builds records of
// the declared class (or a registered subclass named by xsi:type) and arrays.
// Holds the per-response state: the id index and the decoded-objects table.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "soap/encoder_options.h"
#include "soap/internal/id_index.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

class ValueReader {
public:
    // Reading reads the registry only: it is frozen here if start-up has not done so.
    explicit ValueReader(TypeRegistry& types);

    unsigned options = defaultEncoderOptions;

    // Indexes every element with an unqualified id attribute (first one wins).
    void indexDocument(pugi::xml_node root);
    // Forgets the index, the decoded records and every cache of the response.
    void clear();

    // Reads a record of the declared class: the reference is followed, a nil element
    // gives null. Records reached through one id more than once are shared.
    std::shared_ptr<Remotable> readRecord(pugi::xml_node element, const TypeInfo& declared);
    // The text of an element: its character data, or the XML of its child elements.
    static std::string textOf(pugi::xml_node element);

private:
    // What one pass over an element's attributes finds.
    struct Markers {
        const char* href = nullptr;
        bool hasId = false;
        bool nil = false;
        // Prefixed "type" attributes, resolved only when a record's class is needed.
        pugi::xml_attribute typeCandidates[3];
        int typeCount = 0;
        pugi::xml_attribute unqualifiedType;
    };
    Markers scan(pugi::xml_node element);
    // The index entry an href refers to, or null.
    IdIndex::Entry* referred(const Markers& markers);
    std::shared_ptr<Remotable> decodeRecord(pugi::xml_node element, const Markers& markers,
                                            IdIndex::Entry* entry, const TypeInfo& declared);
    // xsi:type (2001, then 1999, then 2000), else the unqualified type attribute.
    pugi::xml_attribute typeAttribute(pugi::xml_node element, const Markers& markers);
    const TypeInfo& actualClass(pugi::xml_node element, pugi::xml_attribute type,
                                const TypeInfo& declared);
    // The namespace of a prefix at an element; what the ancestors declare is remembered.
    std::string_view namespaceAt(pugi::xml_node element, std::string_view prefix);
    void fill(Remotable& record, pugi::xml_node element);
    void readArray(ArrayBase& array, pugi::xml_node element, const TypeInfo& arrayType);
    void readScalar(Remotable& record, const PropertyInfo& p, pugi::xml_node element);

    template <class Key>
    struct PairHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<typename Key::first_type>()(k.first) * 31 ^
                   std::hash<typename Key::second_type>()(k.second);
        }
    };
    using DecodedKey = std::pair<const void*, const TypeInfo*>;
    using WireKey = std::pair<std::string_view, std::string_view>;
    using ScopeKey = std::pair<const void*, std::string_view>;

    const TypeRegistry& types_;
    IdIndex idIndex_;
    // Records read afresh from an element under another class than its first one, so
    // each (element, class) pair is decoded once and repeated references stay cheap.
    std::unordered_map<DecodedKey, std::shared_ptr<Remotable>, PairHash<DecodedKey>> otherDecoded_;
    // Classes by (namespace, name) as this response spells them; the texts live in the document.
    std::unordered_map<WireKey, const TypeInfo*, PairHash<WireKey>> classes_;
    std::unordered_map<ScopeKey, std::string_view, PairHash<ScopeKey>> scopes_;
};

}  // namespace soap
