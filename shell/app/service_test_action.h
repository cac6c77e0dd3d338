// The service test action: `test`, then `first`, on one proxy, both signed with a
// UsernameToken, each followed by a message saying whether a result came back.
#pragma once

#include <memory>

#include "shell/app/presenter.h"
#include "shell/app/service_connection.h"
#include "shell/app/settings.h"

namespace soap {
class HttpServiceProxy;
}

namespace shell {

// Runs the action once; blocks while each call is on the wire. Errors propagate to the
// caller after everything the action built has been released; nothing carries over
// from one run to the next.
// Settings that no request can carry end it with SettingsError before anything is sent.
// `proxy`, when given, is the one the calls go through (a worker's, with its hooks);
// `resolver`, when given, is asked when the server or a proxy wants credentials or a
// client certificate the settings lack.
void runServiceTest(const ServiceTestSettings& settings, Presenter& presenter,
                    const ConnectionSettings& connection = {},
                    std::shared_ptr<soap::HttpServiceProxy> proxy = nullptr,
                    SendFailureResolver resolver = {});

}  // namespace shell
