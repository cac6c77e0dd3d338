#include "soap/http_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "soap/error_body_text.h"
#include "soap/errors.h"
#include "soap/internal/curl_handle.h"
#include "soap/internal/response_body.h"
#include "soap/url_password.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// The state of one transfer that libcurl's callbacks work on.
struct Transfer {
    std::string_view request;
    std::int64_t sent = 0;
    std::int64_t pieceSize = 0;
    CURL* curl = nullptr;
    ResponseBody body;
    // Takes the body's pieces instead of `body` when set.
    const ResponseBodySink* sink = nullptr;
    std::int64_t received = 0;  // body bytes, kept or handed on
    bool bodyStarted = false;
    HttpResponseHead* head = nullptr;
    std::int64_t maxBody = 0;  // 0: no limit
    bool tooLarge = false;
    std::exception_ptr failure;  // thrown in a callback, raised once libcurl has returned
    const std::function<void(TraceEvent, std::string_view)>* trace = nullptr;
    std::string errorPage;  // the beginning of an error page's body
    bool certificateRequested = false;
    bool aborted = false;    // the progress hook asked to stop
    bool outOfTime = false;  // the exchange used up the options' maxTime
    // The connection stands (opened or reused, TLS handshake done): from here on, nothing
    // moving for the stall window ends the exchange.
    std::optional<std::chrono::steady_clock::time_point> connectedAt;
    bool stalled = false;
};

using Clock = std::chrono::steady_clock;

// Milliseconds as the seconds a user sets: "2 s", "0.25 s".
std::string secondsText(long ms) {
    std::string text = std::to_string(ms / 1000);
    if (const long rest = ms % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

constexpr std::chrono::milliseconds stallGrace(500);

bool isStatusError(int status) {
    return status >= 300 && status != 500;
}

// An answer that is no SOAP message: an error status, or a status 500 that is no fault (a
// web server's or a proxy's page). Its body is read for its first line only.
bool isErrorPage(const HttpResponseHead& head) {
    return isStatusError(head.status) ||
           (head.status == 500 && !head.contentType.empty() && !isXmlContentType(head.contentType));
}

// How much of an error page is read for its first line of text.
constexpr std::size_t errorPageBytes = 8192;

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->head->addLine(std::string_view(data, size * count));
    return size * count;
}

size_t onBodyPiece(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // An error page ends the exchange with its own message, which names the page's first
    // line: its beginning is kept, the rest not read.
    if (isErrorPage(*transfer->head)) {
        std::string& page = transfer->errorPage;
        const std::size_t room = errorPageBytes - std::min(page.size(), errorPageBytes);
        page.append(data, std::min(room, size * count));
        return page.size() < errorPageBytes ? size * count : 0;
    }
    const auto piece = static_cast<std::int64_t>(size * count);
    if (transfer->maxBody > 0 && transfer->received + piece > transfer->maxBody) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer; memory stays bounded by the limit
    }
    // No exception may cross libcurl's frames.
    try {
        if (!transfer->bodyStarted) {
            transfer->bodyStarted = true;
            // -1 when the head declared no length (close-delimited or chunked).
            curl_off_t declared = -1;
            if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) !=
                CURLE_OK) {
                declared = -1;
            }
            if (transfer->sink == nullptr) transfer->body.expect(declared, transfer->maxBody);
        }
        transfer->received += piece;
        const std::string_view bytes(data, size * count);
        if (transfer->sink != nullptr) {
            transfer->sink->piece(bytes);
        } else {
            transfer->body.append(bytes);
        }
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
    return size * count;
}

// Hands out the request in pieces of at most pieceSize bytes.
size_t onRequestPiece(char* buffer, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const auto remaining = static_cast<std::int64_t>(transfer->request.size()) - transfer->sent;
    const auto piece =
        std::min({remaining, transfer->pieceSize, static_cast<std::int64_t>(size * count)});
    std::memcpy(buffer, transfer->request.data() + transfer->sent, static_cast<size_t>(piece));
    transfer->sent += piece;
    return static_cast<size_t>(piece);
}

