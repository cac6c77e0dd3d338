#include "shell/explorer/explorer_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "soap/property_visitor.h"

namespace shell {

namespace {

const QString group = QStringLiteral("Explorer");
const QString queryNamesKey = QStringLiteral("queryNames");

QString keyOf(const CallField& field) {
    const std::string_view name = field.parameter->name;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

ExplorerState readExplorerState(const QString& settingsFile) {
    ExplorerState state;
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile)) return state;
    QSettings file(settingsFile, QSettings::IniFormat);
    file.beginGroup(group);
    for (const CallField& field : callFields()) {
        const QVariant value = file.value(keyOf(field));
        if (!value.isValid()) continue;
        std::visit(
            soap::Overloaded{
                [&](std::string OperationCall::*f) {
                    state.lastCall.*f = value.toString().toStdString();
                },
                [&](std::int32_t OperationCall::*f) {
                    bool ok = false;
                    const int number = value.toInt(&ok);
                    // A comparison code the form has no symbol for is refused.
                    if (f == &OperationCall::searchComparison &&
                        (number < 0 || number >= static_cast<int>(comparisonSymbols().size()))) {
                        ok = false;
                    }
                    if (ok) state.lastCall.*f = number;
                },
                [&](bool OperationCall::*f) { state.lastCall.*f = value.toBool(); },
            },
            field.field);
    }
    state.queryNames = file.value(queryNamesKey).toStringList();
    file.endGroup();
    return state;
}

void writeExplorerState(const QString& settingsFile, const ExplorerState& state) {
    if (settingsFile.isEmpty()) return;
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QSettings file(settingsFile, QSettings::IniFormat);
    file.beginGroup(group);
    for (const CallField& field : callFields()) {
        std::visit(
            soap::Overloaded{
                [&](std::string OperationCall::*f) {
                    file.setValue(keyOf(field), QString::fromStdString(state.lastCall.*f));
                },
                [&](std::int32_t OperationCall::*f) {
                    file.setValue(keyOf(field), state.lastCall.*f);
                },
                [&](bool OperationCall::*f) { file.setValue(keyOf(field), state.lastCall.*f); },
            },
            field.field);
    }
    file.setValue(queryNamesKey, state.queryNames);
    file.endGroup();
    file.sync();
}

}  // namespace shell
