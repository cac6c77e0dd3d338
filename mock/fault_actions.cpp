/*
 * Turns a fault into the answer the client gets. Status, SOAP fault, unsuccessful and many-row
 * answers are made from scratch; the other faults start from a copy of the service's own answer,
 * which Spoil changes in its body or in how it is to be sent. A caller asks needsServedAnswer()
 * first to learn whether the service has to run, then calls faultAnswer() with the facts
 * readRequestFacts() got from the request. Cuts, pacing, padding and endings are only noted in the
 * answer here; deliver() carries them out.
 */
#include "mock/fault_actions.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <tuple>

#include "dataquery/records.h"
#include "mock/request_reader.h"
#include "mock/response_writer.h"
#include "wsse/security.h"

namespace mock {

namespace {

namespace p = dataquery::parameters;

std::string reasonPhrase(int code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        // A code without a phrase here still gets a page: 418 is titled "418 Error".
        default:
            return "Error";
    }
}

// An error page as web servers and proxies in front of a service send one.
FaultAnswer statusAnswer(const StatusFault& status) {
    FaultAnswer answer;
    answer.status = status.code;
    answer.contentType = "text/html; charset=utf-8";
    const std::string title = std::to_string(status.code) + " " + reasonPhrase(status.code);
    answer.body = "<html><head><title>" + title + "</title></head><body><h1>" + title +
                  "</h1></body></html>\n";
    if (status.retryAfterSeconds) {
        answer.headers.emplace_back("Retry-After", std::to_string(*status.retryAfterSeconds));
    }
    // HTTP requires a 401 to carry a challenge that names the authentication wanted.
    if (status.code == 401) {
        answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"DataQueryService\"");
    }
    return answer;
}

FaultAnswer soapFaultAnswer(const SoapFault& fault) {
    FaultAnswer answer;
    // SOAP 1.1 over HTTP sends its faults with status 500.
    answer.status = 500;
    answer.contentType = "text/xml; charset=utf-8";
    Fault written{fault.code, "", "", fault.text, fault.detail};
    // A wsse: code needs its prefix tied to a namespace; for other codes both fields stay empty.
    if (fault.code.starts_with("wsse:")) {
        written.codePrefix = "wsse";
        written.codeNamespace = std::string(wsse::secextNamespace);
    }
    answer.body = writeFault(written);
    return answer;
}

// The rows are all built in memory, unlike the padding of a HugeFault given in bytes. Keys run
// from 1 to `rows`, and the two columns are the same whatever browser was asked for.
FaultAnswer hugeRowsAnswer(std::size_t rows, dataquery::Operation operation) {
    dataquery::DataQueryResult result;
    result.successful = true;
    for (std::size_t i = 1; i <= rows; ++i) {
        auto row = std::make_shared<dataquery::item7>();
        row->primaryKey = static_cast<std::int32_t>(i);
        for (const auto& [alias, type, value] :
             {std::tuple{"ID", "Integer", std::to_string(i)},
              std::tuple{"NAME", "String", "row " + std::to_string(i) + " of a huge answer"}}) {
            auto column = std::make_shared<dataquery::item6>();
            column->columnAlias = alias;
            column->columnType = type;
            column->columnValue = value;
            row->columns.push_back(std::move(column));
        }
        result.rows.push_back(std::move(row));
    }
    FaultAnswer answer;
    answer.body = writeResponse(operation, &result);
    return answer;
}

// Where a cut falls inside the first row of an answer: within its first reference to a
// column; the middle of the body when it has no row.
std::size_t inRowCut(const std::string& body) {
    const std::size_t row = body.find(":DataQueryResultRow\"");
    // A missing row passes its npos on, so the one test below covers both a missing row and a
    // missing column.
    const std::size_t column = row == std::string::npos ? row : body.find("<columns href=", row);
    if (column == std::string::npos) return body.size() / 2;
    // The cut falls inside the attribute's name: with the tag at 500 it is 511, and the last byte
    // sent is the "r" of "href".
    return column + std::string_view("<columns hr").size();
}