// libcurl rewinds the body when it has to send the request again (authentication).
int onRewind(void* user, curl_off_t offset, int origin) {
    auto* transfer = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 ||
        offset > static_cast<curl_off_t>(transfer->request.size())) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer->sent = offset;
    return CURL_SEEKFUNC_OK;
}

// libcurl's remarks on an exchange (in verbose mode): the parts of the exchange go to the
// trace hook; a TLS handshake message CertificateRequest (type 13) marks that the server
// asked for a client certificate.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (type == CURLINFO_SSL_DATA_IN && size >= 4 && static_cast<unsigned char>(data[0]) == 13) {
        transfer->certificateRequested = true;
        return 0;
    }
    if (transfer->trace == nullptr || !*transfer->trace) return 0;
    const auto& trace = *transfer->trace;
    const std::string_view piece(data, size);
    switch (type) {
        case CURLINFO_HEADER_OUT:
            trace(TraceEvent::RequestHead, piece);
            break;
        case CURLINFO_DATA_OUT:
            trace(TraceEvent::RequestBody, piece);
            break;
        case CURLINFO_HEADER_IN:
            trace(TraceEvent::ResponseHead, piece);
            break;
        case CURLINFO_DATA_IN:
            trace(TraceEvent::ResponseBody, piece);
            break;
        default:
            break;  // libcurl's own remarks and TLS records are not part of the exchange
    }
    return 0;
}

// libcurl has a connection for the request and is about to send it.
int onConnected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connectedAt = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

// The bytes that have travelled either way so far: the request's body, the response's head
// and body. What libcurl counts of the request's head comes only once it is sent whole.
std::int64_t movedBytes(CURL* curl) {
    curl_off_t sent = 0;
    curl_off_t received = 0;
    long headBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headBytes);
    long requestHead = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestHead);
    return sent + received + headBytes + requestHead;
}

std::string invalidUrlMessage(const std::string& url) {
    return "Invalid url '" + displayedUrl(url) + "' - only supports 'http' and 'https' schemes";
}

std::string urlPart(CURLU* parts, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(parts, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

void appendHeader(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw HttpTransportError("Out of memory while building the request");
    (void)list.release();
    list.reset(grown);
}

bool isPkcs12File(const std::string& path) {
    std::string lower;
    for (const char c : path.substr(path.size() >= 4 ? path.size() - 4 : 0)) {
        lower += xml::asciiLower(c);
    }
    return lower == ".p12" || lower == ".pfx";
}

// What a failed send lacked that the user could supply, if anything: a 401 or 407 answer,
// or a TLS connection that failed after the server asked for a client certificate.
std::optional<SendFailure::Kind> sendFailureKind(int status, CURLcode result,
                                                 const Transfer& transfer,
                                                 const TransportOptions& o) {
    if (status == 401) return SendFailure::ServerAuthentication;
    if (status == 407) return SendFailure::ProxyAuthentication;
    if (result != CURLE_OK && o.clientCertificate.empty() && transfer.certificateRequested) {
        return SendFailure::ClientCertificate;
    }
    return std::nullopt;
}

// Every setting of the transport as libcurl options, in one place.
void applySettings(CURL* curl, const TransportOptions& o, const std::string& url,
                   char* errorBuffer) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, o.agent.c_str());
    if (!o.userName.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, o.userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, o.password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }
    // Empty: libcurl takes the usual proxy environment variables (http_proxy, no_proxy...).
    if (!o.proxyServer.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, o.proxyServer.c_str());
    if (!o.proxyBypass.empty()) {
        std::string bypass = o.proxyBypass;
        std::replace(bypass.begin(), bypass.end(), ';', ',');
        curl_easy_setopt(curl, CURLOPT_NOPROXY, bypass.c_str());
    }
    if (!o.proxyUserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, o.proxyUserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }
    // The system's trusted certificates always; a private CA is trusted only when named.
    if (!o.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str());
    if (!o.clientCertificate.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSLCERT, o.clientCertificate.c_str());
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE,
                         isPkcs12File(o.clientCertificate) ? "P12" : "PEM");
        if (!o.clientKey.empty()) curl_easy_setopt(curl, CURLOPT_SSLKEY, o.clientKey.c_str());
        if (!o.clientKeyPassword.empty()) {
            curl_easy_setopt(curl, CURLOPT_KEYPASSWD, o.clientKeyPassword.c_str());
        }
    }
    curl_easy_setopt(
        curl, CURLOPT_CONNECTTIMEOUT_MS,
        o.connectTimeout > 0 ? o.connectTimeout : HttpTransport::defaultConnectTimeoutMs);
    // The stall window is the transfer loop's own (attempt): libcurl's low-speed check
    // averages the speed over several seconds and so ends a silent wait seconds late.
}

}  // namespace

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

