/*
 * Builds the new suite text in memory and writes it only once the checks have passed, so a refused
 * case leaves the file untouched. The existing text is read first, then the case is worded,
 * searched for the password, merged and parsed on trial.
 */
#include "shell/explorer/case_saving.h"

#include <QFile>
#include <QFileInfo>

#include "shell/explorer/file_output.h"
#include "shell/suite/case_text.h"
#include "shell/suite/suite_file.h"

namespace shell {

std::optional<QString> appendCaseToSuite(const QString& path, const CallRecord& record,
                                         const std::string& password, QString* caseName) {
    std::string text;
    QFile existing(path);
    if (existing.exists()) {
        // The size is tested before the file is opened, so an oversized one is not loaded into
        // memory.
        if (existing.size() > static_cast<qint64>(suite::maxSuiteFileBytes) ||
            !existing.open(QIODevice::ReadOnly)) {
            return QObject::tr("%1 cannot be read").arg(path);
        }
        text = existing.readAll().toStdString();
    }
    suite::CallOutcome outcome;
    // A released record has lost its result, so its case is built without one.
    if (!record.released) outcome.result = record.result.get();
    if (record.outcome == CallRecord::Outcome::fault) outcome.fault = record.message.toStdString();
    const std::string name = suite::newCaseName(text, record.call);
    const std::string lines = suite::caseText(name, record.call, outcome);
    // The masks leave passwords shorter than this alone, as they would garble ordinary text.
    if (password.size() >= 4 && lines.find(password) != std::string::npos) {
        return QObject::tr("The case was not added: it would hold the password");
    }
    const std::string updated =
        suite::withCase(text, QFileInfo(path).completeBaseName().toStdString(), lines);
    try {
        // Only the exception matters here; the parsed suite is dropped.
        suite::parseSuite(updated, path.toStdString());
    } catch (const suite::SuiteError& error) {
        return QObject::tr("The case was not added; the suite would not read: %1")
            .arg(QString::fromStdString(error.what()));
    }
    if (caseName != nullptr) *caseName = QString::fromStdString(name);
    return writeWholeFile(path, [&](const TextSink& out) { out(updated); });
}

}  // namespace shell
