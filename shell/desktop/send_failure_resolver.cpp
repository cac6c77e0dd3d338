#include "shell/desktop/send_failure_resolver.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "shell/desktop/credentials_dialog.h"

namespace shell {

namespace {

soap::SendResolution ask(QWidget* parent, const soap::SendFailure& failure,
                         soap::TransportOptions& options) {
    const QString url = QString::fromStdString(failure.url);
    switch (failure.kind) {
        case soap::SendFailure::ServerAuthentication:
        case soap::SendFailure::ProxyAuthentication: {
            const bool proxy = failure.kind == soap::SendFailure::ProxyAuthentication;
            std::string& user = proxy ? options.proxyUserName : options.userName;
            std::string& password = proxy ? options.proxyPassword : options.password;
            CredentialsDialog dialog(proxy, url, QString::fromStdString(user), parent);
            if (dialog.exec() != QDialog::Accepted) return soap::SendResolution::Cancel;
            user = dialog.user().toStdString();
            password = dialog.password().toStdString();
            return soap::SendResolution::Retry;
        }
        case soap::SendFailure::ClientCertificate: {
            CertificateDialog dialog(url, parent);
            if (dialog.exec() != QDialog::Accepted) return soap::SendResolution::Cancel;
            options.clientCertificate = dialog.certificateFile().toStdString();
            options.clientKey.clear();  // in the certificate's file
            options.clientKeyPassword = dialog.keyPassword().toStdString();
            return soap::SendResolution::Retry;
        }
    }
    return soap::SendResolution::Proceed;
}

}  // namespace

SendFailureResolver windowResolver(QWidget* parent) {
    return [window = QPointer<QWidget>(parent)](const soap::SendFailure& failure,
                                                soap::TransportOptions& options) {
        if (QThread::currentThread() == qApp->thread()) return ask(window, failure, options);
        auto answer = soap::SendResolution::Cancel;
        QMetaObject::invokeMethod(
            qApp, [&] { answer = ask(window, failure, options); }, Qt::BlockingQueuedConnection);
        return answer;
    };
}

}  // namespace shell
