// Runs a program as a child process with its output in files, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mocktest {

class ChildProcess {
public:
    // Starts `program` with `arguments`; `environment` entries "NAME=value" replace or
    // add to the test's own; an entry "NAME" alone removes that variable.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& outFile,
                 const std::filesystem::path& errFile);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends the child (SIGTERM, then SIGKILL) if it still runs.
    ~ChildProcess();

    // The exit code once it ends within `timeout`; none when it did not (or was signalled).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Sends SIGTERM and waits a bounded time; the exit code as wait() gives it.
    std::optional<int> terminate();
    // Sends `signal` while the child runs.
    void sendSignal(int signal);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<int> exitCode_;
};

std::string readFile(const std::filesystem::path& file);

}  // namespace mocktest
