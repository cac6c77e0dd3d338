// Resolves a failed send in the window: asks for the credentials or the client
// certificate the peer wants, and has the call repeat with them.
#pragma once

#include <QWidget>

#include "shell/app/service_connection.h"

namespace shell {

// A resolver whose dialogs belong to `parent`. It may be called on any thread: the dialogs
// always open on the GUI thread, while the calling thread waits for the answer. On a worker
// thread `cancelled` (read on that thread, and on the GUI thread while the worker waits)
// ends the wait with Cancel, and no dialog opens once it says so.
SendFailureResolver windowResolver(QWidget* parent, std::function<bool()> cancelled = {});

}  // namespace shell