void HttpTransport::setUrl(const std::string& url) {
    std::string host, target;
    int port = 0;
    bool tls = false;
    if (!url.empty()) {
        // libcurl's parser refuses control characters, so no URL can split a request line.
        std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
        if (!parts || hasControlCharacter(url) ||
            curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
            throw HttpTransportError(invalidUrlMessage(url));
        }
        const std::string scheme = urlPart(parts.get(), CURLUPART_SCHEME);
        if (scheme != "http" && scheme != "https") throw HttpTransportError(invalidUrlMessage(url));
        tls = scheme == "https";
        host = urlPart(parts.get(), CURLUPART_HOST);
        char* portText = nullptr;
        if (curl_url_get(parts.get(), CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            port = std::atoi(portText);
            curl_free(portText);
        }
        target = urlPart(parts.get(), CURLUPART_PATH);
        if (const std::string query = urlPart(parts.get(), CURLUPART_QUERY); !query.empty()) {
            target += "?" + query;
        }
    }
    url_ = url;
    host_ = std::move(host);
    port_ = port;
    target_ = std::move(target);
    tls_ = tls;
    curl_->close();
}

HttpTransport::HttpTransport(TransportOptions options)
    : options_(std::move(options)), curl_(std::make_unique<CurlHandle>()) {}

HttpTransport::~HttpTransport() = default;

void HttpTransport::closeConnection() {
    curl_->close();
}

std::string HttpTransport::actionAsSent() const {
    if (!soapAction.empty()) return soapAction;
    return (options_.options & NoValueForEmptySoapAction) != 0 ? std::string()
                                                               : std::string("\"\"");
}

std::string HttpTransport::execute(std::string_view request,
                                   const std::function<std::string()>& renewed) {
    return exchange(Verb::Post, request, renewed, nullptr);
}

void HttpTransport::execute(std::string_view request, const std::function<std::string()>& renewed,
                            const ResponseBodySink& sink) {
    exchange(Verb::Post, request, renewed, &sink);
}

std::string HttpTransport::exchange(Verb verb, std::string_view request,
                                    const std::function<std::string()>& renewed,
                                    const ResponseBodySink* sink) {
    // A header line must never be split by what a service description supplied.
    if (hasControlCharacter(soapAction)) {
        throw HttpTransportError("Invalid SOAPAction - control characters are not allowed");
    }
    // A failure the resolver answers with Retry sends the whole request again, within
    // what is left of the time limit.
    Clock::duration spent{};
    std::string again;
    for (;;) {
        if (auto body = attempt(verb, request, spent, sink)) return std::move(*body);
        if (renewed) {
            again = renewed();
            request = again;
        }
    }
}

std::string HttpTransport::get() {
    if (url_.empty()) throw HttpTransportError("No URL was specified for 'GET'");
    struct CloseAfter {
        CurlHandle& handle;
        ~CloseAfter() { handle.close(); }
    } closeAfter{*curl_};
    return exchange(Verb::Get, {}, {}, nullptr);
}

std::optional<std::string> HttpTransport::attempt(Verb verb, std::string_view request,
                                                  Clock::duration& spent,
                                                  const ResponseBodySink* sink) {
    const std::chrono::milliseconds limit(options_.maxTime);
    if (limit.count() > 0 && spent >= limit) {
        curl_->close();
        raiseOutOfTime();
    }
    CURL* curl = curl_->fresh();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    head_ = {};
    const TransportOptions& o = options_;
    Transfer transfer;
    transfer.request = request;
    transfer.pieceSize = o.maxSinglePostSize;
    transfer.curl = curl;
    transfer.head = &head_;
    transfer.maxBody = o.maxResponseSize;
    transfer.sink = sink;
    if (sink != nullptr && sink->start) sink->start();
    applySettings(curl, o, url_, errorBuffer);

    HeaderList headers;
    if (verb == Verb::Post) {
        const std::string action = actionAsSent();
        if ((o.options & NoSoapActionHeader) == 0) {
            // libcurl writes "Name;" as a header without value; "Name:" would remove it.
            appendHeader(headers, action.empty()
                                      ? "SOAPAction;"
                                      : "SOAPAction: \"" + (action == "\"\"" ? "" : action) + "\"");
        }
        appendHeader(headers, o.utf8InHeader ? "Content-Type: text/xml; charset=\"utf-8\""
                                             : "Content-Type: text/xml");
        // An HTTP/1.0 peer keeps the connection for the next call only when asked to.
        appendHeader(headers, "Connection: Keep-Alive");
        appendHeader(headers, "Accept:");
        appendHeader(headers, "Expect:");
        const auto size = static_cast<curl_off_t>(request.size());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
        if (size <= o.maxSinglePostSize) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
        } else {
            // Declared length and pieces of maxSinglePostSize: never chunked, no copy of the body.
            if (o.maxSinglePostSize >= std::int64_t{16} * 1024 &&
                o.maxSinglePostSize <= std::int64_t{2} * 1024 * 1024) {
                curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE,
                                 static_cast<long>(o.maxSinglePostSize));
            }
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRequestPiece);
            curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, onRewind);
            curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        appendHeader(headers, "Accept: */*");
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyPiece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // libcurl hands the exchange and the TLS handshake to the debug callback only in verbose
    // mode: for the trace, and to see whether the server asks for a certificate we lack.
    transfer.trace = &trace;
    if (trace || (o.clientCertificate.empty() && tls_)) {
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    // Asked by the transfer loop itself rather than by libcurl's progress callback, so a
    // cancel and the time limit are heard while a name resolves or a connection opens too.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    // One stall window for both directions, the longer configured one, so neither is cut
    // short. A byte within each window is progress, however slow; the total limit, maxTime,
    // is what ends a drip. Before the connection stands, the connect timeout rules. The
    // window is judged half a second late, so that a peer sending a byte every window on
    // the dot is never cut, and a silent one still ends within a second of it.
    const std::chrono::milliseconds stallWindow(std::max(o.sendTimeout, o.receiveTimeout) > 0
                                                    ? std::max(o.sendTimeout, o.receiveTimeout)
                                                    : defaultStallTimeoutMs);
    std::int64_t moved = -1;
    Clock::time_point lastMoved{};
    const Clock::time_point started = Clock::now();
    const auto carryOn = [&] {
        const Clock::time_point now = Clock::now();
        if (limit.count() > 0 && spent + (now - started) >= limit) {
            transfer.outOfTime = true;
            return false;
        }
        if (transfer.connectedAt) {
            const std::int64_t movedNow = movedBytes(curl);
            if (movedNow != moved) {
                moved = movedNow;
                lastMoved = now;
            }
            if (now - std::max(lastMoved, *transfer.connectedAt) >= stallWindow + stallGrace) {
                transfer.stalled = true;
                return false;
            }
        }
        if (!progress) return true;
        curl_off_t received = 0;
        curl_off_t total = -1;
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (progress(received, std::max<curl_off_t>(total, 0))) return true;
        transfer.aborted = true;
        return false;
    };
    const CURLcode result = curl_->perform(progressIntervalMs, carryOn);
    spent += Clock::now() - started;  // the resolver's wait for the user does not count
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    const auto kind = sendFailureKind(head_.status, result, transfer, o);
    if (kind && resolveSendFailure) {
        switch (resolveSendFailure({*kind, url_}, options_)) {
            case SendResolution::Retry:
                return std::nullopt;
            case SendResolution::Cancel:
                curl_->close();
                throw SilentAbort();
            case SendResolution::Proceed:
                break;  // on to the error of the failure
        }
    }
    try {
        if (transfer.outOfTime) raiseOutOfTime();
        if (transfer.stalled) {
            throw HttpTransportError("Operation too slow: nothing was sent or received for " +
                                     secondsText(stallWindow.count()) + " - URL:" +
                                     displayedUrl(url_) + " - SOAPAction:" + actionAsSent());
        }
        if (transfer.aborted) throw SilentAbort();
        if (isErrorPage(head_)) raiseErrorPage(transfer.errorPage);
        if (transfer.tooLarge) {
            throw HttpTransportError(
                "Response larger than maxResponseSize (" + std::to_string(o.maxResponseSize) +
                " bytes) - URL:" + displayedUrl(url_) + " - SOAPAction:" + actionAsSent());
        }
        if (transfer.failure) std::rethrow_exception(transfer.failure);
        if (result != CURLE_OK) raiseClientError(result, errorBuffer);
        if (verb == Verb::Post && isRefusedContentType(head_.contentType)) {
            throw HttpTransportError("Received content of invalid Content-Type setting: " +
                                     head_.contentType + " - SOAP expects \"text/xml\"");
        }
    } catch (HttpTransportError& error) {
        // The next exchange must not find a connection in an unknown state.
        curl_->close();
        if (kind) error.setUnresolved(*kind);
        throw;
    } catch (...) {
        curl_->close();
        throw;
    }
    return transfer.body.take();
}

