// The dialogs a call opens when the server or a proxy asks for what the settings lack:
// a user name and password, or a client certificate. Passwords are masked.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace shell {

class CredentialsDialog : public QDialog {
    Q_OBJECT
public:
    // `proxy`: the proxy asks, not the server. `url` is where the call goes.
    CredentialsDialog(bool proxy, const QString& url, const QString& user,
                      QWidget* parent = nullptr);
    QString user() const;
    QString password() const;
    // "Remember in the system keyring", off by default; for the profile named, if any.
    void offerKeyring(const QString& profile);
    bool remember() const;

private:
    QLineEdit* userEdit_;
    QLineEdit* passwordEdit_;
    QCheckBox* remember_ = nullptr;
};

class CertificateDialog : public QDialog {
    Q_OBJECT
public:
    explicit CertificateDialog(const QString& url, QWidget* parent = nullptr);
    QString certificateFile() const;
    // Empty: the key is in the certificate's file.
    QString keyFile() const;
    QString keyPassword() const;
    void offerKeyring(const QString& profile);
    bool remember() const;

    // Refuses an empty file name.
    void accept() override;

private:
    QLineEdit* fileEdit_;
    QLineEdit* keyEdit_;
    QLineEdit* passwordEdit_;
    QCheckBox* remember_ = nullptr;
};

}  // namespace shell
