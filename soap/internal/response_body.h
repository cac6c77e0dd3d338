// A body the transport keeps whole (execute() and get() without a sink: the service
// description, and callers that want the text), made one contiguous string at the end.
// Responses the proxy decodes go to a sink as they arrive instead and are never kept. A
// declared length within the limit is reserved whole, so such a body is never copied;
// otherwise the body collects in chunks, joined once at the end, so memory stays near the
// body's size instead of the twice of a doubling buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

class ResponseBody {
public:
    // Without a limit, a declared length is reserved on trust up to this; a larger body
    // grows in chunks as it arrives, so a false length cannot claim memory by itself.
    static constexpr std::size_t maxTrustedLength = std::size_t{256} << 20;
    static constexpr std::size_t minChunk = std::size_t{64} << 10;
    static constexpr std::size_t maxChunk = std::size_t{16} << 20;

    // Before the first piece: the length the peer declared (negative: none) and the
    // most bytes the caller accepts (0: no limit).
    void expect(std::int64_t declaredLength, std::int64_t limit);
    void append(std::string_view piece);
    std::size_t size() const { return size_; }
    // The whole body; the buffer is empty afterwards.
    std::string take();

private:
    std::size_t nextChunkSize() const;

    std::vector<std::string> chunks_;
    std::size_t size_ = 0;
    std::int64_t declared_ = -1;
    std::int64_t limit_ = 0;
};

}  // namespace soap
