// Runs a program to its end as a child process and measures it: wall time from start to
// exit and the peak resident memory the kernel recorded for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int exitCode = -1;  // -1 when it did not exit normally
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    std::int64_t peakRssBytes = 0;
    std::int64_t pageFaults = 0;  // minor ones: pages touched for the first time
};

// `environment` entries "NAME=value" replace or add to this program's own; stdin reads
// /dev/null and stdout and stderr go to the files named (/dev/null to drop them).
ChildRun runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment,
                  const std::string& outFile = "/dev/null",
                  const std::string& errFile = "/dev/null");

// A program left running in the background (its output in files), ended with SIGTERM
// (then SIGKILL) when this is destroyed.
class BackgroundChild {
public:
    BackgroundChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& outFile,
                    const std::string& errFile);
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    ~BackgroundChild();

    bool running();
    // Its process id, for what /proc tells of it while it runs.
    int pid() const { return pid_; }
    // User and system time it has used so far, in seconds.
    double cpuSeconds() const;

private:
    int pid_ = -1;
};

}  // namespace bench
