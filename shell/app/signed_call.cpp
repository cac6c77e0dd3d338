/*
 * Builds a UsernameToken header from the settings, queues it on the service and then calls the
 * operation.
 */
#include "shell/app/signed_call.h"

#include "dataquery/proxy_factory.h"
#include "wsse/token_profile.h"

namespace shell {

wsse::TokenOptions tokenOptionsOf(const ServiceTestSettings& settings) {
    wsse::TokenOptions options;
    // Only the exact word "digest" chooses the digest form; every other text gives the text form.
    options.passwordType =
        settings.passwordType == "digest" ? wsse::PasswordType::digest : wsse::PasswordType::text;
    options.nonce = settings.nonce;
    options.timestampSeconds = settings.timestampSeconds;
    return options;
}

std::shared_ptr<soap::Remotable> callSigned(
    const std::shared_ptr<dataquery::DataQueryService>& service,
    const ServiceTestSettings& settings, const dataquery::Call& call,
    const dataquery::DataQueryParams& params) {
    // Each call empties the outgoing list: every request needs the header queued again.
    dataquery::soapHeadersOf(service)->send(wsse::makeUsernameTokenHeader(
        settings.userName, settings.password, tokenOptionsOf(settings)));
    // The header must be queued by now, because this call sends the request and empties the list.
    return dataquery::callOperation(*service, call.operation,
                                    dataquery::argumentValues(call, params));
}

}  // namespace shell
