// `dataquery-client call OPERATION [options]`: one call of any operation, its result
// printed as a table or as JSON, and on request the exchange as it travelled.
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

// `arguments` are those after "call". The result goes to `out`; the trace, errors and
// usage problems to `err`. Exit code 0 when the call returned (a result or none), 1 when
// it ended in an error (a silent abort prints nothing), 2 for bad arguments.
int runCallCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
