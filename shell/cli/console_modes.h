// The modes without a window, for scripts and monitoring: `call`, --check, --help, --version.
// They need no Widgets: the console program is the shell's core alone.
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

class CommandLineError;

// `call OPERATION`, --check, --help and --version without a window. Outcome messages go to `out`,
// an error to `err`. Exit code 0 when the action completed, 1 when it ended in an error (a silent
// abort prints nothing), 2 for bad options.
int runConsole(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

// Writes the error and the usage text to `err`; answers the exit code of bad options, 2.
int reportBadOptions(std::FILE* err, const CommandLineError& error, const QString& usage);

}  // namespace shell