void HttpTransport::raiseErrorPage(std::string_view body) const {
    const std::string& type = head_.contentType;
    // A page of XML (or none at all) says nothing a line could show.
    if (type.empty() ? body.empty() : isXmlContentType(type)) {
        throw HttpTransportError(
            head_.reason + " (" + std::to_string(head_.status) + ") - '" + displayedUrl(url_) + "'",
            head_.status);
    }
    std::string message = "HTTP " + std::to_string(head_.status);
    if (!head_.reason.empty()) message += " " + firstTextLine({}, head_.reason, 80);
    message += " from " + displayedUrl(url_) + ", ";
    const std::string line = firstTextLine(type, body);
    const std::string shownType = type.empty() ? "untyped" : firstTextLine({}, type, 80);
    const bool vowel =
        std::string_view("aeiouAEIOU").find(shownType.front()) != std::string_view::npos;
    if (body.empty()) {
        message += "an empty " + shownType + " body";
    } else {
        message += (vowel ? "an " : "a ") + shownType + " body";
        message += line.empty() ? " without text" : ": " + line;
    }
    // The page may repeat the URL or its password; a password that short would mask
    // ordinary words.
    message = withUrlMasked(std::move(message), url_);
    if (const std::string_view password = urlPassword(url_); password.size() >= 4) {
        for (std::size_t at = message.find(password); at != std::string::npos;
             at = message.find(password, at + 3)) {
            message.replace(at, password.size(), "***");
        }
    }
    throw HttpTransportError(message, head_.status);
}

void HttpTransport::raiseOutOfTime() const {
    HttpTransportError error("Call took longer than maxTime (" + secondsText(options_.maxTime) +
                             ") - URL:" + displayedUrl(url_) + " - SOAPAction:" + actionAsSent());
    error.setOutOfTime();
    throw error;
}

void HttpTransport::raiseClientError(int code, const char* errorBuffer) const {
    std::string description =
        errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(code));
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) {
        description.pop_back();
    }
    // libcurl may quote the URL or the proxy's, password and all.
    description = withUrlMasked(withUrlMasked(std::move(description), url_), options_.proxyServer);
    throw HttpTransportError(description + " - URL:" + displayedUrl(url_) +
                             " - SOAPAction:" + actionAsSent());
}

}  // namespace soap
