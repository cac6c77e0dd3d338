/*
 * Swaps the actions of SIGINT and SIGTERM for a handler that sets one process-wide atomic, and
 * puts the previous actions back when the guard is destroyed.
 */
#include "shell/cli/interrupt_guard.h"

namespace shell {

namespace {
// A signal handler may touch only a lock-free atomic.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int) {
    interrupted.store(true);
}
}  // namespace

InterruptGuard::InterruptGuard() {
    // Cleared before the handlers go in, so a signal seen under an earlier guard does not stop
    // this command.
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
}

const std::atomic<bool>& InterruptGuard::flag() const {
    return interrupted;
}

}  // namespace shell
