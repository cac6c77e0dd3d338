#include "heap_accounting.h"

#include <malloc.h>

#include <cstdlib>
#include <new>
#include <pugixml.hpp>

namespace bench {

namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
}  // namespace

void* accountedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void accountedRelease(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

std::size_t liveHeapBytes() {
    return liveBytes.load();
}

// One measurement at a time: a new peak starts from what is live now.
HeapPeak::HeapPeak() : base_(liveBytes.load()) {
    peakBytes = base_;
}

std::size_t HeapPeak::bytes() const {
    return peakBytes.load() - base_;
}

namespace {
// pugixml allocates through malloc by default; route it through the accounting too.
[[maybe_unused]] const bool pugiAccounted = [] {
    pugi::set_memory_management_functions(accountedAllocate, accountedRelease);
    return true;
}();
}  // namespace

}  // namespace bench

void* operator new(std::size_t size) {
    return bench::accountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return bench::accountedAllocate(size);
}
void operator delete(void* p) noexcept {
    bench::accountedRelease(p);
}
void operator delete[](void* p) noexcept {
    bench::accountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench::accountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    bench::accountedRelease(p);
}
