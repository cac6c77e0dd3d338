/*
 * Scrubs a password from streamed text even where it is split between pieces: write holds back the
 * last `held_` bytes until more arrives, so finish must follow the last write.
 */
#include "shell/explorer/masking_sink.h"

#include <algorithm>

#include "shell/app/trace_printer.h"

namespace shell {

MaskingSink::MaskingSink(std::string password, TextSink out)
    : password_(std::move(password)),
      // The XML-escaped form of a character is at most six bytes long.
      held_(password_.empty() ? 0 : password_.size() * 6 - 1),
      out_(std::move(out)) {}

void MaskingSink::write(std::string_view piece) {
    if (piece.empty()) return;
    pending_.append(piece);
    std::string masked = scrubPassword(std::move(pending_), password_);
    // A 4-byte password holds back 23 bytes, one less than its longest escaped form.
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
