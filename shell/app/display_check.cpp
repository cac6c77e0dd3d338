#include "shell/app/display_check.h"

namespace shell {

namespace {

bool isSet(const char* variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

// The value of Qt's own option (-platform NAME, or -display NAME), as QApplication reads it.
std::optional<QString> qtOption(const QStringList& arguments, const QString& name) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name || arguments[i] == QLatin1Char('-') + name) {
            return arguments[i + 1];
        }
    }
    return std::nullopt;
}

// One platform plugin of a list such as "wayland;xcb" (options after ':' left aside).
bool platformCanStart(const QString& entry, bool displayOption) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QStringLiteral("xcb")) return displayOption || isSet("DISPLAY");
    if (name.startsWith(QStringLiteral("wayland"))) {
        return isSet("WAYLAND_DISPLAY") || isSet("WAYLAND_SOCKET");
    }
    return !name.isEmpty();  // offscreen, vnc, eglfs and the like need no display variable
}

}  // namespace

std::optional<QString> missingDisplayProblem(const QStringList& arguments) {
    const bool displayOption = qtOption(arguments, QStringLiteral("-display")).has_value();
    QString platforms = qtOption(arguments, QStringLiteral("-platform"))
                            .value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    bool any = false;
    if (platforms.trimmed().isEmpty()) {
        any = displayOption || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    } else {
        for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            any = any || platformCanStart(entry, displayOption);
        }
    }
    if (any) return std::nullopt;
    return QStringLiteral(
        "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "Without a window: --check tests the service, 'call OPERATION' calls one operation\n"
        "(see 'dataquery-client --help').");
}

}  // namespace shell
