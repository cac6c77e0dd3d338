// The call command run in this process (quicker than a process per case, and the same code
// the program runs), with what it wrote.
#pragma once

#include <QStringList>
#include <cstdio>
#include <string>

namespace shelltest {

struct CallRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CallRun callInProcess(const QStringList& arguments);

// Any console command run in this process, e.g. runDiffCommand.
using ConsoleCommand = int (*)(const QStringList&, std::FILE*, std::FILE*);
CallRun runInProcess(ConsoleCommand command, const QStringList& arguments);

}  // namespace shelltest
