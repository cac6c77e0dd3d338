// dataquery-client run as a separate process, as a script or a user runs it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace shelltest {

struct ClientRun {
    int exitCode = -1;  // -1: it crashed or did not finish within a minute
    QString out;
    QString err;
};

// Runs the built client with these arguments in that environment.
inline ClientRun runClient(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(DQ_CLIENT_PATH), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        qWarning("dataquery-client did not finish");
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace shelltest
