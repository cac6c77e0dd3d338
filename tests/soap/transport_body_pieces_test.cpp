// The response body handed on piece by piece as it arrives: the same bytes, the same
// limits and errors as the body answered whole, and a fresh start for every send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "support/raw_http_server.h"

namespace {

using testing::HasSubstr;
using testsupport::RawHttpServer;

// A body longer than libcurl's buffer, so it comes in several pieces.
const std::string body = "<r>" + std::string(300000, 'x') + "</r>";

RawHttpServer::Reply closeDelimited(const std::string& text) {
    return {"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + text, true};
}

// What a sink was handed: "|" for each start, then the pieces as they came.
struct Recording {
    std::string log;
    soap::ResponseBodySink sink() {
        return {[this] { log += '|'; }, [this](std::string_view piece) { log.append(piece); }};
    }
};

TEST(TransportBodyPieces, ArriveInOrderAndMakeTheWholeBody) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close-delimited" : "with a length");
        RawHttpServer server({close ? closeDelimited(body) : RawHttpServer::ok(body)});
        soap::HttpTransport transport;
        transport.setUrl(server.url());
        std::string traced;
        transport.trace = [&traced](soap::TraceEvent event, std::string_view piece) {
            if (event == soap::TraceEvent::ResponseBody) traced.append(piece);
        };
        Recording recording;
        transport.execute("<q/>", {}, recording.sink());
        EXPECT_TRUE(recording.log == "|" + body) << "the pieces differ from the body";
        EXPECT_TRUE(traced == body) << "the trace missed pieces";
    }
}

// Each ending of an exchange the body read whole has, with the sink given no more than
// the limit allows and nothing of an error status's body.
TEST(TransportBodyPieces, EndAsTheWholeBodyEnds) {
    struct Case {
        const char* name;
        RawHttpServer::Reply reply;
        std::int64_t maxResponseSize;
        bool cancel;
        const char* error;  // a part of the message; empty: SilentAbort
    };
    const std::vector<Case> cases = {
        {"over the limit", RawHttpServer::ok(body), 100000, false,
         "Response larger than maxResponseSize (100000 bytes)"},
        {"over the limit, close-delimited", closeDelimited(body), 100000, false,
         "Response larger than maxResponseSize (100000 bytes)"},
        {"status error", RawHttpServer::status(404, "Not Found", body), 0, false,
         "Not Found (404)"},
        {"refused content type", RawHttpServer::ok(body, "text/html"), 0, false,
         "Received content of invalid Content-Type setting: text/html"},
        {"cancelled", RawHttpServer::ok(body), 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server({c.reply});
        soap::HttpTransport transport;
        transport.setUrl(server.url());
        transport.options().maxResponseSize = c.maxResponseSize;
        if (c.cancel) transport.progress = [](std::int64_t, std::int64_t) { return false; };
        Recording recording;
        try {
            transport.execute("<q/>", {}, recording.sink());
            ADD_FAILURE() << "no error";
        } catch (const soap::HttpTransportError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error));
        } catch (const soap::SilentAbort&) {
            EXPECT_STREQ(c.error, "");
        }
        if (c.maxResponseSize > 0) {
            EXPECT_LE(recording.log.size(), 1 + static_cast<std::size_t>(c.maxResponseSize));
        }
        if (std::string_view(c.error).starts_with("Not Found")) {
            EXPECT_EQ(recording.log, "|");
        }
    }
}

// A send repeated after a refusal starts the sink over, so a reader never sees two bodies.
TEST(TransportBodyPieces, ARepeatedSendStartsOver) {
    RawHttpServer server(
        {RawHttpServer::status(401, "Unauthorized", "<denied/>"), RawHttpServer::ok("<answer/>")});
    soap::HttpTransport transport;
    transport.setUrl(server.url());
    int asked = 0;
    transport.resolveSendFailure = [&asked](const soap::SendFailure&, soap::TransportOptions&) {
        return ++asked == 1 ? soap::SendResolution::Retry : soap::SendResolution::Proceed;
    };
    Recording recording;
    transport.execute("<q/>", {}, recording.sink());
    EXPECT_EQ(recording.log, "||<answer/>");
}

// What the sink throws ends the exchange and reaches the caller; the next exchange, on a
// new connection, goes through.
TEST(TransportBodyPieces, WhatTheSinkThrowsReachesTheCaller) {
    RawHttpServer server({RawHttpServer::ok(body)});
    soap::HttpTransport transport;
    transport.setUrl(server.url());
    const soap::ResponseBodySink refusing{
        [] {}, [](std::string_view) { throw std::runtime_error("no room"); }};
    EXPECT_THROW(
        try { transport.execute("<q/>", {}, refusing); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no room");
            throw;
        },
        std::runtime_error);
    Recording recording;
    transport.execute("<q/>", {}, recording.sink());
    EXPECT_TRUE(recording.log == "|" + body);
}

}  // namespace
