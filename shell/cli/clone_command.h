// `dataquery-client clone BROWSER... --to FILE.db [--max-rows N]`: the browsers of the
// service the current settings reach, written into a database the mock serves.
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

// `arguments` are those after "clone". Exit code 0 when every browser was written, 1 when
// the clone failed or was interrupted (the file is as it was), 2 for bad arguments.
int runCloneCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
