/*
 * Lets the user edit the settings and their profiles, then checks, stores and applies them.
 * fields_ runs parallel to settingsTable(): the field at an index belongs to the table's entry
 * there, and reading and showing values rely on it. With a settings file, the fields on screen
 * belong to the profile named by profile_, and the edits of the others wait in the ProfileDrafts.
 * editSettings() drives it all: it fills the dialog, runs it, commits the drafts, adds the stored
 * secrets and hands the result to the owner.
 */
#include "shell/window/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/app/error_text.h"
#include "shell/app/keyring.h"
#include "shell/app/remembered_credentials.h"
#include "shell/app/settings_owner.h"
#include "shell/window/setting_field.h"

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
    // The edit is the connection's context, so the handler goes when the edit does. A cancelled
    // file dialog gives an empty name, and the field keeps its text.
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
        // Slot 0 is the service group's form and slot 1 the connection group's. Each tab is made
        // when the first setting of its group comes up, so the table's order also decides the
        // order of the tabs.
        QFormLayout*& form = forms[service ? 0 : 1];
        if (form == nullptr) {
            auto* tab = new QWidget;
            form = new QFormLayout(tab);
            tabs_->addTab(tab, service ? tr("&Service") : tr("&Connection"));
        }
        QWidget* field = makeSettingField(setting);
        field->setMinimumWidth(service ? 360 : 300);
        const QString caption = text(setting.caption);
        if (setting.description.kind == SettingKind::file) {
            form->addRow(caption,
                         withBrowseButton(static_cast<QLineEdit*>(field), field->accessibleName()));
        } else {
            form->addRow(caption, field);
        }
        // The field itself is kept, not the row with its browse button, and for every setting
        // without exception, or the indexes would no longer match the table.
        fields_.push_back(field);
    }
    // Only the service settings are known here; the connection fields show defaults until
    // setConnectionSettings() is called.
    showValues({settings, {}});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    edit("EndpointURL")->setFocus();
}

// Null for a name the table does not have and for a setting shown as a list. The constructor and
// accept() use the field of "EndpointURL" directly, so that setting must stay a line of text.
QLineEdit* SettingsDialog::edit(std::string_view name) const {
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].description.name == name) return qobject_cast<QLineEdit*>(fields_[i]);
    }
    return nullptr;
}

void SettingsDialog::showValues(const ProgramSettings& settings) {
    // These also become what settings() returns until OK replaces them.
    accepted_ = settings;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        setSettingFieldText(fields_[i], QString::fromStdString(table[i].textIn(settings)));
    }
}

void SettingsDialog::setConnectionSettings(const ConnectionSettings& connection) {
    // settings() gives the accepted values, not the typed ones, so text typed before this call is
    // overwritten. It belongs before the dialog is run.
    showValues({settings(), connection});
}

ServiceTestSettings SettingsDialog::settings() const {
    return accepted_.service;
}

SettingsValues SettingsDialog::fieldValues() const {
    SettingsValues values;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A secret is taken as typed: its spaces may be part of it. The other settings of
        // how calls reach the service lose the spaces around them.
        const QString typed = settingFieldText(fields_[i]);
        // A connection setting typed as " 30 " is stored as "30"; a service setting or a secret
        // would keep both spaces.
        const bool keepAsTyped =
            table[i].group() == SettingGroup::service || table[i].description.secret();
        values.byName.emplace(table[i].description.name,
                              (keepAsTyped ? typed : typed.trimmed()).toStdString());
    }
    return values;
}

