// Where secrets are kept between runs: the system keyring (the Secret Service on Linux,
// GNOME Keyring or KWallet), as a store of texts by key. Never a file. Which entries the
// program keeps there, and which the settings file says it holds: keyring_secrets.h.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace shell {

// The keyring cannot be reached (no session bus, no Secret Service, locked and refused) or
// refused the request; the message says why, never which secret.
class KeyringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret under `key`; none when nothing is stored there. Raises KeyringError.
    virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual void write(const std::string& key, const std::string& secret) = 0;
    // Nothing happens when nothing is stored there.
    virtual void forget(const std::string& key) = 0;
};

// The system keyring, under the service name "dataquery-client". Each request waits for
// its answer (a few milliseconds; the user may be asked to unlock the keyring).
std::unique_ptr<SecretStore> systemKeyring();

}  // namespace shell
