// The two push XML parsers Debian offers, fed the 20000 x 20 `first` response in the pieces
// a transport hands over (64 KiB), each with callbacks that touch what a decoder needs (the
// element names, the attributes and the text) and nothing more: expat (without and with
// namespace processing), libxml2 through the older interface with the options the runtime's
// push parser sets (and through the newer one), and the runtime's parser itself. Each is
// timed against the DOM parse of the same bytes as the body read whole is parsed; and each
// fed by libcurl as a peer sends, at full loopback speed and paced like a gigabit link,
// against the download alone, which is the floor a reader that decodes while the response
// arrives can reach.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

#include "sample_responses.h"
#include "soap/internal/xml_push_parser.h"
#include "support/raw_http_server.h"

namespace {

constexpr std::size_t pieceSize = std::size_t{64} << 10;
constexpr int rows = 20000;
constexpr int columns = 20;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the callbacks gather, so that no parser's work is optimised away.
struct Tally {
    std::size_t elements = 0;
    std::size_t attributeBytes = 0;
    std::size_t textBytes = 0;
};

void expatStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* tally = static_cast<Tally*>(user);
    ++tally->elements;
    tally->attributeBytes += std::strlen(name);
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        tally->attributeBytes += std::strlen(a[1]);
    }
}

void expatEnd(void* user, const XML_Char*) {
    benchmark::DoNotOptimize(user);
}

void expatText(void* user, const XML_Char*, int length) {
    static_cast<Tally*>(user)->textBytes += static_cast<std::size_t>(length);
}

// The older interface: qualified names, every attribute (namespace declarations too) in
// document order, as name and value pairs.
void libxmlStart1(void* user, const xmlChar* name, const xmlChar** attributes) {
    auto* tally = static_cast<Tally*>(user);
    ++tally->elements;
    tally->attributeBytes += std::strlen(reinterpret_cast<const char*>(name));
    for (const xmlChar** a = attributes; a != nullptr && *a != nullptr; a += 2) {
        tally->attributeBytes += std::strlen(reinterpret_cast<const char*>(a[1]));
    }
}

void libxmlEnd1(void* user, const xmlChar*) {
    benchmark::DoNotOptimize(user);
}

void libxmlStart2(void* user, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                  const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto* tally = static_cast<Tally*>(user);
    ++tally->elements;
    tally->attributeBytes += std::strlen(reinterpret_cast<const char*>(localName));
    // Five pointers an attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        tally->attributeBytes +=
            static_cast<std::size_t>(attributes[i * 5 + 4] - attributes[i * 5 + 3]);
    }
}

void libxmlEnd2(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
    benchmark::DoNotOptimize(user);
}

void libxmlText(void* user, const xmlChar*, int length) {
    static_cast<Tally*>(user)->textBytes += static_cast<std::size_t>(length);
}

// One parser behind a common face: pieces in, false once it has refused the bytes.
class PushParser {
public:
    virtual ~PushParser() = default;
    virtual bool feed(const char* data, std::size_t size) = 0;
    virtual bool finish() = 0;
};

class ExpatParser : public PushParser {
public:
    ExpatParser(Tally& tally, bool namespaces)
        : parser_(namespaces ? XML_ParserCreateNS(nullptr, ' ') : XML_ParserCreate(nullptr)) {
        XML_SetUserData(parser_, &tally);
        XML_SetElementHandler(parser_, expatStart, expatEnd);
        XML_SetCharacterDataHandler(parser_, expatText);
    }
    ExpatParser(const ExpatParser&) = delete;
    ExpatParser& operator=(const ExpatParser&) = delete;
    ~ExpatParser() override { XML_ParserFree(parser_); }
    bool feed(const char* data, std::size_t size) override {
        return XML_Parse(parser_, data, static_cast<int>(size), XML_FALSE) == XML_STATUS_OK;
    }
    bool finish() override { return XML_Parse(parser_, nullptr, 0, XML_TRUE) == XML_STATUS_OK; }

private:
    XML_Parser parser_;
};

class Libxml2Parser : public PushParser {
public:
    // sax1: the older interface, as the runtime's push parser uses it; otherwise the newer one.
    Libxml2Parser(Tally& tally, bool sax1) {
        if (sax1) {
            handler_.startElement = libxmlStart1;
            handler_.endElement = libxmlEnd1;
        } else {
            handler_.initialized = XML_SAX2_MAGIC;
            handler_.startElementNs = libxmlStart2;
            handler_.endElementNs = libxmlEnd2;
        }
        handler_.characters = libxmlText;
        handler_.ignorableWhitespace = libxmlText;
        context_ = xmlCreatePushParserCtxt(&handler_, &tally, nullptr, 0, nullptr);
        // The runtime's recovery and entity lookup only matter for refused bytes and
        // references; the runtime's own parser is measured below with all of them.
        xmlCtxtUseOptions(
            context_, sax1 ? XML_PARSE_NONET | XML_PARSE_SAX1 | XML_PARSE_HUGE : XML_PARSE_NONET);
    }
    Libxml2Parser(const Libxml2Parser&) = delete;
    Libxml2Parser& operator=(const Libxml2Parser&) = delete;
    ~Libxml2Parser() override { xmlFreeParserCtxt(context_); }
    bool feed(const char* data, std::size_t size) override {
        return xmlParseChunk(context_, data, static_cast<int>(size), 0) == 0;
    }
    bool finish() override {
        return xmlParseChunk(context_, nullptr, 0, 1) == 0 && context_->wellFormed != 0;
    }

private:
    xmlSAXHandler handler_{};
    xmlParserCtxtPtr context_ = nullptr;
};

