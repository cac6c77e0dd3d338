/*
 * Mirrors the owner's settings in a toolbar and passes the user's choice of profile back to the
 * owner. The flow is a loop: choose asks the owner to switch, the owner's changed signal runs
 * refresh, and refresh rebuilds the chooser, the band and the bar's visibility from the settings.
 * The bar keeps no profile of its own, so the owner's settings decide what is shown.
 */
#include "shell/desktop/profile_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>

#include "shell/app/settings_owner.h"

namespace shell {

ProfileBar::ProfileBar(SettingsOwner& owner, QWidget* parent)
    : QToolBar(tr("Profile"), parent), owner_(owner) {
    setObjectName(QStringLiteral("profileBar"));
    setMovable(false);
    setFloatable(false);
    auto* label = new QLabel(tr("&Profile:"), this);
    label->setContentsMargins(6, 0, 4, 0);
    chooser_ = new QComboBox(this);
    chooser_->setObjectName(QStringLiteral("profileChooser"));
    chooser_->setAccessibleName(tr("Profile"));
    chooser_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(chooser_);
    band_ = new QLabel(this);
    band_->setObjectName(QStringLiteral("productionBand"));
    band_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    band_->setTextFormat(Qt::PlainText);
    // Not the colour alone: the text says it too.
    band_->setStyleSheet(
        QStringLiteral("QLabel { background: #b71c1c; color: white; "
                       "font-weight: bold; padding: 4px 10px; }"));
    addWidget(label);
    addWidget(chooser_);
    bandAction_ = addWidget(band_);
    // activated fires for a user's choice only, so the index set by refresh does not come back as
    // a request to switch.
    connect(chooser_, &QComboBox::activated, this, &ProfileBar::choose);
    connect(&owner_, &SettingsOwner::changed, this, &ProfileBar::refresh);
    refresh();
}

QString ProfileBar::titled(const QString& title, const ProgramSettings& settings) {
    if (settings.profile.empty()) return title;
    return QStringLiteral("%1 - %2").arg(title, QString::fromStdString(settings.profile));
}

void ProfileBar::refresh() {
    const ProgramSettings& settings = owner_.settings();
    // Clearing and refilling moves the current index several times; the chooser stays silent
    // meanwhile.
    const QSignalBlocker quiet(chooser_);
    chooser_->clear();
    chooser_->addItem(tr("(none)"), QString());
    for (const std::string& name : owner_.profiles()) {
        chooser_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    const QString profile = QString::fromStdString(settings.profile);
    // A profile in use that the list lacks still gets an entry. With "dev" in use and only "test"
    // listed, the chooser holds (none), test and dev, and dev is selected.
    if (!profile.isEmpty() && chooser_->findData(profile) < 0) chooser_->addItem(profile, profile);
    chooser_->setCurrentIndex(chooser_->findData(profile));
    band_->setText(tr("PRODUCTION: %1 - calls reach the production service").arg(profile));
    bandAction_->setVisible(settings.production);
    // The entry (none) is always there, so a count of 1 means there is no profile to choose and
    // the bar hides.
    setVisible(chooser_->count() > 1);
    Q_EMIT shown();
}

void ProfileBar::choose(int index) {
    const std::string profile = chooser_->itemData(index).toString().toStdString();
    // Picking the current entry again changes nothing, and (none) carries an empty name that
    // matches settings without a profile.
    if (profile == owner_.settings().profile) return;
    if (const auto problem = owner_.chooseProfile(profile)) {
        QMessageBox::warning(parentWidget(), tr("Profile"), *problem);
        refresh();  // the chooser shows the profile still in use
    }
}

}  // namespace shell
