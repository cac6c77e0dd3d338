#include "shell/app/call_outcome.h"

#include "shell/app/service_side.h"
#include "soap/errors.h"

namespace shell {

const dataquery::DataQueryResult* CallOutcome::successfulRows() const {
    const auto* rows = dynamic_cast<const dataquery::DataQueryResult*>(result.get());
    return rows != nullptr && rows->successful ? rows : nullptr;
}

CallOutcome callForOutcome(ServiceSide& side, const dataquery::Call& call,
                           const dataquery::DataQueryParams& params) {
    CallOutcome outcome;
    try {
        outcome.result = side.call(call, params);
    } catch (const soap::SoapFault& fault) {
        outcome.fault = FaultOutcome{fault.faultCode, fault.what()};
    }
    return outcome;
}

}  // namespace shell
