// What one call of the explorer does on the worker thread: the call in the worker's
// session (its settings, signed, the result held to the cell limit), the exchange captured
// for the Raw tab, and every text the record shows redacted. Every failure ends up in the
// record.
#pragma once

#include "shell/app/service_session.h"
#include "shell/explorer/call_record.h"

namespace shell {

// The session keeps a service description from call to call; `reloadDescription` loads it
// again.
CallRecord runExplorerCall(ServiceSession& session, const dataquery::Call& call,
                           bool reloadDescription = false);

}  // namespace shell
