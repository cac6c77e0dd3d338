// --trace: each request and response as it travelled, readable and without the password.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/app/password_masks.h"
#include "soap/http_transport.h"

namespace shell {

// The body indented for reading when it is XML, else as it came, with the content of
// every Password element (any prefix, any escaping) replaced by the mask. Characters the
// peer wrote as two surrogate references show as the one character they are.
std::string readableBody(std::string_view body);

// The head with CR LF as LF and without trailing blank lines; credentials in an
// Authorization header are masked.
std::string readableHead(std::string_view head);

// One message as the trace and the Raw tab show it: the readable head, a blank line and
// the readable body ending in a line break, and the password itself (also XML-escaped)
// masked wherever the masks missed it.
std::string readableMessage(std::string_view head, std::string_view body,
                            const std::string& password);

// Collects the pieces the transport hands its trace hook and writes each message once
// it is complete: the request when the response begins, the response when the next
// request begins or on finish(). Whatever the masks missed, the password itself (also
// XML-escaped) is masked too when it is long enough not to hide ordinary text.
class TracePrinter {
public:
    TracePrinter(std::FILE* stream, std::string password)
        : stream_(stream), password_(std::move(password)) {}
    TracePrinter(const TracePrinter&) = delete;
    TracePrinter& operator=(const TracePrinter&) = delete;
    ~TracePrinter() { finish(); }

    void onEvent(soap::TraceEvent event, std::string_view data) noexcept;
    // Writes what is still pending (a request that never got an answer, the last response).
    void finish() noexcept;

private:
    enum class Phase { Idle, Request, Response };
    void flush(const char* title);

    std::FILE* stream_;
    std::string password_;
    Phase phase_ = Phase::Idle;
    std::string head_;
    std::string body_;
};

}  // namespace shell
