#include "soap/internal/xml_push_parser.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <vector>

#include "soap/errors.h"

namespace soap {

namespace {

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

// libxml2 prints its complaints unless told otherwise; the first one is read from the context.
void silent(void*, const char*, ...) {}

// Bytes the document's encoding cannot hold: told alike however libxml2 came upon them (in
// its error channel or by stopping without a word), since that depends on the pieces.
constexpr const char* encodingRefused = "Invalid character encoding";

// What a refusal is called where the reader has a name for it (by the parser's error and
// what it was reading); the parser's own text else.
const char* descriptionOf(int code, xmlParserInputState state) {
    switch (code) {
        case XML_ERR_DOCUMENT_END:
            // The bytes ended inside the document.
            switch (state) {
                case XML_PARSER_CDATA_SECTION:
                    return "Error parsing CDATA section";
                case XML_PARSER_COMMENT:
                    return "Error parsing comment";
                case XML_PARSER_PI:
                    return "Error parsing document declaration/processing instruction";
                case XML_PARSER_START_TAG:
                    return "Error parsing start element tag";
                case XML_PARSER_END_TAG:
                    return "Error parsing end element tag";
                default:
                    return "Start-end tags mismatch";
            }
        case XML_ERR_SPACE_REQUIRED:
            return state == XML_PARSER_START || state == XML_PARSER_MISC ||
                           state == XML_PARSER_PI || state == XML_PARSER_PROLOG
                       ? "Error parsing document declaration/processing instruction"
                       : "Error parsing element attribute";
        case XML_ERR_GT_REQUIRED:
            return state == XML_PARSER_END_TAG ? "Error parsing end element tag"
                                               : "Error parsing start element tag";
        case XML_ERR_TAG_NAME_MISMATCH:
        case XML_ERR_TAG_NOT_FINISHED:
        case XML_ERR_NOT_WELL_BALANCED:
            return "Start-end tags mismatch";
        case XML_ERR_LTSLASH_REQUIRED:
            return "Error parsing end element tag";
        case XML_ERR_NAME_REQUIRED:
            return "Error parsing start element tag";
        case XML_ERR_LT_IN_ATTRIBUTE:
        case XML_ERR_ATTRIBUTE_NOT_STARTED:
        case XML_ERR_ATTRIBUTE_NOT_FINISHED:
        case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
        case XML_ERR_ATTRIBUTE_REDEFINED:
        case XML_ERR_STRING_NOT_STARTED:
        case XML_ERR_STRING_NOT_CLOSED:
        case XML_ERR_EQUAL_REQUIRED:
            return "Error parsing element attribute";
        case XML_ERR_COMMENT_NOT_FINISHED:
            return "Error parsing comment";
        case XML_ERR_CDATA_NOT_FINISHED:
            return "Error parsing CDATA section";
        case XML_ERR_PI_NOT_STARTED:
        case XML_ERR_PI_NOT_FINISHED:
        case XML_ERR_XMLDECL_NOT_STARTED:
        case XML_ERR_XMLDECL_NOT_FINISHED:
        case XML_ERR_RESERVED_XML_NAME:
            return "Error parsing document declaration/processing instruction";
        case XML_ERR_DOCTYPE_NOT_FINISHED:
        case XML_ERR_EXT_SUBSET_NOT_FINISHED:
            return "Error parsing document type declaration";
        case XML_ERR_INTERNAL_ERROR:  // "switching encoding: encoder error"
        case XML_ERR_INVALID_ENCODING:
        case XML_ERR_UNSUPPORTED_ENCODING:
        case XML_I18N_NO_NAME:
        case XML_I18N_NO_HANDLER:
        case XML_I18N_EXCESS_HANDLER:
        case XML_I18N_CONV_FAILED:
        case XML_I18N_NO_OUTPUT:
            return encodingRefused;
        default:
            return nullptr;
    }
}

}  // namespace

struct XmlPushParser::Context {
    xmlSAXHandler sax{};
    xmlParserCtxtPtr parser = nullptr;
    std::vector<Attribute> attributes;  // reused for every element
    ~Context() {
        if (parser == nullptr) return;
        // Declarations in a document type make libxml2 start a document of its own to hold
        // them, which freeing the context leaves behind.
        if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};

struct XmlPushParser::Callbacks {
    static XmlPushParser& self(void* user) { return *static_cast<XmlPushParser*>(user); }

