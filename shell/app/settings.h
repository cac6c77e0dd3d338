// The program's settings and the one table that describes them: for every setting its name
// in the settings file, its environment variable and command-line option, its kind, the
// group and caption the Settings dialog shows it under, and for a secret the kind the
// keyring and `secret set` name it by. The help, the manual, the completion, the Settings
// dialog, the settings file (settings_file.h) and the one resolve of the settings from
// their sources (settings_sources.h) are all made from the table.
// Secrets (passwords) come from a file named by an option or a variable, from the Settings
// dialog, or from the system keyring (keyring_secrets.h); they are held in memory and never
// written to the settings file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app/value_text.h"

namespace shell {

// What the service test action needs.
struct ServiceTestSettings {
    std::string endpointUrl;
    std::string userName;
    // Held in memory only: never written, printed or shown.
    std::string password;
    std::string browserName;
    // The security header beyond the plain password (see wsse::TokenOptions): "text" or
    // "digest"; a Nonce and Created with a text password; seconds a wsu:Timestamp lasts,
    // 0: none.
    std::string passwordType = "text";
    bool nonce = false;
    std::int64_t timestampSeconds = 0;
};

// How calls reach the service and what the program accepts back.
struct ConnectionSettings {
    // Where the service description lies (a URL or a file); empty: the endpoint is used.
    std::string serviceDescription;
    // HTTP authentication of the server (Basic or Digest), apart from the security header.
    std::string httpUser;
    std::string httpPassword;  // a secret
    // Empty: the usual proxy environment variables apply.
    std::string proxy;
    std::string noProxy;  // hosts reached without the proxy
    std::string proxyUser;
    std::string proxyPassword;  // a secret
    // TLS: a file of certificate authorities to trust; a client certificate and its key.
    std::string caFile;
    std::string clientCertificate;
    std::string clientKey;
    std::string clientKeyPassword;  // a secret
    // Seconds; 0 keeps the defaults (60 s to connect, 30 s without progress).
    std::int64_t connectTimeout = 0;
    std::int64_t timeout = 0;
    // Seconds one call may take in all; 0: no limit. The default lets the largest response
    // accepted by default (512 MiB) arrive at about 7 Mbit/s, and still ends a peer that
    // never stops sending.
    std::int64_t maxTime = 600;
    // Largest response body accepted, in bytes; 0: no limit.
    std::int64_t maxResponseSize = std::int64_t{512} * 1024 * 1024;
    // Most cells (rows times columns, shared records counted each time) a result may
    // expand to before it is printed or shown; 0: no limit.
    std::int64_t maxCells = 10'000'000;
};

struct ProgramSettings {
    ServiceTestSettings service;
    ConnectionSettings connection;
    // The profile the settings were taken from (empty: none) and whether it is marked as
    // production.
    std::string profile{};
    bool production = false;
};

// What a setting holds. A secret's option names a file whose first line is the value, and
// it is never stored; a number is a whole number of at least 0; a file or a URL gets a field
// for it in the dialog (a file also a button that picks one); a choice is one of the values
// its placeholder lists ("text|digest"); a flag's option takes no value and turns it on,
// elsewhere it is true or false (also 1/0, yes/no).
enum class SettingKind { text, secret, number, file, url, choice, flag };

// Where a setting belongs: the service test's (sent in every request) or how calls reach
// the service. The Settings dialog has a tab for each.
enum class SettingGroup { service, connection };

// What every setting has, described once for every source: the command line, the
// environment, the settings file, the help and the manual.
struct SettingDescription {
    std::string_view name;         // the key in the settings file
    std::string_view environment;  // the environment variable
    std::string_view option;       // the command-line option
    std::string_view placeholder;  // of the option's value in the help
    std::string_view help;
    SettingKind kind = SettingKind::text;
    // A secret's kind as the keyring's entries and `secret set` name it ("http-password");
    // empty for every other setting.
    std::string_view secretKind{};

    bool secret() const { return kind == SettingKind::secret; }
};

// The values a choice or a flag takes, as the settings file writes them: a choice's those
// its placeholder lists, a flag's true and false; none for the other kinds. The check of a
// choice and the Settings dialog's list of it are both made from these.
std::vector<std::string_view> choicesOf(const SettingDescription& description);

// One row of the settings table: a setting and the field it fills.
struct Setting {
    SettingDescription description;
    std::string_view caption;  // in the Settings dialog, with its shortcut
    std::variant<std::string ServiceTestSettings::*, std::string ConnectionSettings::*,
                 std::int64_t ConnectionSettings::*, std::int64_t ServiceTestSettings::*,
                 bool ServiceTestSettings::*>
        field;

    SettingGroup group() const {
        return field.index() == 1 || field.index() == 2 ? SettingGroup::connection
                                                        : SettingGroup::service;
    }
    // The value in `settings` as the settings file and the dialog write it.
    std::string textIn(const ProgramSettings& settings) const;
    // Sets the value in `settings` from a text problemWith() accepted (any text, for a text
    // setting).
    void setIn(ProgramSettings& settings, const std::string& text) const;
    // The endpoint is checked by the transport, which refuses it with its invalid-URL
    // error, not by problemWith().
    bool isEndpoint() const;
    // What is wrong with `value` for this setting (a number that is none, a text no request
    // or header can carry), to follow the setting's name; none when the program can use it.
    std::optional<std::string> problemWith(std::string_view value) const;
};
// Every setting, those of the service test first, in the order the help lists them.
std::span<const Setting> settingsTable();
// The setting of that name; none for a name no setting has.
const Setting* findSetting(std::string_view name);
// The secret of that kind ("http-password"); none for a kind no secret has.
const Setting* findSecret(std::string_view kind);
// The secrets' kinds for a message: "password, http-password, ...".
std::string secretKindNames();

// The text the settings file keeps of a value: a URL without its password.
std::string storedText(const Setting& setting, const std::string& value);

// The choice of a profile, `--profile NAME` or DATAQUERY_PROFILE, travels with the values of
// the command line and the environment under this name; no setting has it.
inline constexpr std::string_view profileChoice = "Profile";
inline constexpr std::string_view profileOption = "--profile";
inline constexpr std::string_view profileVariable = "DATAQUERY_PROFILE";

// Values one source supplies, by the setting's name, as texts; an absent one leaves the
// choice to the next source.
struct SettingsValues {
    std::map<std::string, std::string, std::less<>> byName;

    std::optional<std::string> find(std::string_view name) const;
};

// A setting the program cannot use, from whichever source, or a stored secret the keyring
// cannot give; the message names the setting and never quotes a secret.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in values: the contract's default endpoint, "admin", no password, "KTRVItemBrowser".
ServiceTestSettings defaultSettings();

// What is wrong with the texts that travel in every request (the user name, the password,
// the browser name), naming the setting; none when they can be sent.
std::optional<std::string> serviceTestSettingsProblem(const ServiceTestSettings& settings);

}  // namespace shell
