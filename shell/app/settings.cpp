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
std::optional<std::string> environmentValue(const char* name) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
}

const ServiceSetting serviceSettingTable[] = {
    {{"EndpointURL", "DATAQUERY_ENDPOINT", "--endpoint", "URL", "the service endpoint"},
     &ServiceTestSettings::endpointUrl,
     &SettingsValues::endpointUrl},
    {{"SecurityUserName", "DATAQUERY_USER", "--user", "NAME",
      "the user name of the security header"},
     &ServiceTestSettings::userName,
     &SettingsValues::userName},
    {{"SecurityPassword", "DATAQUERY_PASSWORD", "--password-file", "FILE",
      "the password is the first line of FILE", true},
     &ServiceTestSettings::password,
     &SettingsValues::password},
    {{"BrowserName", "DATAQUERY_BROWSER", "--browser", "NAME",
      "the query the first operation pages"},
     &ServiceTestSettings::browserName,
     &SettingsValues::browserName},
};

const ConnectionSetting connectionSettingTable[] = {
    {{"ServiceDescription", "DATAQUERY_WSDL", "--wsdl", "URL",
      "the service description (a URL or a file); the endpoint\nand SOAPAction come from it"},
     "Service description:",
     &ConnectionSettings::serviceDescription},
    {{"HttpUser", "DATAQUERY_HTTP_USER", "--http-user", "NAME",
      "the user name the server's HTTP authentication asks for"},
     "HTTP user:",
     &ConnectionSettings::httpUser},
    {{"HttpPassword", "DATAQUERY_HTTP_PASSWORD", "--http-password-file", "FILE",
      "its password is the first line of FILE", true},
     "HTTP password:",
     &ConnectionSettings::httpPassword},
    {{"Proxy", "DATAQUERY_PROXY", "--proxy", "URL",
      "the HTTP proxy; empty: the system's (http_proxy and the like)"},
     "Proxy:",
     &ConnectionSettings::proxy},
    {{"NoProxy", "DATAQUERY_NO_PROXY", "--no-proxy", "HOSTS",
      "hosts reached without the proxy, separated by commas"},
     "No proxy for:",
     &ConnectionSettings::noProxy},
    {{"ProxyUser", "DATAQUERY_PROXY_USER", "--proxy-user", "NAME",
      "the user name the proxy asks for"},
     "Proxy user:",
     &ConnectionSettings::proxyUser},
    {{"ProxyPassword", "DATAQUERY_PROXY_PASSWORD", "--proxy-password-file", "FILE",
      "its password is the first line of FILE", true},
     "Proxy password:",
     &ConnectionSettings::proxyPassword},
    {{"CaFile", "DATAQUERY_CA_FILE", "--ca-file", "FILE",
      "certificate authorities to trust besides the system's (PEM)"},
     "Trusted CA file:",
     &ConnectionSettings::caFile},
    {{"ClientCertificate", "DATAQUERY_CLIENT_CERT", "--client-cert", "FILE",
      "the client certificate sent when the server asks for one\n(PEM, or PKCS#12 as .p12/.pfx)"},
     "Client certificate:",
     &ConnectionSettings::clientCertificate},
    {{"ClientKey", "DATAQUERY_CLIENT_KEY", "--client-key", "FILE",
      "its private key (PEM); empty: in the certificate's file"},
     "Client key:",
     &ConnectionSettings::clientKey},
    {{"ClientKeyPassword", "DATAQUERY_CLIENT_KEY_PASSWORD", "--client-key-password-file", "FILE",
      "the key's password is the first line of FILE", true},
     "Client key password:",
     &ConnectionSettings::clientKeyPassword},
    {{"ConnectTimeout", "DATAQUERY_CONNECT_TIMEOUT", "--connect-timeout", "S",
      "seconds to wait for a connection; 0: the default, 60"},
     "Connect timeout (s):",
     &ConnectionSettings::connectTimeout},
    {{"Timeout", "DATAQUERY_TIMEOUT", "--timeout", "S",
      "seconds an answer may stall before the call fails;\n0: the default, 30"},
     "Timeout (s):",
     &ConnectionSettings::timeout},
    {{"MaxTime", "DATAQUERY_MAX_TIME", "--max-time", "S",
      "seconds one call may take in all, however the peer\nsends; 0: no limit; default 600 "
      "(512 MiB\nat about 7 Mbit/s)"},
     "Longest call (s):",
     &ConnectionSettings::maxTime},
    {{"MaxResponseSize", "DATAQUERY_MAX_RESPONSE_SIZE", "--max-response-size", "BYTES",
      "the largest response accepted, in bytes;\ndefault 536870912 (512 MiB), 0: no limit"},
     "Largest response (bytes):",
     &ConnectionSettings::maxResponseSize},
    {{"MaxCells", "DATAQUERY_MAX_CELLS", "--max-cells", "N",
      "the most cells (rows x columns) a result may expand to\nbefore it is shown; "
      "default 10000000, 0: no limit"},
     "Most cells shown:",
     &ConnectionSettings::maxCells},
};

QString keyOf(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<std::string> fileValue(const QSettings& file, const QString& key) {
    if (!file.contains(key)) return std::nullopt;
    return file.value(key).toString().toStdString();
}

void pick(std::string& target, std::initializer_list<const std::optional<std::string>*> sources) {
    for (const auto* source : sources) {
        if (*source) {
            target = **source;
            return;
        }
    }
}
}  // namespace

