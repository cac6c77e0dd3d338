#include "shell/app/password_tag_masker.h"

#include "shell/app/password_masks.h"

namespace shell {

namespace tag_masking {

// A name longer than this is no Password element's.
constexpr std::size_t longestName = 256;

bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Letters, digits, "_.-:" and every byte of a multi-byte character.
bool isNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '.' || u == '-' || u == ':' || u >= 0x80;
}

// Whether `tag` ("</name" and blanks) is the start of a Password element's end tag.
bool isPasswordEndTag(std::string_view tag) {
    std::string_view name = tag.substr(2);
    while (!name.empty() && isBlankChar(name.back())) name.remove_suffix(1);
    return isPasswordElement(name);
}

}  // namespace tag_masking

PasswordTagMasker::PasswordTagMasker(TextSink out) : sink_(std::move(out)) {}

void PasswordTagMasker::write(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (const char c : piece) take(c, out);
    if (!out.empty()) sink_(out);
}

void PasswordTagMasker::finish() {
    // A name cut off goes out as it came; a masked element without an end stays masked.
    if (state_ == State::Name && !name_.empty()) sink_(name_);
    name_.clear();
    state_ = State::Copy;
}

void PasswordTagMasker::take(char c, std::string& out) {
    using tag_masking::isBlankChar;
    using tag_masking::isNameByte;
    switch (state_) {
        case State::Copy:
            if (c == '<') {
                name_ = "<";
                state_ = State::Name;
            } else {
                out += c;
            }
            return;
        case State::Name:
            if (isNameByte(c) && name_.size() < tag_masking::longestName) {
                name_ += c;
                return;
            }
            out += name_;
            if (name_.size() > 1 && isPasswordElement(std::string_view(name_).substr(1)) &&
                (c == '>' || isBlankChar(c))) {
                state_ = State::StartTag;
                last_ = 0;
                take(c, out);
                return;
            }
            state_ = State::Copy;
            take(c, out);  // "<" starts the next tag
            return;
        case State::StartTag:
            out += c;
            if (c == '>') {
                if (last_ == '/') {  // <Password/>: no content
                    state_ = State::Copy;
                } else {
                    out += passwordMask;
                    name_.clear();
                    state_ = State::Masked;
                }
            }
            last_ = c;
            return;
        case State::Masked:
            // Nothing of the content goes out; the end tag of a Password element ends it.
            if (c == '<') {
                name_ = "<";
            } else if (name_ == "<") {
                name_ = c == '/' ? "</" : "";
            } else if (name_.size() >= 2) {
                if (c == '>' && tag_masking::isPasswordEndTag(name_)) {
                    out += name_;
                    out += c;
                    name_.clear();
                    state_ = State::Copy;
                } else if ((isNameByte(c) && !isBlankChar(name_.back())) || isBlankChar(c)) {
                    if (name_.size() < tag_masking::longestName) {
                        name_ += c;
                    } else {
                        name_.clear();
                    }
                } else {
                    name_.clear();
                }
            }
            return;
    }
}

}  // namespace shell
