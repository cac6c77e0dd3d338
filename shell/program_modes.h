// The modes of the program: the window, and the console run for scripts and monitoring.
#pragma once

#include <cstdio>

#include <QStringList>

namespace shell {

// `call OPERATION`, --check, --help and --version without a window. Outcome messages go to `out`,
// an error to `err`. Exit code 0 when the action completed, 1 when it ended in an error (a silent
// abort prints nothing), 2 for bad options.
int runConsole(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

// The desktop program: the main window and its message loop; 2 for bad options.
int runDesktop(int& argc, char** argv);

}  // namespace shell
