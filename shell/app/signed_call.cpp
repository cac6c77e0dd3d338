#include "shell/app/signed_call.h"

#include "dataquery/proxy_factory.h"
#include "wsse/security.h"

namespace shell {

std::shared_ptr<soap::Remotable> callSigned(
    const std::shared_ptr<dataquery::DataQueryService>& service,
    const ServiceTestSettings& settings, const dataquery::Call& call,
    const dataquery::DataQueryParams& params) {
    // Each call empties the outgoing list: every request needs the header queued again.
    dataquery::soapHeadersOf(service)->send(
        wsse::makeUsernameTokenHeader(settings.userName, settings.password));
    return dataquery::callOperation(*service, call.operation,
                                    dataquery::argumentValues(call, params));
}

}  // namespace shell