void SettingsDialog::accept() {
    QLineEdit* endpoint = edit("EndpointURL");
    // A refused address leaves the dialog open with the focus on its field, and neither the
    // accepted settings nor the drafts have changed.
    if (const auto problem = endpointProblem(endpoint->text())) {
        tabs_->setCurrentIndex(0);
        presenter_.showError(withFullStop(*problem));
        endpoint->setFocus();
        return;
    }
    // The fields go through the same checks as every other source of settings.
    try {
        // When the check throws, nothing is assigned: accepted_ keeps its former values and the
        // dialog stays open.
        accepted_ = settingsOfFields(fieldValues());
    } catch (const SettingsError& error) {
        presenter_.showError(withFullStop(QString::fromUtf8(error.what())));
        return;
    }
    // The fields hold no profile name or production mark, so settingsOfFields() cannot supply them
    // and they are set afterwards.
    accepted_.profile = profile_;
    accepted_.production = production();
    // The last edits must be in the drafts before the dialog closes, because editSettings()
    // commits the drafts and not the fields.
    keepProfileEdits();
    QDialog::accept();
}

bool SettingsDialog::production() const {
    // The general settings, whose profile name is empty, are never production, and the box does
    // not exist unless manageProfiles() was called.
    return productionBox_ != nullptr && !profile_.empty() && productionBox_->isChecked();
}

void SettingsDialog::manageProfiles(ProfileDrafts& drafts, const std::string& current) {
    // Only the address is kept, so the drafts must live for as long as the dialog is in use.
    drafts_ = &drafts;
    profile_ = current;
    auto* row = new QHBoxLayout;
    profileChooser_ = new QComboBox(this);
    profileChooser_->setObjectName(QStringLiteral("settingsProfileChooser"));
    profileChooser_->setAccessibleName(tr("Profile"));
    profileChooser_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* label = new QLabel(tr("Pro&file:"), this);
    label->setBuddy(profileChooser_);
    productionBox_ = new QCheckBox(tr("P&roduction"), this);
    productionBox_->setObjectName(QStringLiteral("productionBox"));
    productionBox_->setToolTip(
        tr("The windows show a band and the explorer asks before its "
           "first call to this profile"));
    row->addWidget(label);
    row->addWidget(profileChooser_, 1);
    const auto button = [&](const QString& text, const char* name, auto act) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, act);
        row->addWidget(b);
        return b;
    };
    button(tr("&Add..."), "addProfileButton", [this] {
        // The empty source name makes the new profile start from the general settings.
        askName(tr("Add a profile"),
                [this](const std::string& name) { return drafts_->add(name, {}); });
    });
    button(tr("&Duplicate..."), "duplicateProfileButton", [this] {
        // The copy is taken from the draft, so what was typed but not yet kept must be put there
        // first.
        keepProfileEdits();
        askName(tr("Duplicate the profile"),
                [this](const std::string& name) { return drafts_->add(name, profile_); });
    });
    button(tr("Re&name..."), "renameProfileButton", [this] {
        // The general settings are no profile and cannot be renamed.
        if (profile_.empty()) return;
        keepProfileEdits();
        const std::string from = profile_;
        askName(tr("Rename the profile"),
                [this, from](const std::string& name) { return drafts_->rename(from, name); });
    });
    button(tr("Remo&ve"), "removeProfileButton", [this] {
        if (profile_.empty()) return;
        drafts_->remove(profile_);
        // Cleared at once: keeping edits under the removed name would bring it back, as
        // ProfileDrafts::update() creates a draft that is missing.
        profile_.clear();
        fillProfileChooser();
        showProfile({});
    });
    row->addWidget(productionBox_);
    qobject_cast<QVBoxLayout*>(layout())->insertLayout(0, row);
    fillProfileChooser();
    // Filling the chooser only selects the name, so the production box is set here for the first
    // profile shown.
    productionBox_->setChecked(drafts.draft(current) && drafts.draft(current)->production);
    productionBox_->setEnabled(!current.empty());
    // Qt emits activated only for a choice made by the user, so selecting an entry from code does
    // not come back here. The edits are kept while profile_ still names the profile being left.
    connect(profileChooser_, &QComboBox::activated, this, [this](int index) {
        keepProfileEdits();
        showProfile(profileChooser_->itemData(index).toString().toStdString());
    });
}

