// What the user typed into a credentials or certificate dialog during a call: kept in
// memory until the program ends and used by every later call, never written anywhere.
#pragma once

#include <mutex>

#include "shell/app/settings.h"
#include "soap/http_transport.h"

namespace shell {

class RememberedCredentials {
public:
    // What the user supplied for this kind of failure, taken from the options the dialog
    // filled in.
    void remember(soap::SendFailure::Kind kind, const soap::TransportOptions& options);
    // The remembered credentials over those of the settings.
    void applyTo(soap::TransportOptions& options) const;
    // Puts everything remembered into the options, of every kind, as applyTo does for each
    // call: `kind` names the failure that asks but does not narrow what is filled. False
    // when that changes nothing (nothing is remembered, or it was what the peer refused).
    bool fill(soap::SendFailure::Kind kind, soap::TransportOptions& options) const;
    // The user changed the settings: what was remembered of each kind they changed is let
    // go, so the latest the user said wins.
    void forgetChanged(const ConnectionSettings& before, const ConnectionSettings& after);

private:
    mutable std::mutex mutex_;
    soap::TransportOptions remembered_;
    bool server_ = false;
    bool proxy_ = false;
    bool certificate_ = false;
};

// The program's one memory, shared by its windows (calls may run on other threads).
RememberedCredentials& rememberedCredentials();

}  // namespace shell
