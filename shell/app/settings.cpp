/*
 * Holds the settings table and the functions that work from it. Each row carries a pointer to the
 * member it fills, and that pointer's type selects both the setting's group and the conversion
 * between text and value. A text has to pass problemWith() before setIn(), because setIn() cannot
 * report one it fails to parse; textIn() goes the other way. Lookups scan the table from the top
 * and hand out pointers into it, so its order shows in listings and in which problem is reported
 * first.
 */
#include "shell/app/settings.h"

#include "dataquery/registrations.h"
#include "soap/http_transport.h"
#include "soap/url_password.h"
#include "soap/writable_text.h"

namespace shell {

namespace {
using enum SettingKind;

// A row is the description, the dialog's caption and the member. Only secrets fill the
// description's last field, the kind. The member must suit the kind: a number needs a std::int64_t
// member and a flag a bool, because setIn() converts by the member's type while problemWith()
// checks by the kind. Rows live as long as the program, so pointers to them stay valid.
const Setting settingTable[] = {
    {{"EndpointURL", "DATAQUERY_ENDPOINT", "--endpoint", "URL", "the service endpoint", url},
     "&Endpoint URL:",
     &ServiceTestSettings::endpointUrl},
    {{"SecurityUserName", "DATAQUERY_USER", "--user", "NAME",
      "the user name of the security header", text},
     "&User name:",
     &ServiceTestSettings::userName},
    {{"SecurityPassword", "DATAQUERY_PASSWORD", "--password-file", "FILE",
      "the password is the first line of FILE", secret, "password"},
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
      "a Nonce and Created in the token with the text password;\nthe variable and the file say "
      "true or false (default false)",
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
      "its password is the first line of FILE", secret, "http-password"},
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
      "its password is the first line of FILE", secret, "proxy-password"},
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
      "the key's password is the first line of FILE", secret, "client-key-password"},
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

}  // namespace

// The choices are views into the description's own text, not copies, so they last as long as the
// text it points to.
std::vector<std::string_view> choicesOf(const SettingDescription& description) {
    if (description.kind == SettingKind::flag) return {"true", "false"};
    if (description.kind != SettingKind::choice) return {};
    std::vector<std::string_view> choices;
    const std::string_view listed = description.placeholder;
    // For "text|digest" the first '|' is at 4, which gives "text" and moves start to 5. No other
    // is found, so min() turns npos into the size, 11; that gives "digest", and start becomes 12,
    // which ends the loop. With <= in the condition, a list ending in '|' yields a last, empty
    // choice.
    for (std::size_t start = 0; start <= listed.size();) {
        const std::size_t end = std::min(listed.find('|', start), listed.size());
        choices.push_back(listed.substr(start, end - start));
        start = end + 1;
    }
    return choices;
}

bool Setting::isEndpoint() const {
    // get_if gives null when the row holds another type of member pointer, so the comparison runs
    // only for texts of the service test. Comparing the member rather than the name keeps this
    // right if the setting is renamed.
    const auto* member = std::get_if<std::string ServiceTestSettings::*>(&field);
    return member != nullptr && *member == &ServiceTestSettings::endpointUrl;
}

// The visitor is instantiated once for each pointer type, and if constexpr drops the branches that
// would not compile for it. The last branch serves the whole numbers of ConnectionSettings; a type
// added to the variant lands there too unless it gets a branch of its own. A flag is written as
// "true" or "false", the same words choicesOf() lists.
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

// The branches mirror those of textIn() and have to change together with them. A text that does
// not parse becomes 0 or false without any error. For MaxTime, MaxResponseSize and MaxCells a 0
// means no limit, so an unchecked typing error would lift the limit instead of being refused.
void Setting::setIn(ProgramSettings& settings, const std::string& text) const {
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), std::string ServiceTestSettings::*>) {
                settings.service.*member = text;
            } else if constexpr (std::is_same_v<decltype(member),
                                                std::string ConnectionSettings::*>) {
                settings.connection.*member = text;
            } else if constexpr (std::is_same_v<decltype(member),
                                                std::int64_t ServiceTestSettings::*>) {
                settings.service.*member = parseCount(text).value_or(0);
            } else if constexpr (std::is_same_v<decltype(member), bool ServiceTestSettings::*>) {
                settings.service.*member = parseFlag(text).value_or(false);
            } else {
                settings.connection.*member = parseCount(text).value_or(0);
            }
        },
        field);
}

