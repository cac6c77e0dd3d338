/*
 * Starts a program with posix_spawn, its input from /dev/null and its output in two files, and
 * follows it until it is reaped. wait() records the end in reaped_ and exitCode_, and signals are
 * sent only while reaped_ is false. terminate() goes through wait(), and the destructor falls back
 * to SIGKILL.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace mocktest {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment,
                           const std::filesystem::path& outFile,
                           const std::filesystem::path& errFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // Matching on the name plus "=" lets "A=2" replace "A=1" but keep "AB=1"; a bare "A" only
    // removes.
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
        if (entry.find('=') != std::string::npos) env.push_back(entry);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Pointers are taken once the strings are final, as a growing vector would move them;
    // posix_spawn needs the closing null.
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
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(),
                               envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
    if (!reaped_) terminate();
    // Reached when the 10 seconds in terminate() ran out; the blocking waitpid then leaves no
    // zombie.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (reaped_) return exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // A child ended by a signal leaves exitCode_ empty, so the caller sees the same
            // nullopt as after a timeout.
            if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
            return exitCode_;
        }
        // Checked after waitpid, so a zero timeout still polls once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::sendSignal(int signal) {
    // Once the child is reaped, the system may give its pid to another process.
    if (!reaped_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::terminate() {
    if (!reaped_) ::kill(pid_, SIGTERM);
    return wait(std::chrono::seconds(10));
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mocktest
