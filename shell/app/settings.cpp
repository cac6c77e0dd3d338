#include "shell/app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "dataquery/registrations.h"

namespace shell {

namespace {
const QString endpointKey = QStringLiteral("EndpointURL");
const QString userKey = QStringLiteral("SecurityUserName");
const QString passwordKey = QStringLiteral("SecurityPassword");
const QString browserKey = QStringLiteral("BrowserName");

std::optional<std::string> environmentValue(const char* name) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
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

SettingsValues environmentSettings() {
    return {environmentValue("DATAQUERY_ENDPOINT"), environmentValue("DATAQUERY_USER"),
            environmentValue("DATAQUERY_PASSWORD"), environmentValue("DATAQUERY_BROWSER")};
}

QString defaultSettingsFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/dataquery-client/settings.ini");
}

SettingsValues readSettingsFile(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    const QSettings file(path, QSettings::IniFormat);
    return {fileValue(file, endpointKey), fileValue(file, userKey), std::nullopt,
            fileValue(file, browserKey)};
}

void writeSettingsFile(const QString& path, const ServiceTestSettings& settings) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(endpointKey, QString::fromStdString(settings.endpointUrl));
    file.setValue(userKey, QString::fromStdString(settings.userName));
    file.setValue(browserKey, QString::fromStdString(settings.browserName));
    file.remove(passwordKey);
    file.sync();
}

ServiceTestSettings resolveSettings(const SettingsValues& commandLine,
                                    const SettingsValues& environment, const SettingsValues& file) {
    ServiceTestSettings settings = defaultSettings();
    pick(settings.endpointUrl,
         {&commandLine.endpointUrl, &environment.endpointUrl, &file.endpointUrl});
    pick(settings.userName, {&commandLine.userName, &environment.userName, &file.userName});
    // The file never supplies a password.
    pick(settings.password, {&commandLine.password, &environment.password});
    pick(settings.browserName,
         {&commandLine.browserName, &environment.browserName, &file.browserName});
    return settings;
}

}  // namespace shell
