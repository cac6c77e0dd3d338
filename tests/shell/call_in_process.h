// The call command run in this process (quicker than a process per case, and the same code
// the program runs), with what it wrote.
#pragma once

#include <QStringList>
#include <string>

namespace shelltest {

struct CallRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CallRun callInProcess(const QStringList& arguments);

}  // namespace shelltest