ServiceTestSettings defaultSettings() {
    return {dataquery::contractSettings().defaultEndpointUrl(), "admin", {}, "KTRVItemBrowser"};
}

std::span<const ServiceSetting> serviceSettings() {
    return serviceSettingTable;
}

std::span<const ConnectionSetting> connectionSettings() {
    return connectionSettingTable;
}

std::vector<const SettingDescription*> settingDescriptions() {
    std::vector<const SettingDescription*> all;
    for (const ServiceSetting& setting : serviceSettingTable) all.push_back(&setting.description);
    for (const ConnectionSetting& setting : connectionSettingTable) {
        all.push_back(&setting.description);
    }
    return all;
}

SettingsValues environmentSettings() {
    SettingsValues values;
    for (const ServiceSetting& setting : serviceSettingTable) {
        values.*setting.value =
            environmentValue(std::string(setting.description.environment).c_str());
    }
    for (const ConnectionSetting& setting : connectionSettingTable) {
        if (auto value = environmentValue(std::string(setting.description.environment).c_str())) {
            values.connection.emplace(setting.description.name, std::move(*value));
        }
    }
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
    for (const ServiceSetting& setting : serviceSettingTable) {
        if (!setting.description.secret)
            values.*setting.value = fileValue(file, keyOf(setting.description.name));
    }
    for (const ConnectionSetting& setting : connectionSettingTable) {
        if (setting.description.secret) continue;  // a secret is never taken from the file
        if (auto value = fileValue(file, keyOf(setting.description.name))) {
            values.connection.emplace(setting.description.name, std::move(*value));
        }
    }
    return values;
}

namespace {
// A password inside a URL is a secret too: the URL is stored without it.
std::string storedText(const SettingDescription& setting, const std::string& value) {
    return setting.placeholder == "URL" ? soap::urlWithoutPassword(value) : value;
}
}  // namespace

void writeSettingsFile(const QString& path, const ServiceTestSettings& settings,
                       const ConnectionSettings& connection) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    for (const ServiceSetting& setting : serviceSettingTable) {
        if (setting.description.secret) {
            file.remove(keyOf(setting.description.name));
        } else {
            file.setValue(
                keyOf(setting.description.name),
                QString::fromStdString(storedText(setting.description, settings.*setting.field)));
        }
    }
    for (const ConnectionSetting& setting : connectionSettingTable) {
        const QString key = keyOf(setting.description.name);
        if (setting.description.secret) {
            file.remove(key);
            continue;
        }
        std::visit(
            [&](auto ConnectionSettings::*field) {
                if constexpr (std::is_same_v<std::decay_t<decltype(connection.*field)>,
                                             std::string>) {
                    file.setValue(key, QString::fromStdString(
                                           storedText(setting.description, connection.*field)));
                } else {
                    file.setValue(key, QString::number(connection.*field));
                }
            },
            setting.field);
    }
    file.sync();
}

ServiceTestSettings resolveSettings(const SettingsValues& commandLine,
                                    const SettingsValues& environment, const SettingsValues& file) {
    ServiceTestSettings settings = defaultSettings();
    const std::optional<std::string> unset;
    for (const ServiceSetting& setting : serviceSettingTable) {
        // The file never supplies a secret.
        const auto* fromFile = setting.description.secret ? &unset : &(file.*setting.value);
        pick(settings.*setting.field,
             {&(commandLine.*setting.value), &(environment.*setting.value), fromFile});
    }
    return settings;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> serviceTestSettingsProblem(const ServiceTestSettings& settings) {
    for (const ServiceSetting& setting : serviceSettingTable) {
        // The endpoint is the transport's to refuse, with its invalid-URL error.
        if (setting.field == &ServiceTestSettings::endpointUrl) continue;
        if (const auto problem = soap::unwritableTextProblem(settings.*setting.field)) {
            return "The setting " + std::string(setting.description.name) + " " + *problem;
        }
    }
    return std::nullopt;
}

ProgramSettings resolveProgramSettings(const SettingsValues& commandLine,
                                       const SettingsValues& environment,
                                       const SettingsValues& file) {
    ProgramSettings settings{resolveSettings(commandLine, environment, file), {}};
    if (const auto problem = serviceTestSettingsProblem(settings.service)) {
        throw SettingsError(*problem);
    }
    for (const ConnectionSetting& setting : connectionSettingTable) {
        const std::string* text = nullptr;
        for (const SettingsValues* source : {&commandLine, &environment, &file}) {
            const auto found = source->connection.find(setting.description.name);
            if (found != source->connection.end()) {
                text = &found->second;
                break;
            }
        }
        if (text == nullptr) continue;  // the built-in value stays
        std::visit(
            [&](auto ConnectionSettings::*field) {
                auto& target = settings.connection.*field;
                if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::string>) {
                    // Names, passwords and paths go into HTTP headers and libcurl options.
                    if (soap::hasControlCharacter(*text)) {
                        throw SettingsError("The setting " + std::string(setting.description.name) +
                                            " holds a control character");
                    }
                    target = *text;
                } else {
                    const auto number = parseCount(*text);
                    if (!number) {
                        throw SettingsError("The setting " + std::string(setting.description.name) +
                                            " is not a whole number of at least 0");
                    }
                    target = *number;
                }
            },
            setting.field);
    }
    return settings;
}

ProgramSettings resolveProgramSettings(const SettingsValues& commandLine) {
    return resolveProgramSettings(commandLine, environmentSettings(),
                                  readSettingsFile(defaultSettingsFilePath()));
}

}  // namespace shell
