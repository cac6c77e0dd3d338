// One exchange as it travelled, for the Raw tab: each message's head and body with the
// password masked. A request is kept whole; a response longer than the part that is
// shown goes on to an unnamed temporary file (gone with its last user, or with the
// process), so a 200 MB answer neither fills memory nor freezes the window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app/result_table.h"
#include "soap/http_transport.h"

namespace shell {

class RawMessage {
public:
    // The readable head and body (pretty-printed when XML) with the password masked;
    // of a body longer than the shown part, its beginning only.
    const std::string& shown() const { return shown_; }
    // Whether `shown` holds only the beginning of the body.
    bool cut() const { return cut_; }
    // The body's length as it travelled.
    std::int64_t bodyBytes() const { return bodyBytes_; }
    bool empty() const { return head_.empty() && bodyBytes_ == 0; }

    // The whole message with the password masked: the readable head, then the body
    // readable as shown when it is kept in memory, else as it travelled.
    void save(const TextSink& out) const;

private:
    friend class RawCapture;
    std::string head_;                  // as it travelled, CR LF and all
    std::string body_;                  // the whole body, or the beginning of a spooled one
    std::shared_ptr<std::FILE> spool_;  // the whole body once it outgrew the shown part
    std::string password_;
    std::string shown_;
    bool cut_ = false;
    bool truncated_ = false;  // no temporary file could be had: the beginning is all there is
    std::int64_t bodyBytes_ = 0;
};

struct RawExchange {
    RawMessage request;
    RawMessage response;
};

// Collects what the transport's trace hook hands over for one call; used by one thread
// at a time. When a request is sent again (redirect, authentication), the last exchange
// is the one kept.
class RawCapture {
public:
    static constexpr std::size_t defaultShownBytes = std::size_t{256} * 1024;

    explicit RawCapture(std::string password, std::size_t shownBytes = defaultShownBytes);
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;
    ~RawCapture();

    void onEvent(soap::TraceEvent event, std::string_view data) noexcept;
    // The exchange so far, made readable; a message still arriving is taken as it is.
    RawExchange finish();

private:
    struct Body;
    void restart();

    std::string password_;
    std::size_t shownBytes_;
    bool responseBegun_ = false;
    std::string requestHead_;
    std::string responseHead_;
    std::unique_ptr<Body> requestBody_;
    std::unique_ptr<Body> responseBody_;
};

}  // namespace shell
