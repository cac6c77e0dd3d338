#include "shell/app/service_session.h"

#include "dataquery/proxy_factory.h"
#include "shell/app/error_text.h"
#include "shell/app/remembered_credentials.h"
#include "shell/app/result_size.h"
#include "soap/service_proxy.h"
#include "soap/url_password.h"
#include "wsse/token_profile.h"

namespace shell {

namespace {

// The security header's form the settings ask for.
wsse::TokenOptions tokenOptionsOf(const ServiceTestSettings& settings) {
    wsse::TokenOptions options;
    options.passwordType =
        settings.passwordType == "digest" ? wsse::PasswordType::digest : wsse::PasswordType::text;
    options.nonce = settings.nonce;
    options.timestampSeconds = settings.timestampSeconds;
    return options;
}

// Passwords the transport holds beyond the settings' (typed into a dialog) are secrets too.
void addTransportSecrets(Redactor& redactor, const soap::TransportOptions& options) {
    for (const std::string* secret :
         {&options.password, &options.proxyPassword, &options.clientKeyPassword}) {
        redactor.addSecret(*secret);
    }
}

}  // namespace

Redactor redactorOf(const ProgramSettings& settings) {
    Redactor redactor;
    for (const std::string* secret :
         {&settings.service.password, &settings.connection.httpPassword,
          &settings.connection.proxyPassword, &settings.connection.clientKeyPassword}) {
        redactor.addSecret(*secret);
    }
    for (const std::string* url :
         {&settings.service.endpointUrl, &settings.connection.serviceDescription,
          &settings.connection.proxy}) {
        redactor.addUrlPassword(*url);
    }
    return redactor;
}

ServiceSession::ServiceSession(ProgramSettings settings, SessionOptions options)
    : settings_(std::move(settings)),
      options_(std::move(options)),
      redactor_(redactorOf(settings_)),
      proxy_(std::make_shared<soap::HttpServiceProxy>()) {
    // Read on the calling thread during each call.
    proxy_->transport().progress = [this](std::int64_t received, std::int64_t total) {
        if (options_.progress) options_.progress(received, total);
        return !cancelled();
    };
}

ServiceSession::~ServiceSession() = default;

void ServiceSession::reset(ProgramSettings settings, SendFailureResolver resolver) {
    settings_ = std::move(settings);
    resolver_ = std::move(resolver);
    redactor_ = redactorOf(settings_);
    service_.reset();
}

void ServiceSession::reloadDescription() {
    proxy_->reloadWsdl();
}

void ServiceSession::connect() {
    if (service_) return;
    soap::HttpTransport& transport = proxy_->transport();
    transport.options() = transportOptionsFor(settings_.connection);
    rememberedCredentials().applyTo(transport.options());
    addTransportSecrets(redactor_, transport.options());
    transport.resolveSendFailure = nullptr;
    if (resolver_) {
        // What the user supplies is remembered for the calls that follow.
        transport.resolveSendFailure = [this](const soap::SendFailure& failure,
                                              soap::TransportOptions& options) {
            // Typed in already, for the description's fetch or another window: no need
            // to ask again.
            if (rememberedCredentials().fill(failure.kind, options)) {
                return soap::SendResolution::Retry;
            }
            const soap::SendResolution answer = resolver_(failure, options);
            if (answer == soap::SendResolution::Retry) {
                rememberedCredentials().remember(failure.kind, options);
                addTransportSecrets(redactor_, options);
            }
            return answer;
        };
    }
    const ConnectionSettings& connection = settings_.connection;
    const bool viaWsdl = !connection.serviceDescription.empty();
    service_ = dataquery::createDataQueryServiceProxy(
        viaWsdl, viaWsdl ? connection.serviceDescription : settings_.service.endpointUrl, proxy_);
}

std::shared_ptr<soap::Remotable> ServiceSession::call(const dataquery::Call& call,
                                                      const dataquery::DataQueryParams& params) {
    connect();
    if (trace_) trace_->finish();  // an earlier call's last message
    if (capture_) {
        // The exchange of an earlier call is done with: its messages are complete. The
        // masks may have grown since (credentials typed into a dialog).
        capture_->finish();
        capture_->setRedactor(redactor_);
    }
    // Nothing an earlier call left queued carries over; every request needs the header
    // queued again, signed anew.
    proxy_->soapHeaders().clearOutgoing();
    proxy_->soapHeaders().clearIncoming();
    const ServiceTestSettings& service = settings_.service;
    dataquery::soapHeadersOf(service_)->send(
        wsse::makeUsernameTokenHeader(service.userName, service.password, tokenOptionsOf(service)));
    std::shared_ptr<soap::Remotable> result = dataquery::callOperation(
        *service_, call.operation, dataquery::argumentValues(call, params));
    // Before anything walks it: a small response may stand for billions of cells.
    checkCellLimit(result.get(), settings_.connection.maxCells);
    return result;
}

std::string ServiceSession::errorText(const std::exception_ptr& error) const {
    return redactor_(errorBoxText(error).toStdString());
}

void ServiceSession::capture(CaptureKeeping keeping, ExchangeCapture::MessageDone done) {
    trace_.reset();
    capture_ = std::make_unique<ExchangeCapture>(redactor_, keeping, std::move(done));
    proxy_->transport().trace = [capture = capture_.get()](soap::TraceEvent event,
                                                           std::string_view data) {
        capture->onEvent(event, data);
    };
}

void ServiceSession::traceTo(std::FILE* stream) {
    capture_.reset();
    trace_ = std::make_unique<StreamingTrace>(stream, redactor_);
    proxy_->transport().trace = [trace = trace_.get()](soap::TraceEvent event,
                                                       std::string_view data) {
        trace->onEvent(event, data);
    };
}

CapturedExchange ServiceSession::finishCapture() {
    if (trace_) trace_->finish();
    return capture_ ? capture_->finish() : CapturedExchange{};
}

bool ServiceSession::cancelled() const {
    return cancelRequested_.load() || (options_.cancelled != nullptr && options_.cancelled->load());
}

std::string ServiceSession::shownEndpoint() const {
    return soap::displayedUrl(proxy_->transport().url());
}

}  // namespace shell
