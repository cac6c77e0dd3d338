// "Save as case...": a call from the history appended to a suite file as a case, with what
// its result showed as the case's expectations.
#pragma once

#include <optional>

#include <QString>

#include "shell/explorer/call_record.h"

namespace shell {

// Appends the record's case to the suite file (a new file becomes a suite named after it).
// The file is rewritten whole or left as it was; the result must still read as a suite.
// A case that would hold the password is not saved. Answers the reason it could not be
// saved, none when it was; `caseName` receives the name.
std::optional<QString> appendCaseToSuite(const QString& path, const CallRecord& record,
                                         const std::string& password, QString* caseName = nullptr);

}  // namespace shell
