// The modes of the program with a window: the main window, and the Query Explorer alone.
// The console modes are in cli/console_modes.h.
#pragma once

namespace shell {

// The desktop program: the main window and its message loop; 2 for bad options.
int runDesktop(int& argc, char** argv);

}  // namespace shell
