#include "soap/internal/envelope_input.h"

#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// The beginning that decides how a body is read: its first bytes, never more than this, so
// that the choice is the same however the body was cut.
constexpr std::size_t encodingWindow = 4096;

// Whether the beginning held so far decides: the byte-order marks and patterns take up to
// four bytes and "<?xml" five; a declaration is read to its "?>" within the window.
bool decides(std::string_view held, bool atEnd) {
    if (atEnd || held.size() >= encodingWindow) return true;
    if (held.size() < 5) return false;
    return !held.starts_with("<?xml") || held.find("?>") != std::string_view::npos;
}

// Whether the body can go to libxml2 as it arrives and be read the same however it is cut:
// UTF-8, Latin-1 and ASCII, which it reads byte by byte. In other encodings (UTF-16, UTF-32,
// and those it converts through iconv) it can stumble where a piece ends inside a sequence,
// so such a body, which peers hardly send, is read whole; so is one whose declaration does
// not end within the window.
bool readsInPieces(std::string_view head) {
    const bool declared = head.starts_with("<?xml");
    if (declared && head.find("?>") == std::string_view::npos) return false;
    if (isUtf8Document(head)) return true;
    if (!declared) return false;
    const std::string_view declaration = head.substr(0, head.find("?>"));
    const auto at = declaration.find("encoding");
    const auto open = declaration.find_first_of("\"'", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || open == std::string_view::npos) return false;
    const auto close = declaration.find(declaration[open], open + 1);
    const std::string_view name = declaration.substr(open + 1, close - open - 1);
    for (const std::string_view native :
         {"iso-8859-1", "latin1", "iso_8859-1", "us-ascii", "ascii"}) {
        if (xml::equalsIgnoreCase(name, native)) return true;
    }
    return false;
}

}  // namespace

EnvelopeInput::EnvelopeInput(XmlPushParser::Handler& events) : parser_(events) {}

void EnvelopeInput::feed(std::string_view piece) {
    // A whole body is read as the network hands it, a piece at a time: the work on each stays
    // in the cache, and a piece that needs a closer look costs only itself.
    constexpr std::size_t most = std::size_t{64} << 10;
    while (!piece.empty()) {
        const std::string_view part = piece.substr(0, most);
        piece.remove_prefix(part.size());
        utf8_.feed(part);
        // Broken UTF-8 is the answer whatever follows: the parser need not go on.
        if (utf8_.firstInvalid()) return;
        take(part, false);
    }
}

void EnvelopeInput::take(std::string_view part, bool atEnd) {
    if (mode_ == Mode::Pieces) {
        references_.feed(part, toParser_);
        return;
    }
    held_.append(part);
    if (mode_ == Mode::Undecided) {
        if (!decides(held_, atEnd)) return;
        mode_ = readsInPieces(std::string_view(held_).substr(0, encodingWindow)) ? Mode::Pieces
                                                                                 : Mode::Whole;
    }
    if (mode_ == Mode::Pieces || atEnd) {
        references_.feed(held_, toParser_);
        std::string().swap(held_);
    }
}

std::optional<std::size_t> EnvelopeInput::endUtf8() {
    return utf8_.finish();
}

void EnvelopeInput::endParse() {
    take({}, true);
    references_.finish(toParser_);
    parser_.finish();
}

}  // namespace soap
