// The WS-Security 1.0 header block: Security owning a UsernameToken with a user
// name and a PasswordText password. Each object owns what it holds.
#pragma once

#include <memory>
#include <string>

#include "soap/soap_header.h"

namespace wsse {

inline constexpr std::string_view secextNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view utilityNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view passwordTextType =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-username-token-profile-1.0#PasswordText";

// The text type "Id" of the utility namespace.
extern const soap::TypeInfo idType;

// Character content with an optional Id attribute.
class AttributedString : public soap::Remotable {
    SOAP_REMOTABLE(AttributedString)
    const std::string& text() const { return text_; }
    void setText(std::string value) { text_ = std::move(value); }
    const std::string& id() const { return id_; }
    // Marks the Id attribute present, also for an empty value.
    void setId(std::string value) {
        id_ = std::move(value);
        idSpecified_ = true;
    }
    bool idSpecified() const { return idSpecified_; }

private:
    std::string text_;
    std::string id_;
    bool idSpecified_ = false;
};

class Username : public AttributedString {
    SOAP_REMOTABLE(Username)
};

class Password : public AttributedString {
    SOAP_REMOTABLE(Password)
    // The password type URI, written as the Type attribute once set.
    const std::string& type() const { return passwordType_; }
    void setType(std::string value) {
        passwordType_ = std::move(value);
        typeSpecified_ = true;
    }
    bool typeSpecified() const { return typeSpecified_; }

private:
    std::string passwordType_;
    bool typeSpecified_ = false;
};

class UsernameToken : public soap::Remotable {
    SOAP_REMOTABLE(UsernameToken)
    const std::shared_ptr<Username>& username() const { return username_; }
    void setUsername(std::shared_ptr<Username> value) { username_ = std::move(value); }
    const std::shared_ptr<Password>& password() const { return password_; }
    void setPassword(std::shared_ptr<Password> value) { password_ = std::move(value); }
    // Always written, empty when never set.
    const std::string& id() const { return id_; }
    void setId(std::string value) { id_ = std::move(value); }

private:
    std::shared_ptr<Username> username_;
    std::shared_ptr<Password> password_;
    std::string id_;
};

class Security : public soap::SoapHeader {
    SOAP_REMOTABLE(Security)
    const std::shared_ptr<UsernameToken>& usernameToken() const { return usernameToken_; }
    void setUsernameToken(std::shared_ptr<UsernameToken> value) {
        usernameToken_ = std::move(value);
    }

private:
    std::shared_ptr<UsernameToken> usernameToken_;
};

// A Security header with a UsernameToken carrying the user name and a PasswordText password.
std::shared_ptr<Security> makeUsernameTokenHeader(std::string user, std::string password);

}  // namespace wsse
