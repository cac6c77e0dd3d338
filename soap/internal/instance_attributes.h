// The two attributes of the XML Schema instance namespace the reader heeds, xsi:nil and
// xsi:type, in the namespaces peers write: 2001's, and the 1999 and 2000 drafts' that older
// encoders still use. One rule each, for responses and requests alike.
#pragma once

#include <string_view>

#include "soap/namespaces.h"
#include "soap/xml_names.h"

namespace soap::instance {

// How a namespace ranks as the instance namespace, where several xsi:type attributes stand
// on one element: 2001 first, then 1999, then 2000; 0 for any other namespace.
inline int namespaceRank(std::string_view ns) {
    return ns == ns::xsi ? 3 : ns == ns::xsi1999 ? 2 : ns == ns::xsi2000 ? 1 : 0;
}

// Whether an attribute says its element is nil: `nil` (or `NULL`, as some encoders write
// it) of an instance namespace, "true" or "1". The namespace (namespaceOf()) is looked up
// only when the rest fits.
template <class NamespaceOf>
bool saysNil(std::string_view local, std::string_view value, NamespaceOf&& namespaceOf) {
    return (local == "nil" || local == "NULL") && xml::isTrueFlag(value) &&
           namespaceRank(namespaceOf()) != 0;
}

}  // namespace soap::instance