// Every multiRef's id renamed, so that no href finds what it names.
std::string danglingIds(std::string body) {
    constexpr std::string_view id = " id=\"";
    constexpr std::string_view renamed = " id=\"gone-";
    for (std::size_t at = body.find(id); at != std::string::npos;
         at = body.find(id, at + renamed.size())) {
        // An id="id3" becomes id="gone-id3" while the hrefs keep the old name. The search goes on
        // behind the new text, which itself begins with the pattern and would otherwise be found
        // again for ever.
        body.replace(at, id.size(), renamed);
    }
    return body;
}

// The result's type has to fit the operation: counts and browser infos have their own, and the
// remaining operations share DataQueryResult.
FaultAnswer unsuccessfulAnswer(const UnsuccessfulFault& fault, dataquery::Operation operation) {
    std::shared_ptr<soap::Remotable> result;
    if (operation == dataquery::Operation::getRowCount) {
        auto count = std::make_shared<dataquery::DataQueryCountResult>();
        count->errorMessage = fault.message;
        result = count;
    } else if (operation == dataquery::Operation::getBrowserQueryInfo) {
        auto info = std::make_shared<dataquery::DataQueryBrowserInfo>();
        info->errorMessage = fault.message;
        result = info;
    } else {
        auto rows = std::make_shared<dataquery::DataQueryResult>();
        rows->errorMessage = fault.message;
        result = rows;
    }
    FaultAnswer answer;
    answer.body = writeResponse(operation, result.get());
    return answer;
}

FaultAnswer servedAnswer(const Answer& served) {
    FaultAnswer answer;
    // Only status and body come from the service; the other fields keep the defaults of
    // FaultAnswer.
    answer.status = served.status;
    answer.body = served.body;
    return answer;
}

// The usual answer, spoilt or sent otherwise than usual.
struct Spoil {
    // A reference, so that the const operators below change the very answer faultAnswer() returns.
    FaultAnswer& answer;

    void operator()(const TruncateFault& truncate) const {
        // The cut is kept within the body: 5000 bytes asked of a body of 1200 become 1200. The
        // announced length stays that of the whole body, which is how a client can tell that the
        // rest is missing.
        answer.cutAfter = std::min<std::uint64_t>(truncate.bytes.value_or(inRowCut(answer.body)),
                                                  answer.body.size());
        answer.ending = FaultAnswer::Ending::close;
    }
    void operator()(const MalformedFault&) const {
        // The envelope's end tag left out, and text no XML allows in its place.
        const std::size_t lastEnd = answer.body.rfind("</");
        if (lastEnd != std::string::npos) answer.body.resize(lastEnd);
        answer.body += "<&";
    }
    void operator()(const DripFault& drip) const { answer.bytesPerSecond = drip.bytesPerSecond; }
    void operator()(const StallFault& stall) const {
        // Without a number of bytes, half the body goes out before the silence: 500 of 1000.
        answer.cutAfter = std::min<std::uint64_t>(stall.bytes.value_or(answer.body.size() / 2),
                                                  answer.body.size());
        answer.ending = FaultAnswer::Ending::stall;
    }
    void operator()(const ResetFault& reset) const {
        // A cut at 0 lets the head go out and no byte of the body; otherwise the reset comes after
        // half of it.
        answer.cutAfter = reset.when == ResetFault::When::afterHead ? 0 : answer.body.size() / 2;
        answer.ending = FaultAnswer::Ending::reset;
    }
    void operator()(const ContentTypeFault& type) const { answer.contentType = type.contentType; }
    void operator()(const LengthFault& length) const {
        // Shorter: the client waits for bytes that never come, until the connection closes.
        // Longer: the client stops at the announced length, inside the envelope, and what
        // follows is left on the connection, which is then closed.
        answer.announcedLength = length.shorter ? answer.body.size() + 100 : answer.body.size() / 2;
        // For a body of 800 bytes the announced length is 900 when shorter and 400 when longer.
        answer.ending = FaultAnswer::Ending::close;
    }
    void operator()(const DanglingIdsFault&) const { answer.body = danglingIds(answer.body); }
    void operator()(const HugeFault& huge) const {
        // White space between the Body's start tag and the response: well-formed, and as
        // large as asked without being held in memory.
        constexpr std::string_view bodyTag = "<soapenv:Body>";
        const std::size_t at = answer.body.find(bodyTag);
        // The padding starts right behind the tag: one found at 200 is 14 characters long, which
        // gives 214. Without the tag the padding goes before the whole body.
        answer.paddingAt = at == std::string::npos ? 0 : at + bodyTag.size();
        answer.padding = huge.bytes.value_or(0);
    }
    // The others answer in place of the service (or are no answer).
    void operator()(const auto&) const {}
};

}  // namespace