// The runtime's own parser (libxml2's older interface behind the runtime's handler).
class RuntimeParser : public PushParser, private soap::XmlPushParser::Handler {
public:
    explicit RuntimeParser(Tally& tally) : tally_(tally), parser_(*this) {}
    bool feed(const char* data, std::size_t size) override {
        parser_.feed(std::string_view(data, size));
        return !parser_.failed();
    }
    bool finish() override {
        try {
            parser_.finish();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    void startElement(std::string_view name,
                      std::span<const soap::XmlPushParser::Attribute> attributes) override {
        ++tally_.elements;
        tally_.attributeBytes += name.size();
        for (const auto& a : attributes) tally_.attributeBytes += a.value.size();
    }
    void endElement() override { benchmark::DoNotOptimize(tally_); }
    void text(std::string_view piece, bool) override { tally_.textBytes += piece.size(); }
    void documentType() override {}

    Tally& tally_;
    soap::XmlPushParser parser_;
};

enum Kind : int { Expat = 0, ExpatNs = 1, Libxml2Sax1 = 2, Libxml2Sax2 = 3, Runtime = 4 };

std::unique_ptr<PushParser> makeParser(Kind kind, Tally& tally) {
    switch (kind) {
        case Expat:
        case ExpatNs:
            return std::make_unique<ExpatParser>(tally, kind == ExpatNs);
        case Libxml2Sax1:
        case Libxml2Sax2:
            return std::make_unique<Libxml2Parser>(tally, kind == Libxml2Sax1);
        case Runtime:
            break;
    }
    return std::make_unique<RuntimeParser>(tally);
}

// The body read whole as the response reader parses it: a copy parsed in place into a tree.
// Measured once for all the parsers, so that they share one scale; the best of three, so that
// the first touch of the tree's memory does not count.
double domParseSeconds(const std::string& text) {
    static const double best = [&text] {
        double seconds = 0;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            std::string copy = text;
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_buffer_inplace(
                copy.data(), copy.size(),
                pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata));
            const double taken = secondsSince(start);
            seconds = i == 0 ? taken : std::min(seconds, taken);
        }
        return seconds;
    }();
    return best;
}

// Arguments: the parser (Kind).
void BM_PushParseInPieces(benchmark::State& state) {
    const std::string& text = bench::firstResponse(rows, columns);
    const auto kind = static_cast<Kind>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Tally tally;
        const std::unique_ptr<PushParser> parser = makeParser(kind, tally);
        bool ok = true;
        for (std::size_t at = 0; at < text.size() && ok; at += pieceSize) {
            ok = parser->feed(text.data() + at, std::min(pieceSize, text.size() - at));
        }
        ok = ok && parser->finish();
        const double seconds = secondsSince(start);
        if (!ok) {
            state.SkipWithError("the parser refused the response");
            break;
        }
        benchmark::DoNotOptimize(tally);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations() == 0 || total == 0) return;
    state.counters["dom_parse_s"] = domParseSeconds(text);
    state.counters["time/dom_parse"] =
        total / static_cast<double>(state.iterations()) / domParseSeconds(text);
    state.counters["size_MB"] = static_cast<double>(text.size()) / 1e6;
}

struct Feed {
    PushParser* parser;
    std::size_t received = 0;
    bool refused = false;
};

size_t intoParser(char* data, size_t size, size_t count, void* user) {
    auto* feed = static_cast<Feed*>(user);
    feed->received += size * count;
    if (!feed->parser->feed(data, size * count)) feed->refused = true;
    return feed->refused ? 0 : size * count;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One POST over a new connection; each piece goes to the parser (none: dropped). Seconds,
// or -1 when the transfer or the parse failed.
double receiveSeconds(const std::string& url, PushParser* parser, std::size_t expectedSize) {
    Feed feed{parser};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "<r/>");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, parser != nullptr ? intoParser : discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &feed);
    const auto start = Clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    const bool ok = rc == CURLE_OK &&
                    (parser == nullptr || (feed.received == expectedSize && parser->finish()));
    const double seconds = secondsSince(start);
    curl_easy_cleanup(curl);
    return ok ? seconds : -1;
}

// Arguments: the parser (Kind), pace in MB/s (0: loopback at full speed; 100: a gigabit link).
void BM_PushParseWhileReceiving(benchmark::State& state) {
    const std::string& text = bench::firstResponse(rows, columns);
    testsupport::RawHttpServer::Reply reply = testsupport::RawHttpServer::ok(text);
    reply.paceBytesPerSecond = state.range(1) * 1000000;
    testsupport::RawHttpServer server({reply});
    double parsing = 0, downloading = 0;
    for (auto _ : state) {
        Tally tally;
        const std::unique_ptr<PushParser> parser =
            makeParser(static_cast<Kind>(state.range(0)), tally);
        const double withParse = receiveSeconds(server.url(), parser.get(), text.size());
        const double alone = receiveSeconds(server.url(), nullptr, text.size());
        if (withParse < 0 || alone < 0) {
            state.SkipWithError("the transfer or the parse failed");
            break;
        }
        state.SetIterationTime(withParse);
        parsing += withParse;
        downloading += alone;
    }
    if (downloading > 0) {
        state.counters["download_s"] = downloading / static_cast<double>(state.iterations());
        state.counters["time/download"] = parsing / downloading;
    }
}

BENCHMARK(BM_PushParseInPieces)
    ->ArgName("parser")
    ->DenseRange(Expat, Runtime)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushParseWhileReceiving)
    ->ArgNames({"parser", "MBps"})
    ->ArgsProduct({{Expat, Libxml2Sax1, Runtime}, {0, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
