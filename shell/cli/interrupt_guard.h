// Ctrl-C during a long command (a clone, a walk): while a guard lives, SIGINT and SIGTERM
// only set its flag, which the command's calls and loops read, so the command can end
// cleanly (a transaction rolled back) instead of dying halfway.
#pragma once

#include <atomic>
#include <csignal>

namespace shell {

class InterruptGuard {
public:
    InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    ~InterruptGuard();

    const std::atomic<bool>& flag() const;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

}  // namespace shell
