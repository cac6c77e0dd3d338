// The settings of the service test and where they come from.
#pragma once

#include <optional>
#include <string>

#include <QString>

namespace shell {

struct ServiceTestSettings {
    std::string endpointUrl;
    std::string userName;
    // Held in memory only: never written, printed or shown.
    std::string password;
    std::string browserName;
};

// Values one source supplies; an absent field leaves the choice to the next source.
struct SettingsValues {
    std::optional<std::string> endpointUrl;
    std::optional<std::string> userName;
    std::optional<std::string> password;
    std::optional<std::string> browserName;
};

// The built-in values: the contract's default endpoint, "admin", no password, "KTRVItemBrowser".
ServiceTestSettings defaultSettings();

// DATAQUERY_ENDPOINT, DATAQUERY_USER, DATAQUERY_PASSWORD, DATAQUERY_BROWSER; empty ones count as
// unset.
SettingsValues environmentSettings();

// $XDG_CONFIG_HOME/dataquery-client/settings.ini, else ~/.config/dataquery-client/settings.ini.
QString defaultSettingsFilePath();

// The file's EndpointURL, SecurityUserName and BrowserName. A password found there is ignored.
SettingsValues readSettingsFile(const QString& path);

// Stores everything but the password, and drops any password the file held.
void writeSettingsFile(const QString& path, const ServiceTestSettings& settings);

// Command line over environment over settings file over the built-in values.
ServiceTestSettings resolveSettings(const SettingsValues& commandLine,
                                    const SettingsValues& environment, const SettingsValues& file);

}  // namespace shell
