/*
 * Describes the security header classes to the SOAP layer as tables of properties, and builds the
 * plain header. The rows give a name, a type, flags and small functions that cast the generic
 * object to its class and call the matching getter or setter. The TypeInfo definitions then join
 * each class to its table and its base type. The tables hold only the addresses of TypeInfo
 * objects, so they can refer to types defined further down.
 */
#include "wsse/security.h"

namespace wsse {

namespace {
using soap::PropertyInfo;
using soap::Remotable;

constexpr std::string_view module = "wsse";

// The casts in these rows are unchecked, so a row may be applied only to an object of its class or
// of one derived from it. Username, Password and Nonce reach this table through their base type.
constexpr PropertyInfo attributedStringProperties[] = {
    [] {
        PropertyInfo p{"Text", &soap::builtin::stringType, soap::ixText};
        // Returns a reference to the object's own string, which stays valid only while the object
        // lives and the text is not set again.
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const AttributedString&>(o).text();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<AttributedString&>(o).setText(std::move(v));
        };
        return p;
    }(),
    [] {
        PropertyInfo p{"Id", &idType, soap::ixAttribute | soap::ixOptional};
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const AttributedString&>(o).id();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<AttributedString&>(o).setId(std::move(v));
        };
        // Presence goes by the flag and not by the text being empty, so an Id that was never set
        // stays distinct from one set to an empty value.
        p.isStored = [](const Remotable& o) {
            return static_cast<const AttributedString&>(o).idSpecified();
        };
        return p;
    }(),
};

// Holds only what Password adds; Text and Id come from the AttributedString table. The trailing
// underscore in the name is removed by registerSecurityTypes, which maps it to "Type".
constexpr PropertyInfo passwordProperties[] = {
    [] {
        PropertyInfo p{"Type_", &soap::builtin::stringType, soap::ixAttribute | soap::ixOptional};
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const Password&>(o).type();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<Password&>(o).setType(std::move(v));
        };
        p.isStored = [](const Remotable& o) {
            return static_cast<const Password&>(o).typeSpecified();
        };
        return p;
    }(),
};

// Adds the EncodingType attribute to the inherited Text and Id. It is written only after
// setEncodingType has been called.
constexpr PropertyInfo nonceProperties[] = {
    [] {
        PropertyInfo p{"EncodingType", &soap::builtin::stringType,
                       soap::ixAttribute | soap::ixOptional};
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const Nonce&>(o).encodingType();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<Nonce&>(o).setEncodingType(std::move(v));
        };
        p.isStored = [](const Remotable& o) {
            return static_cast<const Nonce&>(o).encodingTypeSpecified();
        };
        return p;
    }(),
};

// The times have a table of their own because they carry text alone, without the Id attribute of
// AttributedString.
constexpr PropertyInfo dateTimeProperties[] = {
    [] {
        PropertyInfo p{"Text", &soap::builtin::stringType, soap::ixText};
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const AttributedDateTime&>(o).text();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<AttributedDateTime&>(o).setText(std::move(v));
        };
        return p;
    }(),
};

// An optional element that is written only while its object is held.
template <class Owner, class Held, const std::shared_ptr<Held>& (Owner::*get)() const,
          void (Owner::*set)(std::shared_ptr<Held>)>
constexpr PropertyInfo heldElement(std::string_view name) {
    // The getter and setter are template arguments, so the lambdas below capture nothing and the
    // whole row can be built at compile time.
    PropertyInfo p{name, &Held::staticType, soap::ixOptional};
    // Lends a plain pointer, null when nothing is held; the owner keeps the object.
    p.getRecord = [](const Remotable& o) -> const Remotable* {
        return (static_cast<const Owner&>(o).*get)().get();
    };
    // The pointer cast is unchecked too, so the caller must pass an object of type Held. A null
    // pointer stays null and thereby removes the element.
    p.setRecord = [](Remotable& o, std::shared_ptr<Remotable> v) {
        (static_cast<Owner&>(o).*set)(std::static_pointer_cast<Held>(std::move(v)));
    };
    p.isStored = [](const Remotable& o) {
        return (static_cast<const Owner&>(o).*get)() != nullptr;
    };
    return p;
}

// Created comes before Expires, the order in which the two appear in the request.
constexpr PropertyInfo timestampProperties[] = {
    heldElement<Timestamp, Created, &Timestamp::created, &Timestamp::setCreated>("Created"),
    heldElement<Timestamp, Expires, &Timestamp::expires, &Timestamp::setExpires>("Expires"),
};

