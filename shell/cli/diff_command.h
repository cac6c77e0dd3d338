// `dataquery-client diff LEFT RIGHT OPERATION [call's options]` and
// `dataquery-client diff LEFT RIGHT --walk QUERY [--max N] [--max-rows N]`: the same call,
// or a whole browser, on two services (profiles or endpoint URLs), compared as records.
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

// `arguments` are those after "diff". The report goes to `out`, trouble to `err`. Exit code
// 0 when the sides are the same, 1 when they differ, 2 for trouble: bad arguments, an
// unknown profile, a side that could not be called (the message names the side).
int runDiffCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
