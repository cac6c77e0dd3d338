// The WS-Security 1.0 header block: Security owning a UsernameToken with a user
// name and a password (as text or as digest), optionally a Nonce and Created in the token
// and a wsu:Timestamp in the block. Each object owns what it holds.
#pragma once

#include <functional>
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
inline constexpr std::string_view passwordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr std::string_view base64BinaryEncoding =
    "http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-soap-message-security-1.0#Base64Binary";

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

// The token's Nonce: Base64 text whose EncodingType names the encoding once set.
class Nonce : public AttributedString {
    SOAP_REMOTABLE(Nonce)
    const std::string& encodingType() const { return encodingType_; }
    void setEncodingType(std::string value) {
        encodingType_ = std::move(value);
        encodingTypeSpecified_ = true;
    }
    bool encodingTypeSpecified() const { return encodingTypeSpecified_; }

private:
    std::string encodingType_;
    bool encodingTypeSpecified_ = false;
};

// A time of the utility namespace as its text, "YYYY-MM-DDThh:mm:ssZ".
class AttributedDateTime : public soap::Remotable {
    SOAP_REMOTABLE(AttributedDateTime)
    const std::string& text() const { return text_; }
    void setText(std::string value) { text_ = std::move(value); }

private:
    std::string text_;
};

class Created : public AttributedDateTime {
    SOAP_REMOTABLE(Created)
};

class Expires : public AttributedDateTime {
    SOAP_REMOTABLE(Expires)
};

// wsu:Timestamp: when the message was made and when it stops being valid.
class Timestamp : public soap::Remotable {
    SOAP_REMOTABLE(Timestamp)
    const std::shared_ptr<Created>& created() const { return created_; }
    void setCreated(std::shared_ptr<Created> value) { created_ = std::move(value); }
    const std::shared_ptr<Expires>& expires() const { return expires_; }
    void setExpires(std::shared_ptr<Expires> value) { expires_ = std::move(value); }

private:
    std::shared_ptr<Created> created_;
    std::shared_ptr<Expires> expires_;
};

class UsernameToken : public soap::Remotable {
    SOAP_REMOTABLE(UsernameToken)
    const std::shared_ptr<Username>& username() const { return username_; }
    void setUsername(std::shared_ptr<Username> value) { username_ = std::move(value); }
    const std::shared_ptr<Password>& password() const { return password_; }
    void setPassword(std::shared_ptr<Password> value) { password_ = std::move(value); }
    // Nonce and Created are written only when held.
    const std::shared_ptr<Nonce>& nonce() const { return nonce_; }
    void setNonce(std::shared_ptr<Nonce> value) { nonce_ = std::move(value); }
    const std::shared_ptr<Created>& created() const { return created_; }
    void setCreated(std::shared_ptr<Created> value) { created_ = std::move(value); }
    // Always written, empty when never set.
    const std::string& id() const { return id_; }
    void setId(std::string value) { id_ = std::move(value); }

private:
    std::shared_ptr<Username> username_;
    std::shared_ptr<Password> password_;
    std::shared_ptr<Nonce> nonce_;
    std::shared_ptr<Created> created_;
    std::string id_;
};

class Security : public soap::SoapHeader {
    SOAP_REMOTABLE(Security)
    const std::shared_ptr<UsernameToken>& usernameToken() const { return usernameToken_; }
    void setUsernameToken(std::shared_ptr<UsernameToken> value) {
        usernameToken_ = std::move(value);
    }
    // Written (before the token) only when held.
    const std::shared_ptr<Timestamp>& timestamp() const { return timestamp_; }
    void setTimestamp(std::shared_ptr<Timestamp> value) { timestamp_ = std::move(value); }

    // What renew() does to this block before each request; none leaves it as it is.
    void setRenewal(std::function<void(Security&)> renewal) { renewal_ = std::move(renewal); }
    void renew() override {
        if (renewal_) renewal_(*this);
    }

private:
    std::shared_ptr<UsernameToken> usernameToken_;
    std::shared_ptr<Timestamp> timestamp_;
    std::function<void(Security&)> renewal_;
};

// A Security header with a UsernameToken carrying the user name and a PasswordText password.
std::shared_ptr<Security> makeUsernameTokenHeader(std::string user, std::string password);

}  // namespace wsse
