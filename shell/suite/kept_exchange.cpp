/*
 * Has the session capture its calls and turns the last exchange into text for a report.
 * keepExchanges must come before the call, and keptExchangeText ends the capture.
 */
#include "shell/suite/kept_exchange.h"

#include "shell/app/trace_printer.h"

namespace shell::suite {

void keepExchanges(ServiceSession& session) {
    session.capture({keptBytes, keptBytes, keptBytes, false});
}

std::string keptExchangeText(ServiceSession& session) {
    const CapturedExchange exchange = session.finishCapture();
    const CapturedMessage& request = exchange.request;
    if (request.head.empty() && request.bodyBytes == 0 && !exchange.answered) return {};
    const Redactor& redactor = session.redactor();
    // Head and body pass through the session's redactor here; anything appended without it would
    // reach the report unmasked.
    std::string text = "--- request\n" + readableMessage(request.head, request.body, redactor);
    if (exchange.answered) {
        text += "--- response\n" +
                readableMessage(exchange.response.head, exchange.response.body, redactor);
    } else {
        text += "--- no response\n";
    }
    // One note covers both messages, whichever was cut: 65536 / 1024 gives "64 KiB".
    if (request.cut || exchange.response.cut) {
        text += "--- cut after " + std::to_string(keptBytes / 1024) + " KiB of each part\n";
    }
    return text;
}

}  // namespace shell::suite
