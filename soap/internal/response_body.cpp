#include "soap/internal/response_body.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace soap {

namespace {

// A large body's pages are faulted in as it arrives. In 4 KiB pages a 150 MB body took
// 0.7 s to fill on the virtual machines we measure on, in 2 MiB pages well under 0.1 s.
// Only advice: where the kernel does not take it, nothing changes.
constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t adviseFrom = std::size_t{8} << 20;

void adviseHugePages(std::string& buffer) {
#ifdef MADV_HUGEPAGE
    if (buffer.capacity() < adviseFrom) return;
    char* const data = buffer.data();
    // From the first 2 MiB boundary in the buffer, whole huge pages only.
    const std::size_t skip =
        (hugePage - reinterpret_cast<std::uintptr_t>(data) % hugePage) % hugePage;
    const std::size_t length = (buffer.capacity() - skip) / hugePage * hugePage;
    if (length > 0) ::madvise(data + skip, length, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

}  // namespace

void ResponseBody::expect(std::int64_t declaredLength, std::int64_t limit) {
    declared_ = declaredLength;
    limit_ = limit;
}

std::size_t ResponseBody::nextChunkSize() const {
    std::size_t size = 0;
    if (chunks_.empty() && declared_ > 0) {
        // The declared length, bounded by what the caller accepts or by what is taken on trust.
        size = static_cast<std::size_t>(std::min<std::int64_t>(
            declared_, limit_ > 0 ? limit_ : static_cast<std::int64_t>(maxTrustedLength)));
    } else {
        // Geometric, so a body of n bytes takes O(log n) chunks, each a bounded waste.
        size = std::clamp(size_, minChunk, maxChunk);
        if (declared_ > static_cast<std::int64_t>(size_)) {
            size = std::min(size, static_cast<std::size_t>(declared_) - size_);
        }
    }
    if (limit_ > static_cast<std::int64_t>(size_)) {
        size = std::min(size, static_cast<std::size_t>(limit_) - size_);
    }
    return std::max<std::size_t>(size, 1);
}

void ResponseBody::append(std::string_view piece) {
    while (!piece.empty()) {
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            std::string chunk;
            chunk.reserve(nextChunkSize());
            adviseHugePages(chunk);
            chunks_.push_back(std::move(chunk));
        }
        std::string& chunk = chunks_.back();
        const std::size_t part = std::min(piece.size(), chunk.capacity() - chunk.size());
        chunk.append(piece.substr(0, part));
        piece.remove_prefix(part);
        size_ += part;
    }
}

std::string ResponseBody::take() {
    std::string whole;
    if (chunks_.size() == 1) {
        whole = std::move(chunks_.front());
        // A small body in a first chunk much larger than itself.
        if (whole.capacity() - whole.size() > whole.size()) whole.shrink_to_fit();
    } else if (!chunks_.empty()) {
        whole.reserve(size_);
        adviseHugePages(whole);
        for (std::string& chunk : chunks_) {
            whole.append(chunk);
            std::string().swap(chunk);  // given back as it is copied, so the peak stays low
        }
    }
    chunks_.clear();
    size_ = 0;
    return whole;
}

}  // namespace soap
