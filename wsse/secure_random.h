// Bytes from the system's secure random source (getrandom, which reads what /dev/urandom
// gives once the kernel's pool is ready).
#pragma once

#include <cstdint>
#include <span>

namespace wsse {

// Fills `bytes`; raises std::runtime_error when the system cannot give them.
void fillSecureRandom(std::span<std::uint8_t> bytes);

}  // namespace wsse
