// The application title shown as the caption of every box.
#pragma once

#include <QString>

namespace shell {

// Derived from the executable's path: the file name after the last "/", cut at its
// first ".", every character after the first lower-cased ("QUERYTEST.BIN" -> "Querytest").
QString applicationTitleFromPath(const QString& executablePath);

}  // namespace shell
