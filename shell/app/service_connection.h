// How the connection settings reach the transport, how a window answers a send failure,
// and what a call without a window tells the user about an error that asked for a setting.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "shell/app/settings.h"
#include "soap/http_transport.h"

namespace shell {

// Resolves a send failure during a call, e.g. by asking the user; the window has one,
// the command line none.
using SendFailureResolver =
    std::function<soap::SendResolution(const soap::SendFailure&, soap::TransportOptions&)>;

// The transport options the connection settings ask for.
soap::TransportOptions transportOptionsFor(const ConnectionSettings& connection);

// For a call without a window: which options would supply what the server or proxy asked
// for, when the error says it asked (HTTP 401 or 407, a client certificate), or which one
// sets the time limit a call ran out of.
std::optional<std::string> connectionHint(const std::exception_ptr& error);

// For a call without a window: when the service refused the security token (a WS-Security
// fault) and no source gave a password (none is sent then), that no password was given and
// the ways to give one.
// A profile does not borrow the general settings' kept password: another deployment
// must not receive it, so the hint names the profile.
std::optional<std::string> missingPasswordHint(const std::exception_ptr& error,
                                               const ProgramSettings& settings);

}  // namespace shell