    static void start(void* user, const xmlChar* name, const xmlChar** attributes) {
        XmlPushParser& p = self(user);
        std::vector<Attribute>& list = p.context_->attributes;
        list.clear();
        for (const xmlChar** a = attributes; a != nullptr && *a != nullptr; a += 2) {
            list.push_back({view(a[0]), view(a[1])});
        }
        ++p.depth_;
        p.sawElement_ = true;
        p.handler_.startElement(view(name), list);
    }
    static void end(void* user, const xmlChar*) {
        XmlPushParser& p = self(user);
        p.handler_.endElement();
        if (--p.depth_ == 0) {
            // What follows the document element is not read, as the document model did not.
            p.rootEnded_ = true;
            xmlStopParser(p.context_->parser);
        }
    }
    static void characters(void* user, const xmlChar* text, int length) {
        self(user).handler_.text(
            std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)),
            false);
    }
    static void cdata(void* user, const xmlChar* text, int length) {
        self(user).handler_.text(
            std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)),
            true);
    }
    static void internalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
        self(user).handler_.documentType();
    }
    // Every error of the parser. Two are read on in text as the document model reads them:
    // a reference to a surrogate half (peers write a character beyond U+FFFF as its two
    // halves), as the three bytes ED xx xx of the half for the reader to join
    // (joinSurrogatePairs); and a reference to an entity nobody declared, as written.
    // Anything else ends the parse.
    static void error(void* user, const char*, ...) {
        XmlPushParser& p = self(user);
        if (p.rootEnded_) return;
        xmlParserCtxtPtr parser = p.context_->parser;
        const xmlError* e = xmlCtxtGetLastError(parser);
        const bool inText =
            p.error_.empty() && e != nullptr && parser->instate == XML_PARSER_CONTENT;
        if (inText && e->code == XML_ERR_INVALID_CHAR && e->int1 >= 0xD800 && e->int1 <= 0xDFFF) {
            const auto half = static_cast<unsigned>(e->int1);
            const char bytes[] = {'\xED', static_cast<char>(0x80U | ((half >> 6) & 0x3FU)),
                                  static_cast<char>(0x80U | (half & 0x3FU))};
            p.handler_.text(std::string_view(bytes, sizeof bytes), false);
            parser->errNo = XML_ERR_OK;  // read on: no error of this parse
            return;
        }
        if (inText &&
            (e->code == XML_ERR_UNDECLARED_ENTITY || e->code == XML_WAR_UNDECLARED_ENTITY) &&
            e->str1 != nullptr) {
            p.handler_.text("&" + std::string(e->str1) + ";", false);
            parser->errNo = XML_ERR_OK;
            return;
        }
        p.noteError();
    }
    // Asked for every entity reference (XML_PARSE_OLDSAX): the five of XML, no other. libxml2
    // drops references once a document was found not well-formed, which a reference read on
    // above made it: it is well-formed again as far as this parse is concerned.
    static xmlEntityPtr entity(void* user, const xmlChar* name) {
        XmlPushParser& p = self(user);
        if (p.error_.empty()) p.context_->parser->wellFormed = 1;
        return xmlGetPredefinedEntity(name);
    }
};

XmlPushParser::XmlPushParser(Handler& handler)
    : handler_(handler), context_(std::make_unique<Context>()) {
    // libxml2 (2.9) sets up its globals on first use without a lock: once, before any
    // thread parses (the mock reads requests on several at once).
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    static_cast<void>(initialised);
    xmlSAXHandler& sax = context_->sax;
    // The older interface: names as written and every attribute in document order.
    sax.startElement = Callbacks::start;
    sax.endElement = Callbacks::end;
    sax.characters = Callbacks::characters;
    sax.ignorableWhitespace = Callbacks::characters;
    sax.cdataBlock = Callbacks::cdata;
    sax.internalSubset = Callbacks::internalSubset;
    sax.getEntity = Callbacks::entity;
    sax.warning = silent;
    sax.error = Callbacks::error;
    sax.fatalError = Callbacks::error;
    // Encoding failures are told through the thread's generic channel.
    xmlSetGenericErrorFunc(nullptr, silent);
    context_->parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (context_->parser == nullptr) throw std::bad_alloc();
    // No network, no external entity or DTD loaded, no entity expanded into the text; no
    // built-in size limits either, since the transport bounds the response.
    // Recovery only so that the references read on (error below) do not stop the parse;
    // every other error does.
    xmlCtxtUseOptions(context_->parser, XML_PARSE_NONET | XML_PARSE_SAX1 | XML_PARSE_HUGE |
                                            XML_PARSE_RECOVER | XML_PARSE_OLDSAX);
}

XmlPushParser::~XmlPushParser() = default;

void XmlPushParser::noteError() {
    if (!error_.empty() || rootEnded_) return;
    const xmlError* error = xmlCtxtGetLastError(context_->parser);
    if (error != nullptr) errorCode_ = error->code;
    const char* named =
        error != nullptr ? descriptionOf(error->code, context_->parser->instate) : nullptr;
    std::string message = named != nullptr                                ? named
                          : error != nullptr && error->message != nullptr ? error->message
                                                                          : encodingRefused;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    error_ = message + " at offset " + std::to_string(xmlByteConsumed(context_->parser));
    xmlStopParser(context_->parser);
}

void XmlPushParser::feed(std::string_view piece) {
    fed_ += static_cast<std::int64_t>(piece.size());
    // libxml2 tells the encoding by the first four bytes of the first piece it is given:
    // they go to it together, however the body was cut.
    if (!started_) {
        if (head_.empty() && piece.size() >= 4) {
            started_ = true;
        } else {
            const std::size_t part = std::min(piece.size(), 4 - head_.size());
            head_.append(piece.substr(0, part));
            piece.remove_prefix(part);
            if (head_.size() < 4) return;
            started_ = true;
            parse(head_);
            head_.clear();
        }
    }
    parse(piece);
}

void XmlPushParser::parse(std::string_view piece) {
    // libxml2 copies what it is given into its own buffer and moves what is left to the
    // front as it goes: given a whole large body at once it would copy it over and over.
    constexpr std::size_t most = std::size_t{64} << 10;
    while (!piece.empty() && error_.empty() && !rootEnded_) {
        const std::size_t n = std::min(piece.size(), most);
        // Not every stop goes through the error channel (a failed conversion of the
        // declared encoding does not): the parser's answer counts as well.
        if (xmlParseChunk(context_->parser, piece.data(), static_cast<int>(n), 0) != 0) {
            noteError();
        }
        piece.remove_prefix(n);
    }
}

void XmlPushParser::finish() {
    if (!started_) {
        started_ = true;
        parse(head_);
    }
    if (error_.empty() && !rootEnded_ && xmlParseChunk(context_->parser, nullptr, 0, 1) != 0) {
        noteError();
    }
    if (!error_.empty()) throw XmlParseError(error_);
}

}  // namespace soap
