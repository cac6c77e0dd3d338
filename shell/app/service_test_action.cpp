#include "shell/app/service_test_action.h"

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/service_connection.h"
#include "shell/app/signed_call.h"

namespace shell {

using dataquery::Operation;
namespace p = dataquery::parameters;

void runServiceTest(const ServiceTestSettings& settings, Presenter& presenter,
                    const ConnectionSettings& connection,
                    std::shared_ptr<soap::HttpServiceProxy> proxy, SendFailureResolver resolver) {
    // Nothing is sent that the peer could not read as XML.
    if (const auto problem = serviceTestSettingsProblem(settings)) throw SettingsError(*problem);
    const std::shared_ptr<dataquery::DataQueryService> service =
        connectService(settings, connection, std::move(proxy), std::move(resolver));
    // The test query takes the record as it is made; first names firm 1 and period 1.
    dataquery::DataQueryParams params;
    {
        const auto result = callSigned(service, settings, dataquery::Call(Operation::test), params);
        presenter.showInfo(result ? QStringLiteral("Done for test method.")
                                  : QStringLiteral("Test method returned nil!"));
    }

    params.firm = 1;
    params.period = 1;
    dataquery::Call first(Operation::first);
    first.set(p::queryName, settings.browserName);
    first.set(p::maxCount, 10);
    first.set(p::reverse, false);
    {
        const auto result = callSigned(service, settings, first, params);
        presenter.showInfo(result ? QStringLiteral("Done for first method.")
                                  : QStringLiteral("First method returned nil!"));
    }
}

}  // namespace shell
