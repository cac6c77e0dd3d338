/*
 * Maps the connection settings onto transport options and words advice for errors that a setting
 * could have prevented. The two hint functions work alike: each rethrows the stored exception to
 * learn its type, answers the cases it knows and returns nothing for the rest. connectionHint
 * handles transport errors, missingPasswordHint SOAP faults. The credential options they mention
 * are looked up in the settings' own descriptions, so the wording follows the option names in use
 * there.
 */
#include "shell/app/service_connection.h"

#include <algorithm>

#include "soap/errors.h"

namespace shell {

namespace {
// Seconds as the transport's milliseconds; a year is as long as any wait needs to be.
long milliseconds(std::int64_t seconds) {
    constexpr std::int64_t year = std::int64_t{365} * 24 * 3600;
    return static_cast<long>(std::min(seconds, year) * 1000);
}
}  // namespace

soap::TransportOptions transportOptionsFor(const ConnectionSettings& connection) {
    soap::TransportOptions options;
    options.userName = connection.httpUser;
    options.password = connection.httpPassword;
    options.proxyServer = connection.proxy;
    options.proxyBypass = connection.noProxy;
    options.proxyUserName = connection.proxyUser;
    options.proxyPassword = connection.proxyPassword;
    options.caFile = connection.caFile;
    options.clientCertificate = connection.clientCertificate;
    options.clientKey = connection.clientKey;
    options.clientKeyPassword = connection.clientKeyPassword;
    // Added to the flags the options start with, and only when a certificate is configured.
    if (!connection.clientCertificate.empty()) options.options |= soap::PickFirstClientCertificate;
    // The settings count in seconds and the transport in milliseconds, so 30 becomes 30000 and 0
    // stays 0.
    options.connectTimeout = milliseconds(connection.connectTimeout);
    options.receiveTimeout = milliseconds(connection.timeout);
    options.maxTime = milliseconds(connection.maxTime);
    options.maxResponseSize = connection.maxResponseSize;
    return options;
}

namespace {
// "--option PLACEHOLDER" of a setting, as the help writes it.
std::string optionOf(std::string_view name) {
    // The lookup's result is used unchecked, so the name must be one that findSetting knows.
    const SettingDescription& d = findSetting(name)->description;
    return std::string(d.option) + " " + std::string(d.placeholder);
}

std::string environmentOf(std::string_view name) {
    return std::string(findSetting(name)->description.environment);
}
}  // namespace

std::optional<std::string> connectionHint(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the type behind an exception_ptr is found; the pointer must hold an
        // exception, as rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const soap::HttpTransportError& e) {
        if (e.outOfTime()) {
            return "The call ran out of time: --max-time S (or DATAQUERY_MAX_TIME) sets how "
                   "long a call may take; 0: no limit.";
        }
        if (!e.unresolved()) return std::nullopt;
        // There is no default case: a failure kind not listed leaves the switch and ends at the
        // final return, without a hint.
        switch (*e.unresolved()) {
            case soap::SendFailure::ServerAuthentication:
                return "The server asks for HTTP authentication: " + optionOf("HttpUser") +
                       " and " + optionOf("HttpPassword") + " (or " +
                       environmentOf("HttpPassword") + ") supply it.";
            case soap::SendFailure::ProxyAuthentication:
                return "The proxy asks for authentication: " + optionOf("ProxyUser") + " and " +
                       optionOf("ProxyPassword") + " (or " + environmentOf("ProxyPassword") +
                       ") supply it.";
            case soap::SendFailure::ClientCertificate:
                return "The server asks for a client certificate: " +
                       optionOf("ClientCertificate") + " (and " + optionOf("ClientKey") + ", " +
                       optionOf("ClientKeyPassword") + ") supply it.";
        }
    } catch (...) {
    }
    // Exceptions of other types arrive here, swallowed by the catch-all, so asking for a hint does
    // not raise the call's error again.
    return std::nullopt;
}

namespace {
// Whether the fault's code is one WS-Security gives for a token it refused (its local name,
// whatever prefix the peer binds to the namespace).
bool refusesTheToken(const std::string& code) {
    // Without a colon, find gives npos, and npos + 1 wraps to 0, which keeps the whole code.
    // "wsse:FailedCheck" gives "FailedCheck".
    const std::string_view local = std::string_view(code).substr(code.find(':') + 1);
    for (const std::string_view refusal :
         {"FailedAuthentication", "InvalidSecurity", "InvalidSecurityToken",
          "SecurityTokenUnavailable", "UnsupportedSecurityToken", "FailedCheck"}) {
        if (local == refusal) return true;
    }
    return false;
}
}  // namespace

std::optional<std::string> missingPasswordHint(const std::exception_ptr& error,
                                               const ProgramSettings& settings) {
    // With a password set, a refusal has some other cause, and the hint's claim that none was sent
    // would be false.
    if (!settings.service.password.empty()) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const soap::SoapFault& fault) {
        if (!refusesTheToken(fault.faultCode)) return std::nullopt;
        // The quoted command is left open here: each return below closes the quote, the profile's
        // one after adding its --profile argument.
        const std::string ways = "give one with " + optionOf("SecurityPassword") + " or " +
                                 environmentOf("SecurityPassword") +
                                 ", or keep one with 'dataquery-client secret set password";
        if (settings.profile.empty()) {
            return "No password was given, so none was sent: " + ways + "'.";
        }
        return "No password was given, so none was sent; the profile " + settings.profile +
               " keeps none (a profile does not use the general settings' password): " + ways +
               " --profile " + settings.profile + "'.";
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace shell
