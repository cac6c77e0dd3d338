/*
 * Makes a call and folds a SOAP fault into the returned outcome, so that a fault can be examined
 * like a result. The accessors all read the result through statusOf() on each use and keep no
 * state of their own.
 */
#include "shell/app/call_outcome.h"

#include "shell/app/service_session.h"
#include "soap/errors.h"

namespace shell {

std::optional<dataquery::ResultStatus> CallOutcome::status() const {
    return dataquery::statusOf(result.get());
}

const dataquery::DataQueryResult* CallOutcome::rows() const {
    const std::optional<dataquery::ResultStatus> read = status();
    return read ? read->rows : nullptr;
}

// The rows point into the record that result owns, so they must not outlive it.
const dataquery::DataQueryResult* CallOutcome::successfulRows() const {
    const std::optional<dataquery::ResultStatus> read = status();
    return read && read->successful ? read->rows : nullptr;
}

std::string faultLine(const FaultOutcome& fault) {
    return (fault.code.empty() ? std::string("The service answered a fault")
                               : "The service answered the fault " + fault.code) +
           ": " + fault.text;
}

CallOutcome callForOutcome(ServiceSession& session, const dataquery::Call& call,
                           const dataquery::DataQueryParams& params) {
    CallOutcome outcome;
    try {
        outcome.result = session.call(call, params);
    } catch (const soap::SoapFault& fault) {
        // The result stays null here, since the assignment never took place.
        outcome.fault = FaultOutcome{fault.faultCode, fault.what(), fault.faultDetail};
    }
    return outcome;
}

}  // namespace shell
