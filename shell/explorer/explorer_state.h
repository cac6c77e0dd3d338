// What the explorer remembers between runs, in its own [Explorer] group of the program's
// settings file: the arguments of the last call, the query names the service confirmed and
// the suite file cases were last saved to, and how the Raw tab shows a message.
// Not its operation nor its query name: the explorer always opens on `first` of the browser
// the settings name.
// Never the password: no argument is a secret, and the settings are not read from here.
#pragma once

#include <QString>
#include <QStringList>

#include "dataquery/call.h"
#include "shell/explorer/call_record.h"
#include "shell/explorer/raw_capture.h"

namespace shell {

struct ExplorerState {
    dataquery::Call lastCall;
    QStringList queryNames;  // most recent first
    QString suiteFile;       // where "Save as case..." last appended a case
    RawLook rawLook;
};

// The stored state; the defaults where the file has nothing (or is not there).
ExplorerState readExplorerState(const QString& settingsFile);
// Remembers the call's arguments, a text that holds the password left empty.
void rememberCall(ExplorerState& state, const dataquery::Call& call, const std::string& password);
// Puts the query names a successful call confirmed first (at most 20, never one that
// holds the password); false when the names stay as they were.
bool rememberNames(ExplorerState& state, const CallRecord& record, const std::string& password);

// Writes the group, leaving the rest of the file as it is.
void writeExplorerState(const QString& settingsFile, const ExplorerState& state);

}  // namespace shell
