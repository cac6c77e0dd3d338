/*
 * Runs programs as child processes and reports what they cost in time and memory. A helper
 * process, forked during static initialisation, waits on a pipe for requests; runToEnd sends it
 * one and blocks until the measured ChildRun comes back on a second pipe. The helper starts the
 * program, waits for it and reads its resource usage from the kernel. BackgroundChild bypasses the
 * helper and starts its program straight from the calling process, because it has to signal and
 * reap that child itself. Both routes share the environment merging and the spawn function.
 */
#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace {

// The kernel carries a process's peak RSS across exec, and a child started from this
// program begins with this program's pages (fork) or its high-water mark (vfork, as
// posix_spawn does): the children would report the benchmark's own memory. So the
// programs are started by a launcher forked before main, while this program is small.

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may take only part of the data, so the loop goes on from where the last write
        // stopped; a signal that interrupts the call is no failure.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Fills the whole buffer or returns false. A read of 0 means that the other end is closed, which
// is how the launcher learns that the benchmark has ended.
bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Wire format: a 32-bit count, then a 32-bit length and the bytes of each string, so {"ab", ""}
// goes out as 2, 2, "ab", 0. Numbers are in native byte order, as both ends are the same program.
// readStrings must mirror any change.
bool writeStrings(int fd, const std::vector<std::string>& strings) {
    const auto count = static_cast<std::uint32_t>(strings.size());
    if (!writeAll(fd, &count, sizeof count)) return false;
    for (const std::string& s : strings) {
        const auto size = static_cast<std::uint32_t>(s.size());
        if (!writeAll(fd, &size, sizeof size) || !writeAll(fd, s.data(), s.size())) return false;
    }
    return true;
}

bool readStrings(int fd, std::vector<std::string>& strings) {
    std::uint32_t count = 0;
    if (!readAll(fd, &count, sizeof count)) return false;
    strings.resize(count);
    for (std::string& s : strings) {
        std::uint32_t size = 0;
        if (!readAll(fd, &size, sizeof size)) return false;
        s.resize(size);
        if (!readAll(fd, s.data(), size)) return false;
    }
    return true;
}

// This program's environment with the entries "NAME=value" replacing or adding to it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& entry : changes) {
        // The name keeps its '=', so "PATH=/x" replaces "PATH=/bin" but leaves "PATHEXT=1" alone.
        // When two changes give the same name, the later one wins.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(entry);
    }
    return env;
}

// Starts argv[0] with stdin from /dev/null and stdout and stderr into the files; -1 on failure.
pid_t spawn(std::vector<std::string>& argv, std::vector<std::string>& env,
            const std::string& outFile, const std::string& errFile) {
    // The pointers lead into the callers' strings, which must stay unchanged until posix_spawn
    // returns. Both arrays need the closing null pointer.
    std::vector<char*> argvPointers;
    for (auto& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (auto& e : env) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                               envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// One request: argv, the whole environment, then the stdout and stderr files.
ChildRun spawnAndWait(std::vector<std::string>& argv, std::vector<std::string>& env,
                      const std::string& outFile, const std::string& errFile) {
    ChildRun run;
    // Timed inside the launcher: the wall time includes creating the process, but not the pipe
    // traffic or a wait for the mutex.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv, env, outFile, errFile);
    // A program that could not be started yields the default ChildRun, with exitCode -1, and not
    // an exception in runToEnd.
    if (pid < 0) return run;
    // wait4 blocks until the end, so the wall time has no polling slack; ru_maxrss is in KiB.
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakRssBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    run.pageFaults = usage.ru_minflt;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

[[noreturn]] void serveRequests(int requests, int replies) {
    while (true) {
        std::vector<std::string> argv, env, files;
        // The order of reading is that of writing in runToEnd: argv, environment, files.
        if (!readStrings(requests, argv) || !readStrings(requests, env) ||
            !readStrings(requests, files) || argv.empty() || files.size() != 2) {
            ::_exit(0);  // the benchmark ended
        }
        const ChildRun run = spawnAndWait(argv, env, files[0], files[1]);
        // The struct crosses the pipe as raw bytes, so ChildRun must stay trivially copyable; a
        // std::string member would arrive as a meaningless pointer.
        if (!writeAll(replies, &run, sizeof run)) ::_exit(0);
    }
}

struct Launcher {
    int requests = -1;  // written here, read by the launcher
    int replies = -1;
    std::mutex mutex;

    Launcher() {
        int toLauncher[2], fromLauncher[2];
        // Close-on-exec keeps the pipe ends out of the programs started later. Each side also
        // closes the ends it does not use: if the launcher kept its copy of the request pipe's
        // write end, it would never see end of file.
        if (::pipe2(toLauncher, O_CLOEXEC) != 0 || ::pipe2(fromLauncher, O_CLOEXEC) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(toLauncher[1]);
            ::close(fromLauncher[0]);
            // Never returns, so the forked copy does not go on to main.
            serveRequests(toLauncher[0], fromLauncher[1]);
        }
        ::close(toLauncher[0]);
        ::close(fromLauncher[1]);
        if (pid < 0) {
            ::close(toLauncher[1]);
            ::close(fromLauncher[0]);
            // Both descriptors are still -1 here, which runToEnd checks before it writes.
            return;
        }
        requests = toLauncher[1];
        replies = fromLauncher[0];
    }
};

// Made during static initialisation: before main, while no thread runs and little is allocated.
Launcher launcher;

}  // namespace

ChildRun runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& outFile,
                  const std::string& errFile) {
    // Merged here because the launcher's own environment is a copy from start-up and misses later
    // changes.
    const std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    // Replies carry no identification, so the lock is held from request to reply. Concurrent calls
    // therefore run their programs one after another.
    const std::lock_guard lock(launcher.mutex);
    ChildRun run;
    if (launcher.requests < 0 || !writeStrings(launcher.requests, argv) ||
        !writeStrings(launcher.requests, env) ||
        !writeStrings(launcher.requests, {outFile, errFile}) ||
        !readAll(launcher.replies, &run, sizeof run)) {
        throw std::runtime_error("the launcher of child processes is gone");
    }
    return run;
}

BackgroundChild::BackgroundChild(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = spawn(argv, env, outFile, errFile);
    if (pid_ < 0) throw std::runtime_error("cannot start " + program);
}

BackgroundChild::~BackgroundChild() {
    ::kill(pid_, SIGTERM);
    // 500 rounds of 10 ms leave about five seconds for an orderly end before SIGKILL. The waitpid
    // that sees the end also reaps the child.
    for (int wait = 0; wait < 500; ++wait) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

double BackgroundChild::cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')': utime and stime are the
    // 12th and 13th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stod(field);
    }
    // The kernel counts in clock ticks: at 100 per second, 250 ticks are 2.5 seconds.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// With WNOHANG, waitpid returns 0 while the child is still running; the call that finds it ended
// also reaps it.
bool BackgroundChild::running() {
    return ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

}  // namespace bench
