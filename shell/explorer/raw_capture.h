// One exchange as the Raw tab shows it: each message's head and body with every secret
// masked. The session's capture keeps a request whole; a response longer than the part that
// is shown goes on to an unnamed temporary file (gone with its last user, or with the
// process), so a 200 MB answer neither fills memory nor freezes the window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "shell/app/exchange_capture.h"
#include "shell/app/redactor.h"
#include "shell/app/text_sink.h"

namespace shell {

// How the Raw tab shows a message: its XML indented, one element a line (else the body as
// it travelled), and lines longer than the pane is wide wrapped (else it scrolls sideways).
struct RawLook {
    bool indented = true;
    bool wrapped = false;
};

class RawMessage {
public:
    // The readable head and body (pretty-printed when XML) with every secret masked;
    // of a body longer than the shown part, its beginning only.
    const std::string& shown() const { return shown_; }
    // The readable head and the body as it travelled, with every secret masked; of a body
    // longer than the shown part, the same beginning.
    const std::string& travelled() const { return travelled_; }
    // Whether `shown` holds only the beginning of the body.
    bool cut() const { return cut_; }
    // The body's length as it travelled.
    std::int64_t bodyBytes() const { return bodyBytes_; }
    bool empty() const { return head_.empty() && bodyBytes_ == 0; }

    // The whole message with every secret masked: the readable head, then the body
    // readable as shown when it is kept in memory, else as it travelled.
    void save(const TextSink& out) const;

private:
    friend struct RawExchange;
    std::string head_;                  // as it travelled, CR LF and all
    std::string body_;                  // the whole body, or the beginning of a spooled one
    std::shared_ptr<std::FILE> spool_;  // the whole body once it outgrew the shown part
    Redactor redactor_;
    std::string shown_;
    std::string travelled_;
    bool cut_ = false;
    bool truncated_ = false;  // no temporary file could be had: the beginning is all there is
    std::int64_t bodyBytes_ = 0;
};

struct RawExchange {
    static constexpr std::size_t defaultShownBytes = std::size_t{256} * 1024;

    RawMessage request;
    RawMessage response;

    // What the tab keeps of a call's exchange: requests whole, a response's body in memory
    // up to the shown part and on a temporary file beyond it.
    static CaptureKeeping keeping(std::size_t shownBytes = defaultShownBytes);
    // The captured exchange made readable, both ways the tab shows it (on the calling
    // thread, so the window only swaps texts); when a request was sent again (a redirect,
    // an authentication), the last exchange is the one captured.
    static RawExchange of(CapturedExchange exchange, const Redactor& redactor,
                          std::size_t shownBytes = defaultShownBytes);
};

}  // namespace shell
