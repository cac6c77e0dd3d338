#include "shell/app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <charconv>

#include "dataquery/registrations.h"
#include "soap/http_transport.h"
#include "soap/url_password.h"
#include "soap/writable_text.h"

namespace shell {

namespace {
using enum SettingKind;

const Setting settingTable[] = {
    {{"EndpointURL", "DATAQUERY_ENDPOINT", "--endpoint", "URL", "the service endpoint", url},
     "&Endpoint URL:",
     &ServiceTestSettings::endpointUrl},
    {{"SecurityUserName", "DATAQUERY_USER", "--user", "NAME",
      "the user name of the security header", text},
     "&User name:",
     &ServiceTestSettings::userName},
    {{"SecurityPassword", "DATAQUERY_PASSWORD", "--password-file", "FILE",
      "the password is the first line of FILE", secret},
     "&Password:",
     &ServiceTestSettings::password},
    {{"BrowserName", "DATAQUERY_BROWSER", "--browser", "NAME",
      "the query the first operation pages", text},
     "&Browser name:",
     &ServiceTestSettings::browserName},
    {{"PasswordType", "DATAQUERY_PASSWORD_TYPE", "--password-type", "text|digest",
      "how the security header carries the password: as text\n(default) or as PasswordDigest "
      "with a Nonce and Created",
      choice},
     "Password t&ype:",
     &ServiceTestSettings::passwordType},
    {{"Nonce", "DATAQUERY_NONCE", "--nonce", "",
      "a Nonce and Created in the token with the text password\n(true or false; default false)",
      flag},
     "&Nonce and Created:",
     &ServiceTestSettings::nonce},
    {{"Timestamp", "DATAQUERY_TIMESTAMP", "--timestamp", "S",
      "a wsu:Timestamp in the security header that expires S\nseconds after it was made; "
      "0: none (default)",
      number},
     "&Timestamp (s):",
     &ServiceTestSettings::timestampSeconds},
    {{"ServiceDescription", "DATAQUERY_WSDL", "--wsdl", "URL",
      "the service description (a URL or a file); the endpoint\nand SOAPAction come from it", file},
     "Service description:",
     &ConnectionSettings::serviceDescription},
    {{"HttpUser", "DATAQUERY_HTTP_USER", "--http-user", "NAME",
      "the user name the server's HTTP authentication asks for", text},
     "HTTP user:",
     &ConnectionSettings::httpUser},
    {{"HttpPassword", "DATAQUERY_HTTP_PASSWORD", "--http-password-file", "FILE",
      "its password is the first line of FILE", secret},
     "HTTP password:",
     &ConnectionSettings::httpPassword},
    {{"Proxy", "DATAQUERY_PROXY", "--proxy", "URL",
      "the HTTP proxy; empty: the system's (http_proxy and the like)", url},
     "Proxy:",
     &ConnectionSettings::proxy},
    {{"NoProxy", "DATAQUERY_NO_PROXY", "--no-proxy", "HOSTS",
      "hosts reached without the proxy, separated by commas", text},
     "No proxy for:",
     &ConnectionSettings::noProxy},
    {{"ProxyUser", "DATAQUERY_PROXY_USER", "--proxy-user", "NAME",
      "the user name the proxy asks for", text},
     "Proxy user:",
     &ConnectionSettings::proxyUser},
    {{"ProxyPassword", "DATAQUERY_PROXY_PASSWORD", "--proxy-password-file", "FILE",
      "its password is the first line of FILE", secret},
     "Proxy password:",
     &ConnectionSettings::proxyPassword},
    {{"CaFile", "DATAQUERY_CA_FILE", "--ca-file", "FILE",
      "certificate authorities to trust besides the system's (PEM)", file},
     "Trusted CA file:",
     &ConnectionSettings::caFile},
    {{"ClientCertificate", "DATAQUERY_CLIENT_CERT", "--client-cert", "FILE",
      "the client certificate sent when the server asks for one\n(PEM, or PKCS#12 as .p12/.pfx)",
      file},
     "Client certificate:",
     &ConnectionSettings::clientCertificate},
    {{"ClientKey", "DATAQUERY_CLIENT_KEY", "--client-key", "FILE",
      "its private key (PEM); empty: in the certificate's file", file},
     "Client key:",
     &ConnectionSettings::clientKey},
    {{"ClientKeyPassword", "DATAQUERY_CLIENT_KEY_PASSWORD", "--client-key-password-file", "FILE",
      "the key's password is the first line of FILE", secret},
     "Client key password:",
     &ConnectionSettings::clientKeyPassword},
    {{"ConnectTimeout", "DATAQUERY_CONNECT_TIMEOUT", "--connect-timeout", "S",
      "seconds to wait for a connection; 0: the default, 60", number},
     "Connect timeout (s):",
     &ConnectionSettings::connectTimeout},
    {{"Timeout", "DATAQUERY_TIMEOUT", "--timeout", "S",
      "seconds an answer may stall before the call fails;\n0: the default, 30", number},
     "Timeout (s):",
     &ConnectionSettings::timeout},
    {{"MaxTime", "DATAQUERY_MAX_TIME", "--max-time", "S",
      "seconds one call may take in all, however the peer\nsends; 0: no limit; default 600 "
      "(512 MiB\nat about 7 Mbit/s)",
      number},
     "Longest call (s):",
     &ConnectionSettings::maxTime},
    {{"MaxResponseSize", "DATAQUERY_MAX_RESPONSE_SIZE", "--max-response-size", "BYTES",
      "the largest response accepted, in bytes;\ndefault 536870912 (512 MiB), 0: no limit", number},
     "Largest response (bytes):",
     &ConnectionSettings::maxResponseSize},
    {{"MaxCells", "DATAQUERY_MAX_CELLS", "--max-cells", "N",
      "the most cells (rows x columns) a result may expand to\nbefore it is shown; "
      "default 10000000, 0: no limit",
      number},
     "Most cells shown:",
     &ConnectionSettings::maxCells},
};

QString keyOf(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The text of the first source that gives the setting; the file never gives a secret.
const std::string* chosenText(const Setting& setting, const SettingsValues& commandLine,
                              const SettingsValues& environment, const SettingsValues& file) {
    for (const SettingsValues* source : {&commandLine, &environment, &file}) {
        if (source == &file && setting.description.secret()) break;
        const auto found = source->byName.find(setting.description.name);
        if (found != source->byName.end()) return &found->second;
    }
    return nullptr;
}

// Takes a text that problemWith() accepted (or any text, for a text setting).
void assign(const Setting& setting, ProgramSettings& settings, const std::string& text) {
    std::visit(
        [&](auto field) {
            if constexpr (std::is_same_v<decltype(field), std::string ServiceTestSettings::*>) {
                settings.service.*field = text;
            } else if constexpr (std::is_same_v<decltype(field),
                                                std::string ConnectionSettings::*>) {
                settings.connection.*field = text;
            } else if constexpr (std::is_same_v<decltype(field),
                                                std::int64_t ServiceTestSettings::*>) {
                settings.service.*field = parseCount(text).value_or(0);
            } else if constexpr (std::is_same_v<decltype(field), bool ServiceTestSettings::*>) {
                settings.service.*field = parseFlag(text).value_or(false);
            } else {
                settings.connection.*field = parseCount(text).value_or(0);
            }
        },
        setting.field);
}

bool isEndpoint(const Setting& setting) {
    const auto* field = std::get_if<std::string ServiceTestSettings::*>(&setting.field);
    return field != nullptr && *field == &ServiceTestSettings::endpointUrl;
}
}  // namespace

std::string Setting::textIn(const ProgramSettings& settings) const {
    return std::visit(
        [&](auto member) -> std::string {
            if constexpr (std::is_same_v<decltype(member), std::string ServiceTestSettings::*>) {
                return settings.service.*member;
            } else if constexpr (std::is_same_v<decltype(member),
                                                std::string ConnectionSettings::*>) {
                return settings.connection.*member;
            } else if constexpr (std::is_same_v<decltype(member),
                                                std::int64_t ServiceTestSettings::*>) {
                return std::to_string(settings.service.*member);
            } else if constexpr (std::is_same_v<decltype(member), bool ServiceTestSettings::*>) {
                return settings.service.*member ? "true" : "false";
            } else {
                return std::to_string(settings.connection.*member);
            }
        },
        field);
}

std::optional<std::string> Setting::problemWith(std::string_view value) const {
    if (description.kind == SettingKind::number) {
        if (parseCount(value)) return std::nullopt;
        return "is not a whole number of at least 0";
    }
    if (description.kind == SettingKind::flag) {
        if (parseFlag(value)) return std::nullopt;
        return "is neither true nor false";
    }
    if (description.kind == SettingKind::choice) {
        const std::string_view choices = description.placeholder;
        for (std::size_t start = 0; start <= choices.size();) {
            const std::size_t end = std::min(choices.find('|', start), choices.size());
            if (choices.substr(start, end - start) == value) return std::nullopt;
            start = end + 1;
        }
        return "is not one of " + std::string(choices);
    }
    // The service test's texts travel in every request's XML; the others go into HTTP
    // headers and libcurl options.
    if (group() == SettingGroup::service) return soap::unwritableTextProblem(value);
    if (soap::hasControlCharacter(value)) return "holds a control character";
    return std::nullopt;
}

std::optional<std::string> SettingsValues::find(std::string_view name) const {
    const auto found = byName.find(name);
    if (found == byName.end()) return std::nullopt;
    return found->second;
}

ServiceTestSettings defaultSettings() {
    return {dataquery::contractSettings().defaultEndpointUrl(), "admin", {}, "KTRVItemBrowser"};
}

std::span<const Setting> settingsTable() {
    return settingTable;
}

const Setting* findSetting(std::string_view name) {
    for (const Setting& setting : settingTable) {
        if (setting.description.name == name) return &setting;
    }
    return nullptr;
}

SettingsValues environmentSettings() {
    SettingsValues values;
    for (const Setting& setting : settingTable) {
        const QByteArray value = qgetenv(std::string(setting.description.environment).c_str());
        if (!value.isEmpty()) values.byName.emplace(setting.description.name, value.toStdString());
    }
    const QByteArray profile = qgetenv(std::string(profileVariable).c_str());
    if (!profile.isEmpty()) values.byName.emplace(profileChoice, profile.toStdString());
    return values;
}

QString defaultSettingsFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/dataquery-client/settings.ini");
}

SettingsValues readSettingsFile(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    const QSettings file(path, QSettings::IniFormat);
    SettingsValues values;
    for (const Setting& setting : settingTable) {
        const QString key = keyOf(setting.description.name);
        if (setting.description.secret() || !file.contains(key)) continue;
        values.byName.emplace(setting.description.name, file.value(key).toString().toStdString());
    }
    return values;
}

// A password inside a URL is a secret too: the URL is stored without it. A file setting may
// name a URL as well (the service description); a path has no user information to drop.
std::string storedText(const Setting& setting, const std::string& value) {
    const SettingKind kind = setting.description.kind;
    const bool mayBeUrl = kind == SettingKind::url || kind == SettingKind::file;
    return mayBeUrl ? soap::urlWithoutPassword(value) : value;
}

void writeSettingsFile(const QString& path, const ServiceTestSettings& settings,
                       const ConnectionSettings& connection) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    const ProgramSettings all{settings, connection};
    for (const Setting& setting : settingTable) {
        const QString key = keyOf(setting.description.name);
        if (setting.description.secret()) {
            file.remove(key);
        } else {
            file.setValue(key, QString::fromStdString(storedText(setting, setting.textIn(all))));
        }
    }
    file.sync();
}

