// What one call of the explorer does on the worker thread: a proxy from the program's
// settings, the request signed as the test action signs it, the result held to the cell
// limit, and the exchange captured for the Raw tab. Every failure ends up in the record.
#pragma once

#include "shell/app/service_connection.h"
#include "shell/app/settings.h"
#include "shell/desktop/call_worker.h"
#include "shell/explorer/call_record.h"

namespace shell {

// `resolver`, when given, is asked when the server or a proxy wants credentials or a client
// certificate the settings lack. The worker's proxy keeps a service description from call to
// call; `reloadDescription` loads it again.
CallRecord runExplorerCall(CallWorker::Session& session, const ProgramSettings& settings,
                           const dataquery::Call& call, SendFailureResolver resolver = {},
                           bool reloadDescription = false);

}  // namespace shell
