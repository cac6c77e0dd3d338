// Text written piece by piece with the secrets masked on the way, also where one is cut
// between two pieces: the last few bytes of each piece wait for the next.
#pragma once

#include <string>
#include <string_view>

#include "shell/app/redactor.h"
#include "shell/app/text_sink.h"

namespace shell {

class MaskingSink {
public:
    // `out` receives the masked text; finish() hands on what still waits.
    MaskingSink(Redactor redactor, TextSink out);
    MaskingSink(const MaskingSink&) = delete;
    MaskingSink& operator=(const MaskingSink&) = delete;

    void write(std::string_view piece);
    void finish();
    // A TextSink that writes here.
    TextSink sink() {
        return [this](std::string_view piece) { write(piece); };
    }

private:
    Redactor redactor_;
    std::size_t held_;  // bytes kept back for the next piece
    std::string pending_;
    TextSink out_;
};

}  // namespace shell
