/*
 * Masks a stream by redacting what still waits together with each new piece and sending on all but
 * a tail.
 */
#include "shell/app/masking_sink.h"

#include <algorithm>

namespace shell {

// An 8-byte secret cut in two leaves at most 7 bytes waiting; 0 stays 0, as the unsigned
// subtraction would wrap.
MaskingSink::MaskingSink(Redactor redactor, TextSink out)
    : redactor_(std::move(redactor)),
      held_(redactor_.longestForm() == 0 ? 0 : redactor_.longestForm() - 1),
      out_(std::move(out)) {}

void MaskingSink::write(std::string_view piece) {
    if (piece.empty()) return;
    pending_.append(piece);
    std::string masked = redactor_(std::move(pending_));
    const std::size_t keep = std::min(held_, masked.size());
    pending_.assign(masked, masked.size() - keep, keep);
    masked.resize(masked.size() - keep);
    if (!masked.empty()) out_(masked);
}

void MaskingSink::finish() {
    if (!pending_.empty()) out_(pending_);
    pending_.clear();
}

}  // namespace shell