RequestFacts readRequestFacts(std::string_view body) noexcept {
    RequestFacts facts;
    try {
        const RequestReader request(body);
        // The operation is stored before the parameters are read, so it stays known when
        // request.call() throws. The function is noexcept, and the catch below is what keeps that
        // promise.
        facts.operation = dataquery::findOperation(request.operationName());
        const dataquery::Call call = request.call();
        // This operation names its browser in another parameter than those that take a query name.
        if (call.operation == dataquery::Operation::getBrowserQueryInfo) {
            facts.query = call.text(p::browserName);
        } else if (dataquery::takes(call.operation, p::queryName)) {
            facts.query = call.text(p::queryName);
        }
    } catch (...) {
        // What cannot be read stays unknown; the service answers it with a fault.
    }
    return facts;
}

std::string describeRequest(const RequestFacts& request) {
    std::string text =
        request.operation ? std::string(dataquery::operationInfo(*request.operation).name) : "?";
    if (request.query.empty()) return text;
    constexpr std::size_t longest = 120;
    text += " query='";
    for (const char c : std::string_view(request.query).substr(0, longest)) {
        // Control characters such as line breaks become "?", which keeps the description on one
        // line. Without the cast, bytes of 0x80 and above would be negative where char is signed
        // and be replaced too.
        text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    // A query of 130 bytes shows its first 120 and then the dots.
    return text + (request.query.size() > longest ? "...'" : "'");
}

// Has to agree with faultAnswer(): false exactly for the faults that return there before `served`
// is read. A HugeFault with rows makes its own answer, one without pads the service's.
bool needsServedAnswer(const FaultAction& action) {
    if (const auto* huge = std::get_if<HugeFault>(&action)) return !huge->rows;
    return !(std::holds_alternative<StatusFault>(action) ||
             std::holds_alternative<SoapFault>(action) ||
             std::holds_alternative<UnsuccessfulFault>(action));
}

FaultAnswer faultAnswer(const FaultAction& action, const RequestFacts& request,
                        const Answer& served) {
    // A request whose operation is unknown is answered as if it had called test.
    const dataquery::Operation operation = request.operation.value_or(dataquery::Operation::test);
    if (const auto* status = std::get_if<StatusFault>(&action)) return statusAnswer(*status);
    if (const auto* fault = std::get_if<SoapFault>(&action)) return soapFaultAnswer(*fault);
    if (const auto* unsuccessful = std::get_if<UnsuccessfulFault>(&action)) {
        return unsuccessfulAnswer(*unsuccessful, operation);
    }
    if (const auto* huge = std::get_if<HugeFault>(&action); huge != nullptr && huge->rows) {
        return hugeRowsAnswer(*huge->rows, operation);
    }
    FaultAnswer answer = servedAnswer(served);
    // Alternatives without an operator of their own in Spoil fall to its generic one and leave the
    // served answer as it is.
    std::visit(Spoil{answer}, action);
    return answer;
}

}  // namespace mock
