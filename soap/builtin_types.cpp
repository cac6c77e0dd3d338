/*
 * Defines one constant type descriptor each for integer, boolean and text values.
 */
#include "soap/type_info.h"

namespace soap::builtin {

const TypeInfo integerType{"int", "soap", TypeKind::Integer};
const TypeInfo booleanType{"boolean", "soap", TypeKind::Boolean};
const TypeInfo stringType{"string", "soap", TypeKind::Text};

}  // namespace soap::builtin
