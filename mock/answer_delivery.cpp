#include "mock/answer_delivery.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "mock/connection_control.h"

namespace mock {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t pieceBytes = std::uint64_t{64} * 1024;
// A drip writes this many times a second.
constexpr std::uint64_t dripsPerSecond = 20;
// A stalled answer gives up on a client that never does.
constexpr auto longestStall = 1h;
// Before a reset, the bytes sent get this long to reach the client.
constexpr auto beforeReset = 100ms;

bool isPlain(const FaultAnswer& answer, Framing framing) {
    return framing == Framing::contentLength && answer.padding == 0 && !answer.announcedLength &&
           !answer.cutAfter && answer.ending == FaultAnswer::Ending::asUsual &&
           answer.bytesPerSecond == 0;
}

// Writes one answer's body; cpp-httplib calls it again while it returns true and the
// announced length is not reached.
class BodyWriter {
public:
    BodyWriter(FaultAnswer answer, const DeliveryContext& context)
        : answer_(std::move(answer)), context_(context) {}

    bool write(std::uint64_t offset, httplib::DataSink& sink) {
        const std::uint64_t limit = answer_.cutAfter.value_or(answer_.size());
        if (offset < limit) {
            // A body longer than announced goes out whole here: cpp-httplib stops asking
            // once the announced length is reached.
            const bool overrun = answer_.announcedLength && *answer_.announcedLength < limit;
            do {
                std::uint64_t piece = std::min(limit - offset, pieceBytes);
                if (answer_.bytesPerSecond > 0) {
                    piece = std::min(
                        piece, std::max<std::uint64_t>(1, answer_.bytesPerSecond / dripsPerSecond));
                    const auto wait =
                        std::chrono::milliseconds(piece * 1000 / answer_.bytesPerSecond);
                    if (!sleepUnlessStopping(wait, *context_.stopping)) return false;
                }
                const std::string_view bytes = pieceAt(offset, piece);
                if (!sink.write(bytes.data(), bytes.size())) return false;
                offset += piece;
            } while (overrun && offset < limit);
            return true;
        }
        switch (answer_.ending) {
            case FaultAnswer::Ending::asUsual:  // only a body without a length gets here
            case FaultAnswer::Ending::close:
                // cpp-httplib closes the connection after a provider that fails; done() would
                // keep it open, and the client would wait for the end of a body without length.
                return false;
            case FaultAnswer::Ending::stall: {
                const int socket = findConnection(context_.localPort, context_.remotePort);
                const auto until = std::chrono::steady_clock::now() + longestStall;
                while (std::chrono::steady_clock::now() < until && !clientHasGone(socket)) {
                    if (!sleepUnlessStopping(50ms, *context_.stopping)) break;
                }
                return false;
            }
            case FaultAnswer::Ending::reset:
                sleepUnlessStopping(beforeReset, *context_.stopping);
                resetConnection(findConnection(context_.localPort, context_.remotePort));
                return false;
        }
        return false;
    }

private:
    // The bytes of the body from `offset`, the padding made as it is asked for.
    std::string_view pieceAt(std::uint64_t offset, std::uint64_t length) {
        const std::string_view body(answer_.body);
        const std::uint64_t paddingEnd = answer_.paddingAt + answer_.padding;
        if (offset < answer_.paddingAt) {
            return body.substr(offset, std::min<std::uint64_t>(length, answer_.paddingAt - offset));
        }
        if (offset < paddingEnd) {
            const auto spaces = std::min<std::uint64_t>(length, paddingEnd - offset);
            padding_.assign(spaces, ' ');
            return padding_;
        }
        return body.substr(offset - answer_.padding, length);
    }

    FaultAnswer answer_;
    DeliveryContext context_;
    std::string padding_;
};

}  // namespace

bool sleepUnlessStopping(std::chrono::milliseconds length, const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (!stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, 50ms));
    }
    return false;
}

void deliver(FaultAnswer answer, httplib::Response& response, const DeliveryContext& context) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (isPlain(answer, context.framing)) {
        // As set_content does, without copying the body.
        response.body = std::move(answer.body);
        response.set_header("Content-Type", answer.contentType);
        return;
    }
    const std::string contentType = answer.contentType;
    const bool withLength =
        context.framing == Framing::contentLength || answer.announcedLength.has_value();
    const std::uint64_t length = answer.announcedLength.value_or(answer.size());
    auto writer = std::make_shared<BodyWriter>(std::move(answer), context);
    if (withLength) {
        response.set_content_provider(
            length, contentType.c_str(),
            [writer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return writer->write(offset, sink);
            });
        return;
    }
    response.set_header("Connection", "close");
    response.set_content_provider(contentType.c_str(),
                                  [writer](std::size_t offset, httplib::DataSink& sink) {
                                      return writer->write(offset, sink);
                                  });
}

}  // namespace mock
