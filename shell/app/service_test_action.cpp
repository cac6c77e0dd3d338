#include "shell/app/service_test_action.h"

#include "dataquery/proxy_factory.h"
#include "dataquery/records.h"
#include "shell/app/service_connection.h"
#include "wsse/security.h"

namespace shell {

void runServiceTest(const ServiceTestSettings& settings, Presenter& presenter,
                    const ConnectionSettings& connection,
                    std::shared_ptr<soap::HttpServiceProxy> proxy, SendFailureResolver resolver) {
    // Nothing is sent that the peer could not read as XML.
    if (const auto problem = serviceTestSettingsProblem(settings)) throw SettingsError(*problem);
    // Declaration order makes unwinding release the header, then the parameters, then
    // the header list and finally the proxy, whatever step fails.
    const std::shared_ptr<dataquery::DataQueryService> service =
        connectService(settings, connection, std::move(proxy), std::move(resolver));
    const std::shared_ptr<soap::SoapHeaders> headers = dataquery::soapHeadersOf(service);
    dataquery::DataQueryParams params;
    const std::shared_ptr<wsse::Security> security =
        wsse::makeUsernameTokenHeader(settings.userName, settings.password);

    headers->send(security);
    {
        const auto result = service->test(&params);
        presenter.showInfo(result ? QStringLiteral("Done for test method.")
                                  : QStringLiteral("Test method returned nil!"));
    }

    params.firm = 1;
    params.period = 1;
    // The call emptied the outgoing list; the second request needs the header again.
    headers->send(security);
    {
        const auto result = service->first(settings.browserName, &params, 10, false);
        presenter.showInfo(result ? QStringLiteral("Done for first method.")
                                  : QStringLiteral("First method returned nil!"));
    }
}

}  // namespace shell
