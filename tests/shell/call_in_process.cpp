/*
 * Runs a console command inside the test process, hands it temporary files as its output streams,
 * and returns their text together with the exit code.
 */
#include "call_in_process.h"

#include <cstdio>

#include "shell/cli/call_command.h"

namespace shelltest {

namespace {
// The file's whole text; closes it.
std::string readAll(std::FILE* file) {
    // The command leaves the file position behind its last output, so reading must go back to the
    // start.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}
}  // namespace

CallRun callInProcess(const QStringList& arguments) {
    return runInProcess(&shell::runCallCommand, arguments);
}

CallRun runInProcess(ConsoleCommand command, const QStringList& arguments) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CallRun run;
    run.exitCode = command(arguments, out, err);
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

}  // namespace shelltest
