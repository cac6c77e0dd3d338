#include "shell/window/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>

#include "shell/app/error_text.h"

namespace shell {

std::optional<QString> endpointProblem(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (parsed.isValid() && !parsed.host().isEmpty() &&
        (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))) {
        return std::nullopt;
    }
    // Built exactly as the transport builds its invalid-URL error.
    return QStringLiteral("Invalid url '%1' - only supports 'http' and 'https' schemes").arg(url);
}

namespace {
QLineEdit* addField(QFormLayout* form, const QString& label, const QString& name,
                    const std::string& value) {
    auto* edit = new QLineEdit(QString::fromStdString(value));
    edit->setObjectName(name);
    edit->setMinimumWidth(360);
    form->addRow(label, edit);
    return edit;
}
}  // namespace

SettingsDialog::SettingsDialog(const ServiceTestSettings& settings, Presenter& presenter,
                               QWidget* parent)
    : QDialog(parent), presenter_(presenter) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(tr("Settings"));
    auto* form = new QFormLayout(this);
    endpointEdit_ =
        addField(form, tr("&Endpoint URL:"), QStringLiteral("endpointEdit"), settings.endpointUrl);
    userEdit_ = addField(form, tr("&User name:"), QStringLiteral("userEdit"), settings.userName);
    passwordEdit_ =
        addField(form, tr("&Password:"), QStringLiteral("passwordEdit"), settings.password);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    browserEdit_ =
        addField(form, tr("&Browser name:"), QStringLiteral("browserEdit"), settings.browserName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    form->addRow(buttons);
}

ServiceTestSettings SettingsDialog::settings() const {
    return {endpointEdit_->text().toStdString(), userEdit_->text().toStdString(),
            passwordEdit_->text().toStdString(), browserEdit_->text().toStdString()};
}

void SettingsDialog::accept() {
    if (const auto problem = endpointProblem(endpointEdit_->text())) {
        presenter_.showError(withFullStop(*problem));
        endpointEdit_->setFocus();
        return;
    }
    if (const auto problem = serviceTestSettingsProblem(settings())) {
        presenter_.showError(withFullStop(QString::fromStdString(*problem)));
        return;
    }
    QDialog::accept();
}

}  // namespace shell
