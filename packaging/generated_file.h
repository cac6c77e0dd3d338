// The common part of the build-time generators: one argument, the file to write, and a
// clear message and exit status when the text cannot be made or written.
#pragma once

#include <functional>
#include <string>

namespace packaging {

// Writes what `produce` returns to the file named by the only argument. Exit status: 0
// written, 1 not made or not written (the reason on stderr), 2 wrong arguments.
int writeGeneratedFile(int argc, char** argv, const char* tool,
                       const std::function<std::string()>& produce);

}  // namespace packaging
