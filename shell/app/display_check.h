// Whether the window can open at all: without a display Qt's platform plugin aborts the
// program, so the want is told, and the ways without a window named, before Qt is started.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace shell {

// Why no window can open for these arguments (the platform asked for by -platform or
// QT_QPA_PLATFORM, else the usual X11 or Wayland display); none when one may.
std::optional<QString> missingDisplayProblem(const QStringList& arguments);

}  // namespace shell
