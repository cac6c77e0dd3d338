#include "shell/app/service_side.h"

#include "shell/app/error_text.h"
#include "shell/app/password_masks.h"
#include "shell/app/result_size.h"
#include "shell/app/service_connection.h"
#include "shell/app/settings_sources.h"
#include "shell/app/signed_call.h"
#include "soap/service_proxy.h"

namespace shell {

bool isEndpointSide(const std::string& side) {
    const auto startsWith = [&](std::string_view prefix) {
        if (side.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = side[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::string sideLabel(const std::string& side) {
    if (!isEndpointSide(side)) return side;
    const std::size_t scheme = side.find("://") + 3;
    const std::size_t slash = side.find('/', scheme);
    const std::size_t at = side.rfind('@', slash == std::string::npos ? side.size() : slash);
    if (at == std::string::npos || at < scheme) return side;
    return side.substr(0, scheme) + side.substr(at + 1);
}

ProgramSettings resolveSideSettings(const std::string& side, const SettingsValues& commandLine) {
    SettingsValues given = commandLine;
    const bool endpoint = isEndpointSide(side);
    if (endpoint) {
        given.byName.insert_or_assign("EndpointURL", side);
    } else {
        given.byName.insert_or_assign(std::string(profileChoice), side);
    }
    ProgramSettings settings = resolveProgramSettings(given);
    // A service description would name its own endpoint instead of the side's.
    if (endpoint) settings.connection.serviceDescription.clear();
    return settings;
}

ServiceSide::ServiceSide(std::string label, ProgramSettings settings,
                         const std::atomic<bool>* cancelled)
    : label_(std::move(label)), settings_(std::move(settings)), cancelled_(cancelled) {}

std::shared_ptr<soap::Remotable> ServiceSide::call(const dataquery::Call& call,
                                                   const dataquery::DataQueryParams& params) {
    if (!service_) {
        auto proxy = std::make_shared<soap::HttpServiceProxy>();
        if (cancelled_ != nullptr) {
            proxy->transport().progress = [flag = cancelled_](std::int64_t, std::int64_t) {
                return !flag->load();
            };
        }
        service_ = connectService(settings_.service, settings_.connection, std::move(proxy));
    }
    std::shared_ptr<soap::Remotable> result = callSigned(service_, settings_.service, call, params);
    // Before anything walks it: a small response may stand for billions of cells.
    checkCellLimit(result.get(), settings_.connection.maxCells);
    return result;
}

std::string ServiceSide::errorText(const std::exception_ptr& error) const {
    std::string text = errorBoxText(error).toStdString();
    for (const std::string* secret :
         {&settings_.service.password, &settings_.connection.httpPassword,
          &settings_.connection.proxyPassword, &settings_.connection.clientKeyPassword}) {
        text = scrubPassword(std::move(text), *secret);
    }
    return text;
}

}  // namespace shell
