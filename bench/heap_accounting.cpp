#include "heap_accounting.h"

#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <pugixml.hpp>

namespace bench {

namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
}  // namespace

namespace {
void noteGrowth(std::size_t bytes) {
    const std::size_t now = liveBytes += bytes;
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* accountedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    noteGrowth(malloc_usable_size(p));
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

// libxml2 (the push parser) allocates through malloc as well; it expects null, not an
// exception, when memory runs out.
void* xmlAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) noteGrowth(malloc_usable_size(p));
    return p;
}
void* xmlReallocate(void* p, std::size_t size) {
    const std::size_t before = p != nullptr ? malloc_usable_size(p) : 0;
    void* q = std::realloc(p, size == 0 ? 1 : size);
    if (q == nullptr) return nullptr;
    liveBytes -= before;
    noteGrowth(malloc_usable_size(q));
    return q;
}
char* xmlDuplicate(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(xmlAllocate(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}
void xmlRelease(void* p) {
    accountedRelease(p);
}
// Set before libxml2 allocates anything, so that every block it frees was counted.
[[maybe_unused]] const bool libxml2Accounted = [] {
    xmlMemSetup(xmlRelease, xmlAllocate, xmlReallocate, xmlDuplicate);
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
