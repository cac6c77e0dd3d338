/*
 * Answers a failed send by asking the user in a dialog, writing the answers into the transport
 * options and telling the caller to retry. On the GUI thread the dialog opens directly. From any
 * other thread the question travels as a queued call, with a shared Request carrying the options
 * over and the answer back. The asking thread waits in short steps so that it can still hear a
 * cancel. Whichever side sees the cancel first marks the Request abandoned, and the other side
 * then gives up too.
 */
#include "shell/desktop/send_failure_resolver.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "shell/app/keyring_secrets.h"
#include "shell/desktop/credentials_dialog.h"
#include "soap/url_password.h"

namespace shell {

namespace {

// Keeps a password the user asked to have remembered; a keyring that cannot be reached
// costs the remembering, not the call.
void remember(QWidget* parent, const KeyringTarget& target, std::string_view kindName,
              const std::string& secret) {
    try {
        const std::unique_ptr<SecretStore> keyring = systemKeyring();
        // The result of findSecret is dereferenced at once, so kindName must be a name it knows.
        KeyringSecrets(SettingsFile(target.settingsFile), *keyring)
            .keep(target.profile, *findSecret(kindName), secret);
    } catch (const KeyringError& error) {
        QMessageBox::warning(parent, QObject::tr("System keyring"),
                             QObject::tr("The password was not remembered. %1.")
                                 .arg(QString::fromUtf8(error.what())));
    }
}

// Must run on the GUI thread, since it opens modal dialogs. The options are written only after OK,
// so a Cancel leaves them as they were.
soap::SendResolution ask(QWidget* parent, const soap::SendFailure& failure,
                         soap::TransportOptions& options, const KeyringTarget& keyring) {
    const bool offer = !keyring.settingsFile.isEmpty();
    const QString profile = QString::fromStdString(keyring.profile);
    const QString url = QString::fromStdString(soap::displayedUrl(failure.url));
    switch (failure.kind) {
        case soap::SendFailure::ServerAuthentication:
        case soap::SendFailure::ProxyAuthentication: {
            const bool proxy = failure.kind == soap::SendFailure::ProxyAuthentication;
            // References pick the pair to work on, so the same code prefills and fills either the
            // proxy's or the server's fields.
            std::string& user = proxy ? options.proxyUserName : options.userName;
            std::string& password = proxy ? options.proxyPassword : options.password;
            CredentialsDialog dialog(proxy, url, QString::fromStdString(user), parent);
            if (offer) dialog.offerKeyring(profile);
            if (dialog.exec() != QDialog::Accepted) return soap::SendResolution::Cancel;
            user = dialog.user().toStdString();
            password = dialog.password().toStdString();
            if (dialog.remember()) {
                remember(parent, keyring, proxy ? "proxy-password" : "http-password", password);
            }
            return soap::SendResolution::Retry;
        }
        case soap::SendFailure::ClientCertificate: {
            CertificateDialog dialog(url, parent);
            if (offer) dialog.offerKeyring(profile);
            if (dialog.exec() != QDialog::Accepted) return soap::SendResolution::Cancel;
            options.clientCertificate = dialog.certificateFile().toStdString();
            options.clientKey = dialog.keyFile().toStdString();  // empty: in the certificate's
            options.clientKeyPassword = dialog.keyPassword().toStdString();
            // A key without a password leaves nothing to remember, even with the box checked.
            if (dialog.remember() && !options.clientKeyPassword.empty()) {
                remember(parent, keyring, "client-key-password", options.clientKeyPassword);
            }
            return soap::SendResolution::Retry;
        }
    }
    // Reached for a kind that has no case above: no dialog opens and the options stay unchanged.
    return soap::SendResolution::Proceed;
}

}  // namespace

SendFailureResolver windowResolver(QWidget* parent, std::function<bool()> cancelled,
                                   KeyringTarget keyring) {
    // QPointer turns null when the window is destroyed, so a dialog opened later would have no
    // parent rather than a dangling one.
    return [window = QPointer<QWidget>(parent), cancelled = std::move(cancelled),
            keyring = std::move(keyring)](const soap::SendFailure& failure,
                                          soap::TransportOptions& options) {
        // Waiting here would block the very event loop that has to deliver the queued question.
        // The cancel flag is not read on this path.
        if (QThread::currentThread() == qApp->thread()) {
            return ask(window, failure, options, keyring);
        }
        // An empty function counts as never cancelled. The reference points into the resolver
        // itself, so it may be used only while the worker is still inside this call.
        const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
        if (isCancelled()) return soap::SendResolution::Cancel;
        // Not a blocking call into the GUI thread: a window that closes waits for its worker,
        // which must not wait for that window in turn, and a cancel must still be heard.
        struct Request {
            std::mutex mutex;
            std::condition_variable answered;
            bool done = false;
            bool abandoned = false;  // the worker stopped waiting: no dialog any more
            soap::SendResolution answer = soap::SendResolution::Cancel;
            soap::TransportOptions options;
        };
        // Shared by both threads because the worker may leave while the dialog is still open; the
        // last one to let go frees it.
        auto request = std::make_shared<Request>();
        request->options = options;
        QMetaObject::invokeMethod(
            qApp,
            [request, window, failure, isCancelled, keyring] {
                soap::TransportOptions filled;
                {
                    // Under the lock the worker still waits, so its cancel flag still exists.
                    const std::lock_guard lock(request->mutex);
                    // abandoned is tested first: once the worker has left, isCancelled must no
                    // longer be called, and the short circuit prevents that.
                    if (request->abandoned || isCancelled()) {
                        request->abandoned = true;
                        return;
                    }
                    filled = request->options;
                }
                // The dialog works on its own copy with the lock released. Holding the mutex until
                // the user answers would keep the worker from checking for a cancel.
                const soap::SendResolution answer = ask(window, failure, filled, keyring);
                const std::lock_guard lock(request->mutex);
                // If the worker has given up meanwhile, these writes go into a Request that nobody
                // reads, and its own options stay untouched.
                request->answer = answer;
                request->options = std::move(filled);
                request->done = true;
                request->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(request->mutex);
        while (!request->done) {
            if (request->abandoned || isCancelled()) {
                request->abandoned = true;
                return soap::SendResolution::Cancel;
            }
            // The wait frees the mutex for the GUI thread. It is timed because a cancel does not
            // notify: a flag set 10 ms into a wait is noticed about 40 ms later, when the loop
            // tests it again.
            request->answered.wait_for(lock, std::chrono::milliseconds(50));
        }
        options = request->options;
        return request->answer;
    };
}

}  // namespace shell
