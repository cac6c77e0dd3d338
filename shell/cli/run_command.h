// `dataquery-client run SUITE...`: runs suite files unattended, for CI (a JUnit or JSON
// report) and for monitoring (a Nagios plugin's line and exit code).
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

// `arguments` are those after "run". Text format: exit 0 when every case passed, 1 when a
// case failed, could not complete or was not run, 2 when a suite, an option or a setting is
// wrong (nothing was called). Nagios format: the plugin's codes, 0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN.
int runRunCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
