/*
 * Carries the explorer's state between memory and the map of keys and values that makes up its
 * settings group. Reading starts from a default state and lays over it the stored entries that
 * pass their checks. The remember functions change the state in memory only, so a caller has to
 * pass it to the write afterwards for anything to reach the file. Texts that hold the password are
 * dropped while remembering; the write stores what it is given.
 */
#include "shell/explorer/explorer_state.h"

#include <optional>

#include "dataquery/result_status.h"
#include "shell/app/settings_file.h"
#include "shell/explorer/operation_call.h"
#include "soap/property_visitor.h"

namespace shell {

namespace {

const QString queryNamesKey = QStringLiteral("queryNames");
const QString suiteFileKey = QStringLiteral("suiteFile");
const QString rawIndentedKey = QStringLiteral("rawIndented");
const QString rawWrappedKey = QStringLiteral("rawWrapped");
constexpr int maxRememberedNames = 20;
namespace p = dataquery::parameters;

// Whether a name the service confirmed holds the password; a very short one would match
// too many names to tell.
bool holds(const std::string& text, const std::string& password) {
    // The size is in bytes: "abc" matches no name, "abcd" matches "xabcdx". The minimum also rules
    // out an empty password, which find() would report in every name.
    return password.size() >= 4 && text.find(password) != std::string::npos;
}

QString keyOf(const soap::ParameterInfo& parameter) {
    return QString::fromUtf8(parameter.name.data(), static_cast<qsizetype>(parameter.name.size()));
}

// The stored value as the kind the parameter holds; none when it does not read as one.
std::optional<dataquery::ArgumentValue> storedValue(const QVariant& stored,
                                                    const soap::ParameterInfo& parameter) {
    // Only the kind of the parameter's empty value matters here, as it picks the conversion. A
    // number has to parse as a whole: "12" gives 12, "12x" gives none.
    return std::visit(
        soap::Overloaded{
            [&](const std::string&) -> std::optional<dataquery::ArgumentValue> {
                return stored.toString().toStdString();
            },
            [&](std::int32_t) -> std::optional<dataquery::ArgumentValue> {
                bool ok = false;
                const int number = stored.toInt(&ok);
                if (!ok) return std::nullopt;
                return std::int32_t{number};
            },
            [&](bool) -> std::optional<dataquery::ArgumentValue> { return stored.toBool(); },
        },
        dataquery::emptyValueOf(parameter));
}

// The query name is not kept: the explorer opens on the browser the settings name.
bool remembered(const soap::ParameterInfo& parameter) {
    // Compares addresses, not names, so it holds only for the parameter object itself and not for
    // a copy.
    return &parameter != &p::queryName;
}

QVariant storable(const dataquery::ArgumentValue& value) {
    return std::visit(
        soap::Overloaded{
            [](const std::string& text) { return QVariant(QString::fromStdString(text)); },
            [](std::int32_t number) { return QVariant(number); },
            [](bool flag) { return QVariant(flag); },
        },
        value);
}

}  // namespace

ExplorerState readExplorerState(const QString& settingsFile) {
    ExplorerState state;
    const QVariantMap stored = SettingsFile(settingsFile).explorerValues();
    for (const soap::ParameterInfo* parameter : dataquery::parameters::all) {
        const QVariant value = stored.value(keyOf(*parameter));
        // A key that is not stored gives an invalid QVariant. Without this check a missing flag
        // would read as false and a missing text as empty, replacing the call's defaults.
        if (!remembered(*parameter) || !value.isValid()) continue;
        auto argument = storedValue(value, *parameter);
        // A comparison code the form has no symbol for is refused.
        if (argument && parameter == &p::searchComparison) {
            // With six symbols the codes 0 to 5 pass, while 6 and -1 are dropped and leave the
            // default.
            const std::int32_t code = std::get<std::int32_t>(*argument);
            if (code < 0 || code >= static_cast<std::int32_t>(comparisonSymbols().size())) {
                argument.reset();
            }
        }
        if (argument) state.lastCall.set(*parameter, std::move(*argument));
    }
    state.queryNames = stored.value(queryNamesKey).toStringList();
    state.suiteFile = stored.value(suiteFileKey).toString();
    // The default look is the fallback, since toBool() on a missing entry would give false.
    state.rawLook.indented = stored.value(rawIndentedKey, state.rawLook.indented).toBool();
    state.rawLook.wrapped = stored.value(rawWrappedKey, state.rawLook.wrapped).toBool();
    return state;
}

void rememberCall(ExplorerState& state, const dataquery::Call& call, const std::string& password) {
    state.lastCall = call;
    for (const soap::ParameterInfo* parameter : p::all) {
        // Numbers and flags give null here and stay as copied. An empty password is excluded
        // because it would be found in every text and clear them all.
        const auto* text = std::get_if<std::string>(&call.value(*parameter));
        // A password of any length typed into a field stays out of the file.
        if (text != nullptr && !password.empty() && text->find(password) != std::string::npos) {
            state.lastCall.set(*parameter, std::string());
        }
    }
}

bool rememberNames(ExplorerState& state, const CallRecord& record, const std::string& password) {
    if (record.outcome != CallRecord::Outcome::result) return false;
    std::vector<std::string> confirmed;
    if (dataquery::takes(record.call.operation, p::queryName)) {
        confirmed.push_back(record.call.text(p::queryName));
    }
    // A result that describes a query confirms two names: the browser asked for and the query name
    // in the answer.
    const auto status = dataquery::statusOf(record.result.get());
    if (const auto* info = status ? status->description : nullptr) {
        confirmed.push_back(record.call.text(p::browserName));
        confirmed.push_back(info->queryName);
    }
    // Each name moves to the front without leaving a duplicate, so the last one confirmed ends up
    // first: [A, B] with B and then C confirmed becomes [C, B, A].
    QStringList names = state.queryNames;
    for (const std::string& name : confirmed) {
        if (name.empty() || holds(name, password)) continue;
        names.removeAll(QString::fromStdString(name));
        names.prepend(QString::fromStdString(name));
    }
    while (names.size() > maxRememberedNames) names.removeLast();
    if (names == state.queryNames) return false;
    state.queryNames = names;
    return true;
}

void writeExplorerState(const QString& settingsFile, const ExplorerState& state) {
    QVariantMap values;
    for (const soap::ParameterInfo* parameter : dataquery::parameters::all) {
        // One that is not remembered is removed, as an earlier version wrote it.
        values.insert(keyOf(*parameter), remembered(*parameter)
                                             ? storable(state.lastCall.value(*parameter))
                                             : QVariant());
    }
    values.insert(queryNamesKey, state.queryNames);
    // An empty path becomes an invalid value, which removes the key just as for a parameter that
    // is not remembered.
    values.insert(suiteFileKey, state.suiteFile.isEmpty() ? QVariant() : QVariant(state.suiteFile));
    values.insert(rawIndentedKey, state.rawLook.indented);
    values.insert(rawWrappedKey, state.rawLook.wrapped);
    SettingsFile(settingsFile).updateExplorerValues(values);
}

}  // namespace shell
