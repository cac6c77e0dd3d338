#include "shell/window/settings_dialog.h"

#include <QCompleter>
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
#include "shell/app/settings_owner.h"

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

    // A tab per group, a field per setting of the table, in its order.
    QFormLayout* forms[2] = {};
    for (const Setting& setting : settingsTable()) {
        const bool service = setting.group() == SettingGroup::service;
        QFormLayout*& form = forms[service ? 0 : 1];
        if (form == nullptr) {
            auto* tab = new QWidget;
            form = new QFormLayout(tab);
            tabs_->addTab(tab, service ? tr("&Service") : tr("&Connection"));
        }
        auto* edit = new QLineEdit;
        edit->setObjectName(text(setting.description.name) + QStringLiteral("Edit"));
        edit->setToolTip(
            text(setting.description.help).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        edit->setMinimumWidth(service ? 360 : 300);
        const QString caption = text(setting.caption);
        edit->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        switch (setting.description.kind) {
            case SettingKind::secret:
                edit->setEchoMode(QLineEdit::Password);
                break;
            case SettingKind::url:
                edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
                break;
            case SettingKind::number:
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
                break;
            case SettingKind::choice:
            case SettingKind::flag: {
                // The field offers the values it takes.
                const QStringList values =
                    setting.description.kind == SettingKind::flag
                        ? QStringList{QStringLiteral("true"), QStringLiteral("false")}
                        : text(setting.description.placeholder).split(QLatin1Char('|'));
                auto* completer = new QCompleter(values, edit);
                completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
                edit->setCompleter(completer);
                break;
            }
            case SettingKind::text:
            case SettingKind::file:
                break;
        }
        if (setting.description.kind == SettingKind::file) {
            form->addRow(caption, withBrowseButton(edit, edit->accessibleName()));
        } else {
            form->addRow(caption, edit);
        }
        edits_.push_back(edit);
    }
    showValues({settings, {}});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    edit("EndpointURL")->setFocus();
}

QLineEdit* SettingsDialog::edit(std::string_view name) const {
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].description.name == name) return edits_[i];
    }
    return nullptr;
}

void SettingsDialog::showValues(const ProgramSettings& settings) {
    accepted_ = settings;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        edits_[i]->setText(QString::fromStdString(table[i].textIn(settings)));
    }
}

void SettingsDialog::setConnectionSettings(const ConnectionSettings& connection) {
    showValues({settings(), connection});
}

ServiceTestSettings SettingsDialog::settings() const {
    SettingsValues values;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        values.byName.emplace(table[i].description.name, edits_[i]->text().toStdString());
    }
    return resolveSettings(values, {}, {});
}

void SettingsDialog::accept() {
    QLineEdit* endpoint = edit("EndpointURL");
    if (const auto problem = endpointProblem(endpoint->text())) {
        tabs_->setCurrentIndex(0);
        presenter_.showError(withFullStop(*problem));
        endpoint->setFocus();
        return;
    }
    // The fields go through the same checks as every other source of settings.
    SettingsValues values;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A secret is taken as typed: its spaces may be part of it. The other settings of
        // how calls reach the service lose the spaces around them.
        const QString typed = edits_[i]->text();
        const bool keepAsTyped =
            table[i].group() == SettingGroup::service || table[i].description.secret();
        values.byName.emplace(table[i].description.name,
                              (keepAsTyped ? typed : typed.trimmed()).toStdString());
    }
    try {
        accepted_ = resolveProgramSettings(values, {}, {});
    } catch (const SettingsError& error) {
        presenter_.showError(withFullStop(QString::fromUtf8(error.what())));
        return;
    }
    QDialog::accept();
}

bool editSettings(SettingsOwner& owner, Presenter& presenter, const QString& settingsFile,
                  QWidget* parent) {
    SettingsDialog dialog(owner.settings().service, presenter, parent);
    dialog.setConnectionSettings(owner.settings().connection);
    if (dialog.exec() != QDialog::Accepted) return false;
    ProgramSettings edited{dialog.settings(), dialog.connectionSettings()};
    // What the user says now wins over an answer given to a dialog earlier.
    rememberedCredentials().forgetChanged(owner.settings().connection, edited.connection);
    if (!settingsFile.isEmpty()) {
        writeSettingsFile(settingsFile, edited.service, edited.connection);
    }
    owner.change(std::move(edited));
    return true;
}

}  // namespace shell
