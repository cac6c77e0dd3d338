/*
 * Builds two modal forms that collect what a failed call lacks and hand it back through plain
 * getters once the dialog is accepted. Both share the helpers for the explanation, the buttons and
 * the optional keyring box. The box exists only after offerKeyring, which therefore comes between
 * construction and exec; without it remember() answers false. Nothing is stored here: the caller
 * reads the fields and decides what to keep.
 */
#include "shell/desktop/credentials_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace shell {

namespace {
// The box above the dialog's buttons, so Tab reaches it after the password.
QCheckBox* rememberBox(QDialog* dialog, const QString& profile) {
    auto* box = new QCheckBox(profile.isEmpty() ? QObject::tr("&Remember in the system keyring")
                                                : QObject::tr("&Remember in the system keyring "
                                                              "for the profile %1")
                                                      .arg(profile),
                              dialog);
    box->setObjectName(QStringLiteral("rememberInKeyring"));
    box->setToolTip(
        QObject::tr("Kept by GNOME Keyring or KWallet, never in a file; "
                    "'dataquery-client secret forget' removes it"));
    auto* form = qobject_cast<QFormLayout*>(dialog->layout());
    // Relies on the buttons being the form's last row. The credentials form has four rows
    // (explanation, user, password, buttons), so the box goes in at index 3 and pushes the buttons
    // to 4.
    form->insertRow(form->rowCount() - 1, box);
    return box;
}

// The buttons have no parent yet; the form takes them over when the row is added. accept is
// virtual, so OK on a CertificateDialog runs its override with the check for a file name.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLabel* explanation(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// The edits are created without a parent and become the dialog's children when their rows are
// added. Focus starts at the first thing still to type: the user name when none is known,
// otherwise the password.
CredentialsDialog::CredentialsDialog(bool proxy, const QString& url, const QString& user,
                                     QWidget* parent)
    : QDialog(parent), userEdit_(new QLineEdit(user)), passwordEdit_(new QLineEdit) {
    setObjectName(QStringLiteral("credentialsDialog"));
    setWindowTitle(proxy ? tr("Proxy authentication") : tr("HTTP authentication"));
    auto* form = new QFormLayout(this);
    form->addRow(
        explanation(proxy ? tr("The proxy asks for a user name and password to reach %1.").arg(url)
                          : tr("The server at %1 asks for a user name and password.").arg(url)));
    userEdit_->setObjectName(QStringLiteral("credentialsUserEdit"));
    userEdit_->setMinimumWidth(300);
    passwordEdit_->setObjectName(QStringLiteral("credentialsPasswordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&User name:"), userEdit_);
    form->addRow(tr("&Password:"), passwordEdit_);
    form->addRow(okCancel(this));
    (user.isEmpty() ? userEdit_ : passwordEdit_)->setFocus();
}

QString CredentialsDialog::user() const {
    return userEdit_->text();
}

void CredentialsDialog::offerKeyring(const QString& profile) {
    remember_ = rememberBox(this, profile);
    // The box is created after the buttons and would come after them in the tab order without
    // this.
    setTabOrder(passwordEdit_, remember_);
}

bool CredentialsDialog::remember() const {
    return remember_ != nullptr && remember_->isChecked();
}

QString CredentialsDialog::password() const {
    return passwordEdit_->text();
}

// Only the certificate's file is required; the key file and the key password may stay empty, as
// their placeholders tell the user.
CertificateDialog::CertificateDialog(const QString& url, QWidget* parent)
    : QDialog(parent),
      fileEdit_(new QLineEdit),
      keyEdit_(new QLineEdit),
      passwordEdit_(new QLineEdit) {
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(tr("Client certificate"));
    auto* form = new QFormLayout(this);
    form->addRow(explanation(tr("The server at %1 asks for a client certificate.").arg(url)));
    // A file field and a button that picks the file.
    const auto fileRow = [this](QLineEdit* edit, const QString& name, const QString& caption,
                                const QString& filter) {
        edit->setObjectName(name);
        edit->setMinimumWidth(300);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives all spare width to the edit, so the button keeps its natural
        // size.
        rowLayout->addWidget(edit, 1);
        auto* browse = new QPushButton(tr("Browse..."));
        // Both buttons read "Browse...", so assistive tools need a name that tells them apart,
        // such as "Client certificate browse".
        browse->setAccessibleName(caption + tr(" browse"));
        rowLayout->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this, edit, caption, filter] {
            // The picker starts from the path already typed and returns an empty string when
            // dismissed, in which case the typed path stays.
            const QString file = QFileDialog::getOpenFileName(this, caption, edit->text(), filter);
            if (!file.isEmpty()) edit->setText(file);
        });
        return row;
    };
    form->addRow(tr("&Certificate:"),
                 fileRow(fileEdit_, QStringLiteral("certificateFileEdit"), tr("Client certificate"),
                         tr("Certificates (*.pem *.crt *.p12 *.pfx);;All files (*)")));
    keyEdit_->setPlaceholderText(tr("empty: the key is in the certificate's file"));
    form->addRow(tr("&Key file:"), fileRow(keyEdit_, QStringLiteral("certificateKeyEdit"),
                                           tr("Key of the client certificate"),
                                           tr("Keys (*.pem *.key);;All files (*)")));
    passwordEdit_->setObjectName(QStringLiteral("certificatePasswordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setPlaceholderText(tr("if the key has one"));
    form->addRow(tr("&Key password:"), passwordEdit_);
    form->addRow(okCancel(this));
    fileEdit_->setFocus();
}

QString CertificateDialog::certificateFile() const {
    // Blanks around a pasted path are dropped, which also makes a field of blanks count as empty
    // in accept().
    return fileEdit_->text().trimmed();
}

QString CertificateDialog::keyFile() const {
    return keyEdit_->text().trimmed();
}

void CertificateDialog::offerKeyring(const QString& profile) {
    remember_ = rememberBox(this, profile);
    setTabOrder(passwordEdit_, remember_);
}

bool CertificateDialog::remember() const {
    return remember_ != nullptr && remember_->isChecked();
}

QString CertificateDialog::keyPassword() const {
    // Not trimmed, unlike the paths: a blank can be part of a password.
    return passwordEdit_->text();
}

// With no file name the dialog stays open and the cursor returns to the field. Whether the file
// exists or can be read is not checked here.
void CertificateDialog::accept() {
    if (certificateFile().isEmpty()) {
        fileEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace shell
