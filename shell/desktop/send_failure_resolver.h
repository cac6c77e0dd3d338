// Resolves a failed send in the window: asks for the credentials or the client
// certificate the peer wants, and has the call repeat with them.
#pragma once

#include <QWidget>

#include "shell/app/service_connection.h"

namespace shell {

// A resolver whose dialogs belong to `parent`. It may be called on any thread: the dialogs
// always open on the GUI thread, while the calling thread waits for the answer.
SendFailureResolver windowResolver(QWidget* parent);

}  // namespace shell
