// Switches of the value and message encoders.
#pragma once

namespace soap {

enum EncoderOption : unsigned {
    MultiRefObjects = 1U << 0,  // records as multi-reference elements
    MultiRefArrays = 1U << 1,   // arrays as multi-reference elements (not supported)
    Untyped = 1U << 2,          // values without xsi:type (not supported)
    SkipEmptyNodes = 1U << 3,   // omit empty values (not supported)
    TryAllSchemas = 1U << 4,    // accept the 1999 and 2000 schema-instance namespaces
    DocumentStyle = 1U << 5,
    LiteralParams = 1U << 6,
    Soap12Messages = 1U << 7,
    WritingHeader = 1U << 8,  // set while header blocks are written: everything inline
    Utf8Xml = 1U << 9,
};

// SOAP 1.1, RPC style, SOAP encoding: the only combination this client speaks.
inline constexpr unsigned defaultEncoderOptions = MultiRefObjects | TryAllSchemas | Utf8Xml;

}  // namespace soap