// The answer is the rest of a sentence that starts with the setting's name, so it has no capital
// and no full stop. Numbers, flags and choices are settled by their kind and return early; texts,
// secrets, files and URLs go on to the character checks below.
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
        // The comparison is exact, so "Digest" is refused where "digest" is listed.
        for (const std::string_view choice : choicesOf(description)) {
            if (choice == value) return std::nullopt;
        }
        return "is not one of " + std::string(description.placeholder);
    }
    // The service test's texts travel in every request's XML; the others go into HTTP
    // headers and libcurl options.
    if (group() == SettingGroup::service) return soap::unwritableTextProblem(value);
    if (soap::hasControlCharacter(value)) return "holds a control character";
    return std::nullopt;
}

// A value that is present but empty is returned as an empty text, which differs from none: it
// counts as supplied, so the next source is not asked. The map's std::less<> lets a string_view be
// looked up without building a string.
std::optional<std::string> SettingsValues::find(std::string_view name) const {
    const auto found = byName.find(name);
    if (found == byName.end()) return std::nullopt;
    return found->second;
}

ServiceTestSettings defaultSettings() {
    // These fill the members by position: endpoint, user name, an empty password, browser name.
    // Reordering the struct would put them in the wrong fields without a compile error, as all
    // four are strings. The members after them keep the initializers of the struct, so the
    // password type is "text", there is no Nonce and the timestamp is 0.
    return {dataquery::contractSettings().defaultEndpointUrl(), "admin", {}, "KTRVItemBrowser"};
}

std::span<const Setting> settingsTable() {
    return settingTable;
}

// The name must match exactly, including its case. Callers have to handle null: writeProfile()
// uses it to skip names the table does not know.
const Setting* findSetting(std::string_view name) {
    for (const Setting& setting : settingTable) {
        if (setting.description.name == name) return &setting;
    }
    return nullptr;
}

const Setting* findSecret(std::string_view kind) {
    for (const Setting& setting : settingTable) {
        // Other settings have an empty kind, so without the test for a secret an empty argument
        // would match the first row, the endpoint.
        if (setting.description.secret() && setting.description.secretKind == kind) {
            return &setting;
        }
    }
    return nullptr;
}

// The kinds come in table order: "password, http-password, proxy-password, client-key-password".
std::string secretKindNames() {
    std::string names;
    for (const Setting& setting : settingTable) {
        if (!setting.description.secret()) continue;
        if (!names.empty()) names += ", ";
        names += setting.description.secretKind;
    }
    return names;
}

// A password inside a URL is a secret too: the URL is stored without it. A file setting may
// name a URL as well (the service description); a path has no user information to drop.
std::string storedText(const Setting& setting, const std::string& value) {
    // Secrets are not filtered here: the value of one comes back unchanged. Code that writes the
    // file has to leave secrets out before it calls this, as writeGeneral() and writeProfile() do.
    const SettingKind kind = setting.description.kind;
    const bool mayBeUrl = kind == SettingKind::url || kind == SettingKind::file;
    return mayBeUrl ? soap::urlWithoutPassword(value) : value;
}

std::optional<std::string> serviceTestSettingsProblem(const ServiceTestSettings& settings) {
    // textIn() reads from whole program settings, so the service part is wrapped in them. The
    // connection part only holds defaults, and the loop skips its rows.
    const ProgramSettings all{settings, {}};
    for (const Setting& setting : settingTable) {
        // The endpoint is the transport's to refuse, with its invalid-URL error.
        if (setting.group() != SettingGroup::service || setting.isEndpoint()) continue;
        if (const auto problem = setting.problemWith(setting.textIn(all))) {
            // With a password type of "plain" this reads: The setting PasswordType is not one of
            // text|digest. The first problem in table order ends the check.
            return "The setting " + std::string(setting.description.name) + " " + *problem;
        }
    }
    return std::nullopt;
}

}  // namespace shell
