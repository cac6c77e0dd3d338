/*
 * Holds one set of credentials per kind of failure and lays them over the options of a call.
 * remember copies the fields of one kind and raises its flag, applyTo and fill copy the flagged
 * kinds into options, and forgetChanged lowers flags. The flags, not the values, say what counts,
 * so an empty password can be remembered. One mutex guards values and flags together, so a reader
 * never sees a half-replaced pair.
 */
#include "shell/app/remembered_credentials.h"

namespace shell {

void RememberedCredentials::remember(soap::SendFailure::Kind kind,
                                     const soap::TransportOptions& options) {
    const std::lock_guard lock(mutex_);
    switch (kind) {
        case soap::SendFailure::ServerAuthentication:
            remembered_.userName = options.userName;
            remembered_.password = options.password;
            server_ = true;
            break;
        case soap::SendFailure::ProxyAuthentication:
            remembered_.proxyUserName = options.proxyUserName;
            remembered_.proxyPassword = options.proxyPassword;
            proxy_ = true;
            break;
        case soap::SendFailure::ClientCertificate:
            remembered_.clientCertificate = options.clientCertificate;
            remembered_.clientKey = options.clientKey;
            remembered_.clientKeyPassword = options.clientKeyPassword;
            certificate_ = true;
            break;
    }
}

void RememberedCredentials::applyTo(soap::TransportOptions& options) const {
    const std::lock_guard lock(mutex_);
    if (server_) {
        options.userName = remembered_.userName;
        options.password = remembered_.password;
    }
    if (proxy_) {
        options.proxyUserName = remembered_.proxyUserName;
        options.proxyPassword = remembered_.proxyPassword;
    }
    if (certificate_) {
        options.clientCertificate = remembered_.clientCertificate;
        options.clientKey = remembered_.clientKey;
        options.clientKeyPassword = remembered_.clientKeyPassword;
    }
}

bool RememberedCredentials::fill(soap::SendFailure::Kind kind,
                                 soap::TransportOptions& options) const {
    // No lock is taken here: applyTo takes it, and a std::mutex must not be locked twice by one
    // thread. Working on a copy leaves `options` as they were when the result is false.
    soap::TransportOptions filled = options;
    applyTo(filled);
    const auto same = [](const soap::TransportOptions& a, const soap::TransportOptions& b) {
        // These are the seven fields applyTo can change; a field added there belongs here too.
        return a.userName == b.userName && a.password == b.password &&
               a.proxyUserName == b.proxyUserName && a.proxyPassword == b.proxyPassword &&
               a.clientCertificate == b.clientCertificate && a.clientKey == b.clientKey &&
               a.clientKeyPassword == b.clientKeyPassword;
    };
    static_cast<void>(kind);  // every kind is filled, as applyTo does for each call
    if (same(filled, options)) return false;
    options = std::move(filled);
    return true;
}

void RememberedCredentials::forgetChanged(const ConnectionSettings& before,
                                          const ConnectionSettings& after) {
    const std::lock_guard lock(mutex_);
    // Either field is enough: a new user name alone also drops the remembered password, since the
    // two belong together. Lowering the flag suffices because applyTo checks it before copying.
    if (before.httpUser != after.httpUser || before.httpPassword != after.httpPassword) {
        server_ = false;
    }
    if (before.proxyUser != after.proxyUser || before.proxyPassword != after.proxyPassword) {
        proxy_ = false;
    }
    if (before.clientCertificate != after.clientCertificate ||
        before.clientKey != after.clientKey ||
        before.clientKeyPassword != after.clientKeyPassword) {
        certificate_ = false;
    }
}

RememberedCredentials& rememberedCredentials() {
    // Initialisation of a local static is thread-safe, so the first call may come from any thread.
    static RememberedCredentials memory;
    return memory;
}

}  // namespace shell
