// Writes what the explorer saves: the whole file or nothing (a failed save leaves no
// half-written file behind).
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "shell/app/result_table.h"

namespace shell {

// Hands `produce` a sink to the file at `path`; answers the reason it could not be
// written, none when it was.
std::optional<QString> writeWholeFile(const QString& path,
                                      const std::function<void(const TextSink&)>& produce);

}  // namespace shell
