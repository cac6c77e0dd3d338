// Registration of the security header types.
#pragma once

#include "soap/type_registry.h"

namespace wsse {

// The seven registrations of the plain token, in order, then those of the Nonce, the
// Timestamp and its times, into the given registry.
void registerSecurityTypes(soap::TypeRegistry& types);
// Into the program's registry, once; later calls do nothing.
void registerSecurityTypes();

}  // namespace wsse
