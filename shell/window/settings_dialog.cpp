#include "shell/window/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/app/error_text.h"
#include "shell/app/remembered_credentials.h"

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

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// A field and a button that picks a file for it.
QWidget* withBrowseButton(QLineEdit* edit, const QString& caption) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* browse = new QPushButton(QObject::tr("Browse..."));
    browse->setAccessibleName(caption + QObject::tr(" browse"));
    layout->addWidget(browse);
    QObject::connect(browse, &QPushButton::clicked, edit, [edit, caption] {
        const QString file = QFileDialog::getOpenFileName(edit, caption, edit->text());
        if (!file.isEmpty()) edit->setText(file);
    });
    return row;
}
}  // namespace

SettingsDialog::SettingsDialog(const ServiceTestSettings& settings, Presenter& presenter,
                               QWidget* parent)
    : QDialog(parent), presenter_(presenter), tabs_(new QTabWidget) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(tr("Settings"));

    auto* service = new QWidget;
    auto* form = new QFormLayout(service);
    endpointEdit_ =
        addField(form, tr("&Endpoint URL:"), QStringLiteral("endpointEdit"), settings.endpointUrl);
    userEdit_ = addField(form, tr("&User name:"), QStringLiteral("userEdit"), settings.userName);
    passwordEdit_ =
        addField(form, tr("&Password:"), QStringLiteral("passwordEdit"), settings.password);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    browserEdit_ =
        addField(form, tr("&Browser name:"), QStringLiteral("browserEdit"), settings.browserName);
    tabs_->addTab(service, tr("&Service"));

    // The connection tab: one field per setting of the table, in its order.
    auto* connection = new QWidget;
    auto* connectionForm = new QFormLayout(connection);
    for (const ConnectionSetting& setting : shell::connectionSettings()) {
        auto* edit = new QLineEdit;
        edit->setObjectName(text(setting.description.name) + QStringLiteral("Edit"));
        edit->setToolTip(
            text(setting.description.help).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        edit->setMinimumWidth(300);
        if (setting.description.secret) edit->setEchoMode(QLineEdit::Password);
        const QString caption = text(setting.caption);
        edit->setAccessibleName(caption);
        if (!setting.description.secret && (setting.description.placeholder == "FILE" ||
                                            setting.description.name == "ServiceDescription")) {
            connectionForm->addRow(caption, withBrowseButton(edit, caption));
        } else {
            connectionForm->addRow(caption, edit);
        }
        connectionEdits_.push_back(edit);
    }
    tabs_->addTab(connection, tr("&Connection"));
    setConnectionSettings({});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    endpointEdit_->setFocus();
}

void SettingsDialog::setConnectionSettings(const ConnectionSettings& connection) {
    connection_ = connection;
    const auto settings = shell::connectionSettings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        std::visit(
            [&](auto ConnectionSettings::*field) {
                const auto& value = connection.*field;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    connectionEdits_[i]->setText(QString::fromStdString(value));
                } else {
                    connectionEdits_[i]->setText(QString::number(value));
                }
            },
            settings[i].field);
    }
}

ServiceTestSettings SettingsDialog::settings() const {
    return {endpointEdit_->text().toStdString(), userEdit_->text().toStdString(),
            passwordEdit_->text().toStdString(), browserEdit_->text().toStdString()};
}

void SettingsDialog::accept() {
    if (const auto problem = endpointProblem(endpointEdit_->text())) {
        tabs_->setCurrentIndex(0);
        presenter_.showError(withFullStop(*problem));
        endpointEdit_->setFocus();
        return;
    }
    // The fields go through the same checks as every other source of settings.
    SettingsValues values;
    const ServiceTestSettings service = settings();
    values.endpointUrl = service.endpointUrl;
    values.userName = service.userName;
    values.password = service.password;
    values.browserName = service.browserName;
    const auto table = shell::connectionSettings();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A secret is taken as typed: its spaces may be part of it.
        const QString typed = connectionEdits_[i]->text();
        values.connection.emplace(
            table[i].description.name,
            (table[i].description.secret ? typed : typed.trimmed()).toStdString());
    }
    try {
        connection_ = resolveProgramSettings(values, {}, {}).connection;
    } catch (const SettingsError& error) {
        presenter_.showError(withFullStop(QString::fromUtf8(error.what())));
        return;
    }
    QDialog::accept();
}

bool editProgramSettings(ProgramSettings& settings, Presenter& presenter,
                         const QString& settingsFile, QWidget* parent) {
    SettingsDialog dialog(settings.service, presenter, parent);
    dialog.setConnectionSettings(settings.connection);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings.service = dialog.settings();
    rememberedCredentials().forgetChanged(settings.connection, dialog.connectionSettings());
    settings.connection = dialog.connectionSettings();
    if (!settingsFile.isEmpty()) {
        writeSettingsFile(settingsFile, settings.service, settings.connection);
    }
    return true;
}

}  // namespace shell
