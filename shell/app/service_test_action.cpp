#include "shell/app/service_test_action.h"

#include "dataquery/call.h"
#include "dataquery/records.h"

namespace shell {

using dataquery::Operation;
namespace p = dataquery::parameters;

void runServiceTest(ServiceSession& session, Presenter& presenter) {
    const ServiceTestSettings& settings = session.settings().service;
    // Nothing is sent that the peer could not read as XML.
    if (const auto problem = serviceTestSettingsProblem(settings)) throw SettingsError(*problem);
    session.connect();
    // The test query takes the record as it is made; first names firm 1 and period 1.
    dataquery::DataQueryParams params;
    {
        const auto result = session.call(dataquery::Call(Operation::test), params);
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
        const auto result = session.call(first, params);
        presenter.showInfo(result ? QStringLiteral("Done for first method.")
                                  : QStringLiteral("First method returned nil!"));
    }
}

}  // namespace shell
