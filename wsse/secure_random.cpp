/*
 * Fills a buffer from the kernel's random source, asking again until every byte is there.
 */
#include "wsse/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace wsse {

void fillSecureRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked for, so each round requests only the rest.
        // A call interrupted by a signal is repeated.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("The system's secure random source cannot be read");
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace wsse
