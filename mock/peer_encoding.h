// Writes a response's return value in the layout the peer answers with (its captures show
// it), so that any SOAP client reads the mock as it reads the peer:
// - the return element refers to a "multiRef" element of the Body; every record, and every
//   integer and Boolean property, is such an element, with an id "idN", soapenc:root="0",
//   its own encodingStyle and xsi:type;
// - text properties stand in their record, typed soapenc:string;
// - arrays stand in their record, typed soapenc:Array, with an arrayType naming the record
//   class of their items, and each item is a reference named after the array property;
// - the peer knows no element classes: a class that adds nothing to its base (item7 adds
//   nothing to DataQueryResultRow) is written as that base.
// Ids are given in the order the references are written; each scalar's element follows the
// record that refers to it, and the records' elements follow in the order of their ids.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace mock {

// Adds the element `name` for `result` (of the declared class; null: a nil element) to
// `response`, and the multiRef elements it refers to to `body`.
void writePeerReturn(const soap::TypeRegistry& types, pugi::xml_node body, pugi::xml_node response,
                     std::string_view name, const soap::TypeInfo& declared,
                     const soap::Remotable* result);

}  // namespace mock