void SettingsDialog::fillProfileChooser() {
    // Clearing and refilling the list moves its current index several times; the blocker keeps
    // those steps from being signalled.
    const QSignalBlocker quiet(profileChooser_);
    profileChooser_->clear();
    profileChooser_->addItem(tr("(none: the general settings)"), QString());
    for (const std::string& name : drafts_->names()) {
        // The name is stored as the item's data as well as its label, so the translated label of
        // the first entry is never taken for a profile's name.
        profileChooser_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    profileChooser_->setCurrentIndex(profileChooser_->findData(QString::fromStdString(profile_)));
}

void SettingsDialog::keepProfileEdits() {
    if (drafts_ != nullptr) drafts_->update(profile_, fieldValues(), production());
}

// Replaces the fields with the draft's and does not keep what they held; a caller that wants those
// edits calls keepProfileEdits() first. An unknown name changes nothing.
void SettingsDialog::showProfile(const std::string& profile) {
    const ProfileDraft* draft = drafts_->draft(profile);
    if (draft == nullptr) return;
    // Set before fillProfileChooser() below, which selects the entry by this name.
    profile_ = profile;
    const auto table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A setting the draft lacks is shown empty, so no value of the profile shown before stays
        // in its field.
        setSettingFieldText(
            fields_[i],
            QString::fromStdString(draft->fields.find(table[i].description.name).value_or("")));
    }
    productionBox_->setChecked(draft->production);
    productionBox_->setEnabled(!profile.empty());
    fillProfileChooser();
}

// Asks once for a name and passes it, trimmed, to `take`, which adds or renames and returns the
// reason when it cannot. After a refusal the fields and the chosen profile stay as they were;
// after success the profile of that name is shown, so `take` must have created it.
void SettingsDialog::askName(
    const QString& title,
    const std::function<std::optional<std::string>(const std::string&)>& take) {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, title, tr("Name (letters, digits, '-', '_', '.'):"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    if (const auto problem = take(name.trimmed().toStdString())) {
        presenter_.showError(withFullStop(QString::fromStdString(*problem)));
        return;
    }
    fillProfileChooser();
    showProfile(name.trimmed().toStdString());
}

// Returns true once the settings are applied, false when the dialog was cancelled or the keyring
// failed.
bool editSettings(SettingsOwner& owner, Presenter& presenter, const QString& settingsFile,
                  QWidget* parent) {
    SettingsDialog dialog(owner.settings().service, presenter, parent);
    dialog.setConnectionSettings(owner.settings().connection);
    SettingsSources sources = owner.sources();
    sources.file = SettingsFile(settingsFile);
    ProfileDrafts drafts(sources, owner.settings());
    // Without a settings file there are no profile controls, the drafts stay unused and the
    // changes last only in memory.
    if (!settingsFile.isEmpty()) dialog.manageProfiles(drafts, owner.settings().profile);
    if (dialog.exec() != QDialog::Accepted) return false;
    ProgramSettings edited{dialog.settings(), dialog.connectionSettings()};
    edited.profile = dialog.profile();
    edited.production = dialog.production();
    // What the user says now wins over an answer given to a dialog earlier.
    rememberedCredentials().forgetChanged(owner.settings().connection, edited.connection);
    if (!settingsFile.isEmpty()) {
        const std::unique_ptr<SecretStore> keyring = systemKeyring();
        try {
            drafts.commit(*keyring);
        } catch (const KeyringError& error) {
            presenter.showError(withFullStop(QString::fromUtf8(error.what())) +
                                QObject::tr(" The profiles were not changed."));
            // Leaves before the owner is changed, so the settings in effect stay too.
            return false;
        }
        try {
            // This reads the file anew and gives no secrets to a profile it does not find there,
            // so a profile just added or renamed must have been committed first.
            addStoredSecrets(edited, settingsFile, *keyring);
        } catch (const SettingsError& error) {
            // The settings apply; calls that need a stored secret will say what is missing.
            presenter.showError(withFullStop(QString::fromUtf8(error.what())));
        }
    }
    // The owner changes last, since the credentials above are compared with its old connection
    // settings.
    owner.change(std::move(edited));
    return true;
}

}  // namespace shell
