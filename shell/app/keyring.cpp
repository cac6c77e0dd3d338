#include "shell/app/keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace shell {

namespace {

const QString serviceName = QStringLiteral("dataquery-client");

// The jobs answer through the event loop; the console modes run without an application
// object, so one is made for as long as the program runs.
void needEventLoop() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "dataquery-client";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Runs the job to its end; raises KeyringError for any failure but `tolerated`.
void run(QKeychain::Job& job, const std::string& key,
         QKeychain::Error tolerated = QKeychain::NoError) {
    needEventLoop();
    job.setAutoDelete(false);
    // Never the plain-text fallback a keychain library may offer: no keyring, no secret.
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::NoError || job.error() == tolerated) return;
    std::string reason = job.errorString().toStdString();
    if (job.error() == QKeychain::NoBackendAvailable || reason.empty()) {
        reason = "no Secret Service answers on the session bus" +
                 (reason.empty() ? std::string() : " (" + reason + ")");
    }
    throw KeyringError("The system keyring cannot be reached: " + reason);
}

class SystemKeyring final : public SecretStore {
public:
    std::optional<std::string> read(const std::string& key) override {
        QKeychain::ReadPasswordJob job(serviceName);
        run(job, key, QKeychain::EntryNotFound);
        if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
        return job.textData().toStdString();
    }

    void write(const std::string& key, const std::string& secret) override {
        QKeychain::WritePasswordJob job(serviceName);
        job.setTextData(QString::fromStdString(secret));
        run(job, key);
    }

    void forget(const std::string& key) override {
        QKeychain::DeletePasswordJob job(serviceName);
        run(job, key, QKeychain::EntryNotFound);
    }
};

}  // namespace

std::unique_ptr<SecretStore> systemKeyring() {
    return std::make_unique<SystemKeyring>();
}

}  // namespace shell
