/*
 * Tells a type registry which namespace and XML name belong to each security header type, so that
 * the SOAP layer can name them in a message.
 */
#include "wsse/registration.h"

#include <mutex>

#include "wsse/security.h"

namespace wsse {

void registerSecurityTypes(soap::TypeRegistry& types) {
    types.registerClass(Security::staticType, secextNamespace, "Security");
    types.registerClass(UsernameToken::staticType, secextNamespace, "UsernameToken");
    types.registerClass(Username::staticType, secextNamespace, "Username");
    types.registerClass(Password::staticType, secextNamespace, "Password");
    types.registerType(idType, utilityNamespace, "Id");
    types.registerClass(AttributedString::staticType, secextNamespace, "AttributedString");
    // The property is called "Type_" in the property table of Password but must appear as the
    // attribute "Type" in the request. The name here has to match the table's.
    types.registerPropertyName(Password::staticType, "Type_", "Type");
    // The parts a token profile beyond the plain password adds.
    types.registerClass(Nonce::staticType, secextNamespace, "Nonce");
    // The time types belong to the utility namespace, unlike the Nonce, which is why a header with
    // times declares a second namespace.
    types.registerClass(Timestamp::staticType, utilityNamespace, "Timestamp");
    types.registerClass(Created::staticType, utilityNamespace, "Created");
    types.registerClass(Expires::staticType, utilityNamespace, "Expires");
    types.registerClass(AttributedDateTime::staticType, utilityNamespace, "AttributedDateTime");
}

void registerSecurityTypes() {
    static std::once_flag once;
    // Callers that arrive together wait until the first has finished. Should the registration
    // throw, the flag stays unset and the next call tries again.
    std::call_once(once, [] { registerSecurityTypes(soap::typeRegistry()); });
}

}  // namespace wsse