// The order of the rows matches the order of the elements in the request: Username, Password,
// Nonce, Created. The first two are not marked optional and have no isStored, whereas Nonce and
// Created depend on being held.
constexpr PropertyInfo usernameTokenProperties[] = {
    [] {
        PropertyInfo p{"Username", &Username::staticType, 0};
        p.getRecord = [](const Remotable& o) -> const Remotable* {
            return static_cast<const UsernameToken&>(o).username().get();
        };
        p.setRecord = [](Remotable& o, std::shared_ptr<Remotable> v) {
            static_cast<UsernameToken&>(o).setUsername(
                std::static_pointer_cast<Username>(std::move(v)));
        };
        return p;
    }(),
    [] {
        PropertyInfo p{"Password", &Password::staticType, 0};
        p.getRecord = [](const Remotable& o) -> const Remotable* {
            return static_cast<const UsernameToken&>(o).password().get();
        };
        p.setRecord = [](Remotable& o, std::shared_ptr<Remotable> v) {
            static_cast<UsernameToken&>(o).setPassword(
                std::static_pointer_cast<Password>(std::move(v)));
        };
        return p;
    }(),
    heldElement<UsernameToken, Nonce, &UsernameToken::nonce, &UsernameToken::setNonce>("Nonce"),
    heldElement<UsernameToken, Created, &UsernameToken::created, &UsernameToken::setCreated>(
        "Created"),
    [] {
        // Without ixOptional and isStored this attribute is always written, so a token whose Id
        // was never set carries Id="".
        PropertyInfo p{"Id", &idType, soap::ixAttribute};
        p.getText = [](const Remotable& o) -> const std::string& {
            return static_cast<const UsernameToken&>(o).id();
        };
        p.setText = [](Remotable& o, std::string v) {
            static_cast<UsernameToken&>(o).setId(std::move(v));
        };
        return p;
    }(),
};

// The Timestamp row stands first because the Timestamp goes before the token in the block. With no
// Timestamp held, the block contains just the token.
constexpr PropertyInfo securityProperties[] = {
    heldElement<Security, Timestamp, &Security::timestamp, &Security::setTimestamp>("Timestamp"),
    [] {
        PropertyInfo p{"UsernameToken", &UsernameToken::staticType, soap::ixRef};
        p.getRecord = [](const Remotable& o) -> const Remotable* {
            return static_cast<const Security&>(o).usernameToken().get();
        };
        p.setRecord = [](Remotable& o, std::shared_ptr<Remotable> v) {
            static_cast<Security&>(o).setUsernameToken(
                std::static_pointer_cast<UsernameToken>(std::move(v)));
        };
        return p;
    }(),
};
}  // namespace

// A type of its own and not the built-in string, so that the Id can be registered under the
// utility namespace.
const soap::TypeInfo idType{"Id", module, soap::TypeKind::Text};

const soap::TypeInfo AttributedString::staticType = soap::recordType<AttributedString>(
    "AttributedString", module, nullptr, attributedStringProperties);
// Adds no properties, so no table is passed and those of AttributedString apply. Created and
// Expires are declared in the same way on top of AttributedDateTime.
const soap::TypeInfo Username::staticType =
    soap::recordType<Username>("Username", module, &AttributedString::staticType);
const soap::TypeInfo Password::staticType = soap::recordType<Password>(
    "Password", module, &AttributedString::staticType, passwordProperties);
const soap::TypeInfo Nonce::staticType =
    soap::recordType<Nonce>("Nonce", module, &AttributedString::staticType, nonceProperties);
const soap::TypeInfo AttributedDateTime::staticType =
    soap::recordType<AttributedDateTime>("AttributedDateTime", module, nullptr, dateTimeProperties);
// One type serves both places where a creation time appears, inside the token and inside the
// Timestamp.
const soap::TypeInfo Created::staticType =
    soap::recordType<Created>("Created", module, &AttributedDateTime::staticType);
const soap::TypeInfo Expires::staticType =
    soap::recordType<Expires>("Expires", module, &AttributedDateTime::staticType);
const soap::TypeInfo Timestamp::staticType =
    soap::recordType<Timestamp>("Timestamp", module, nullptr, timestampProperties);
const soap::TypeInfo UsernameToken::staticType =
    soap::recordType<UsernameToken>("UsernameToken", module, nullptr, usernameTokenProperties);
const soap::TypeInfo Security::staticType =
    soap::recordType<Security>("Security", module, nullptr, securityProperties);

// Builds Security, UsernameToken, Username and Password and links them by shared pointers. It sets
// no renewal, so renew() leaves the block unchanged and the same header can go out with every
// request.
std::shared_ptr<Security> makeUsernameTokenHeader(std::string user, std::string password) {
    auto security = std::make_shared<Security>();
    // With the flag off, a receiver that does not know this header may ignore it; under SOAP a
    // header marked mustUnderstand would have to be answered with a fault.
    security->mustUnderstandFlag = false;
    auto token = std::make_shared<UsernameToken>();
    // Attaching the token before it is filled works because the block and the local variable share
    // the same object.
    security->setUsernameToken(token);
    auto name = std::make_shared<Username>();
    token->setUsername(name);
    name->setText(std::move(user));
    auto secret = std::make_shared<Password>();
    token->setPassword(secret);
    // The type must match what the text holds. The digest variant in token_profile.cpp replaces
    // both afterwards.
    secret->setType(std::string(passwordTextType));
    secret->setText(std::move(password));
    return security;
}

}  // namespace wsse
