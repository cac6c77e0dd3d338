// Switches of the value and message encoders. The set keeps the bit numbers the peer's
// encoders use; the encoders read MultiRefObjects and WritingHeader. The others name what
// this client never does: each is off for every call (and nothing switches it on), or,
// for Utf8Xml and TryAllSchemas, always on, since UTF-8 is the only encoding written and
// the reader takes every schema-instance namespace (instance_attributes.h).
#pragma once

namespace soap {

enum EncoderOption : unsigned {
    MultiRefObjects = 1U << 0,  // records as multi-reference elements
    MultiRefArrays = 1U << 1,   // arrays as multi-reference elements: never, arrays are inline
    Untyped = 1U << 2,          // values without xsi:type: never
    SkipEmptyNodes = 1U << 3,   // omit empty values: never, all are written
    TryAllSchemas = 1U << 4,    // always on: the 1999 and 2000 schema-instance namespaces too
    // Document style, literal parameters, SOAP 1.2: never, the service's interface asks for
    // none of them (see InterfaceOption), and the encoder speaks RPC/encoded SOAP 1.1 only.
    DocumentStyle = 1U << 5,
    LiteralParams = 1U << 6,
    Soap12Messages = 1U << 7,
    WritingHeader = 1U << 8,  // set while header blocks are written: everything inline
    Utf8Xml = 1U << 9,        // always on: the writer writes UTF-8 only
};

// SOAP 1.1, RPC style, SOAP encoding: the only combination this client speaks.
inline constexpr unsigned defaultEncoderOptions = MultiRefObjects | TryAllSchemas | Utf8Xml;

}  // namespace soap
