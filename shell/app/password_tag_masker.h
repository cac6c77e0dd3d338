// maskPasswordTags() for text that arrives piece by piece (a body of the trace that is no
// XML): the content of every Password and Nonce element, found by its tags, replaced by the
// mask, an element without an end masked to the end. Between two pieces it holds a start of
// a tag name at most.
#pragma once

#include <string>
#include <string_view>

#include "shell/app/text_sink.h"

namespace shell {

class PasswordTagMasker {
public:
    explicit PasswordTagMasker(TextSink out);

    void write(std::string_view piece);
    void finish();

private:
    enum class State { Copy, Name, StartTag, Masked };
    void take(char c, std::string& out);

    TextSink sink_;
    State state_ = State::Copy;
    std::string name_;  // "<" and the name read so far, or in Masked the end tag so far
    char last_ = 0;     // in StartTag: the character before
};

}  // namespace shell