ServiceTestSettings resolveSettings(const SettingsValues& commandLine,
                                    const SettingsValues& environment, const SettingsValues& file) {
    ProgramSettings settings{defaultSettings(), {}};
    for (const Setting& setting : settingTable) {
        if (setting.group() != SettingGroup::service) continue;
        if (const auto* text = chosenText(setting, commandLine, environment, file)) {
            assign(setting, settings, *text);
        }
    }
    return settings.service;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> parseFlag(std::string_view text) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return std::nullopt;
}

std::optional<std::string> serviceTestSettingsProblem(const ServiceTestSettings& settings) {
    const ProgramSettings all{settings, {}};
    for (const Setting& setting : settingTable) {
        // The endpoint is the transport's to refuse, with its invalid-URL error.
        if (setting.group() != SettingGroup::service || isEndpoint(setting)) continue;
        if (const auto problem = setting.problemWith(setting.textIn(all))) {
            return "The setting " + std::string(setting.description.name) + " " + *problem;
        }
    }
    return std::nullopt;
}

ProgramSettings resolveProgramSettings(const SettingsValues& commandLine,
                                       const SettingsValues& environment,
                                       const SettingsValues& file) {
    ProgramSettings settings{defaultSettings(), {}};
    for (const Setting& setting : settingTable) {
        const std::string* text = chosenText(setting, commandLine, environment, file);
        if (text == nullptr) continue;  // the built-in value stays
        if (!isEndpoint(setting)) {
            if (const auto problem = setting.problemWith(*text)) {
                throw SettingsError("The setting " + std::string(setting.description.name) + " " +
                                    *problem);
            }
        }
        assign(setting, settings, *text);
    }
    return settings;
}

}  // namespace shell
