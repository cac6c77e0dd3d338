// One call as every mode makes it (call, the explorer, the test action): the request
// signed with the UsernameToken header the settings give, queued for this request alone,
// then the operation called with the call's values.
#pragma once

#include <memory>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/settings.h"
#include "soap/remotable.h"
#include "wsse/token_profile.h"

namespace shell {

// The security header's form the settings ask for.
wsse::TokenOptions tokenOptionsOf(const ServiceTestSettings& settings);

// `service` is made by the factory (connectService). `params` is the record the call's
// record parameter sends. Answers the result record or null; raises what the call raises.
std::shared_ptr<soap::Remotable> callSigned(
    const std::shared_ptr<dataquery::DataQueryService>& service,
    const ServiceTestSettings& settings, const dataquery::Call& call,
    const dataquery::DataQueryParams& params);

}  // namespace shell
