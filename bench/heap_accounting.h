// Heap accounting for the benchmarks' memory counters: every operator new and every
// pugixml and libxml2 allocation of this program is counted (by usable size) while it lives.
#pragma once

#include <atomic>
#include <cstddef>

namespace bench {

std::size_t liveHeapBytes();

// The highest live heap since it was made, above what was live then.
class HeapPeak {
public:
    HeapPeak();
    std::size_t bytes() const;

private:
    std::size_t base_;
};

// Used by pugixml (set at start-up) and operator new.
void* accountedAllocate(std::size_t size);
void accountedRelease(void* p) noexcept;

}  // namespace bench
