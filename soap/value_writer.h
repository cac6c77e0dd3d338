// Writes values into a request document by the SOAP encoding rules: scalars as
// typed elements, records as multi-reference elements (inline in the Header),
// arrays as SOAP-encoded arrays, absent records as nil elements.
// Holds the per-message state: generated prefixes, element ids, written records.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/call_context.h"
#include "soap/encoder_options.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

class ValueWriter {
public:
    // Writing reads the registry only: it is frozen here if start-up has not done so.
    explicit ValueWriter(TypeRegistry& types);

    // Starts a new message: prefixes from "NS1", element ids from 1.
    void reset();
    unsigned options = defaultEncoderOptions;

    // Writes `value` of `type` as the child `name` of `parent`; declarations and
    // multi-reference elements go to `anchor`.
    void writeValue(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                    const TypeInfo& type, const Value& value);
    // Writes a record inline as `parent`'s child `name`, prefixed with its namespace
    // unless `unprefixed`. Answers the new element.
    pugi::xml_node writeInlineRecord(pugi::xml_node anchor, pugi::xml_node parent,
                                     std::string_view name, std::string_view ns,
                                     const Remotable& record, bool unprefixed);
    // The prefix of a namespace seen from `anchor`, declared there when needed.
    std::string prefixFor(pugi::xml_node anchor, std::string_view ns);
    // A newly generated prefix for a namespace, declared on `element`.
    std::string declarePrefix(pugi::xml_node element, std::string_view ns);
    int nextId() const { return nextId_; }

private:
    void writeScalar(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                     const TypeInfo& type, std::string_view text);
    void writeNil(pugi::xml_node parent, std::string_view name);
    void writeTopRecord(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                        const Remotable& record);
    void writeRecordProperty(pugi::xml_node anchor, pugi::xml_node element, std::string_view name,
                             const TypeInfo& declared, const Remotable* record, bool unprefixed);
    void writeArray(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                    const TypeInfo& arrayType, const ArrayBase* array, bool unbounded);
    int writeMultiRef(pugi::xml_node anchor, const Remotable& record, std::string_view name,
                      std::string_view ns);
    void writeContent(pugi::xml_node anchor, pugi::xml_node element, const Remotable& record,
                      bool unprefixed);
    void setType(pugi::xml_node anchor, pugi::xml_node element, const TypeInfo& type);
    bool asMultiRef(const TypeInfo& cls);
    void enterInline(const Remotable& record);

    const TypeRegistry& types_;
    unsigned prefixCounter_ = 0;
    int nextId_ = 1;
    std::unordered_map<const Remotable*, int> objectTable_;
    std::vector<const Remotable*> writing_;  // inline records being written, innermost last
    struct KnownPrefix {
        const void* anchor;
        std::string ns;
        std::string prefix;
    };
    std::vector<KnownPrefix> knownPrefixes_;  // of this message
};

}  // namespace soap
