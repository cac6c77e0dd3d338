// Resolves a failed send in the window: asks for the credentials or the client
// certificate the peer wants, and has the call repeat with them.
#pragma once

#include <QWidget>

#include <string>

#include "shell/app/service_connection.h"

namespace shell {

// Where the dialogs' "Remember in the system keyring" keeps a password: the secrets of
// `profile` (empty: the general settings') that `settingsFile` marks. No file: not offered.
struct KeyringTarget {
    QString settingsFile;
    std::string profile;
};

// A resolver whose dialogs belong to `parent`. It may be called on any thread: the dialogs
// always open on the GUI thread, while the calling thread waits for the answer. On a worker
// thread `cancelled` (read on that thread, and on the GUI thread while the worker waits)
// ends the wait with Cancel, and no dialog opens once it says so.
SendFailureResolver windowResolver(QWidget* parent, std::function<bool()> cancelled = {},
                                   KeyringTarget keyring = {});

}  // namespace shell
