// The service test action: `test`, then `first`, in one session, both signed with a
// UsernameToken, each followed by a message saying whether a result came back.
#pragma once

#include "shell/app/presenter.h"
#include "shell/app/service_session.h"

namespace shell {

// Runs the action once in the session (its settings, its resolver); blocks while each call
// is on the wire. Errors propagate to the caller; their text is the session's to redact.
// Settings that no request can carry end it with SettingsError before anything is sent.
void runServiceTest(ServiceSession& session, Presenter& presenter);

}  // namespace shell
