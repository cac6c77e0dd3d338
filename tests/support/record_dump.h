// Records as one line of text, to compare two decodings: every value, each record once and
// numbered (a second reference shows its number), so sharing and classes show as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "soap/property_visitor.h"
#include "soap/remotable.h"

namespace testsupport {

class RecordDump {
public:
    // Calls itself for nested records and array items, so the text follows the references depth
    // first.
    std::string of(const soap::Remotable* record) {
        if (record == nullptr) return "null";
        // The number is the map's size before the insertion, so the first record is #0. Entering a
        // record before its properties are visited is what ends a cycle: the way back finds it and
        // writes just its number.
        auto [it, added] = seen_.try_emplace(record, seen_.size());
        std::string out = "#" + std::to_string(it->second);
        if (!added) return out;
        out += std::string(record->typeInfo().name) + "{";
        soap::forEachProperty(record->typeInfo(), [&](const soap::PropertyInfo& p) {
            out += std::string(p.name) + "=";
            // Arrays are written in place without a number, so two properties sharing one array
            // look like two equal arrays.
            if (p.type->kind == soap::TypeKind::Array) {
                const soap::ArrayBase& items = p.getArray(*record);
                out += "[";
                for (std::size_t i = 0; i < items.size(); ++i) out += of(items.get(i)) + ",";
                out += "]";
            } else {
                soap::visitValue(p, *record,
                                 soap::Overloaded{
                                     [&](std::int32_t v) { out += std::to_string(v); },
                                     [&](bool v) { out += v ? "true" : "false"; },
                                     [&](const std::string& v) { out += "'" + v + "'"; },
                                     [&](const soap::Remotable* r) { out += of(r); },
                                     [](const soap::ArrayBase&) {},
                                 });
            }
            out += ";";
        });
        return out + "}";
    }

private:
    // Kept between calls, so numbering continues; comparing two decodings takes a fresh RecordDump
    // for each. Keys are addresses, so the records must outlive the dump.
    std::map<const soap::Remotable*, std::size_t> seen_;
};

}  // namespace testsupport
