// Edits the program's settings: the service test's on one tab, how calls reach the
// service on another, one field for each row of the settings table. Passwords are masked
// and stay in memory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "shell/app/presenter.h"
#include "shell/app/settings.h"
#include "shell/window/profile_drafts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace shell {

class SettingsOwner;

// The transport's invalid-URL text when `url` is not an http or https URL, else nothing.
std::optional<QString> endpointProblem(const QString& url);

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const ServiceTestSettings& settings, Presenter& presenter,
                   QWidget* parent = nullptr);

    // The connection tab shows these; without a call it shows the built-in values.
    void setConnectionSettings(const ConnectionSettings& connection);

    // The service settings as accepted; before, those the dialog opened with.
    ServiceTestSettings settings() const;
    // Valid once the dialog was accepted.
    const ConnectionSettings& connectionSettings() const { return accepted_.connection; }

    // A row above the tabs that chooses the profile the fields edit, and adds, duplicates,
    // renames and removes profiles in `drafts`, starting on `current` (empty: none).
    void manageProfiles(ProfileDrafts& drafts, const std::string& current);
    // The profile the fields edit when the dialog was accepted, and whether it is production.
    const std::string& profile() const { return profile_; }
    bool production() const;

    // Refuses an endpoint that the transport would refuse, with its message, and a setting
    // the program cannot use, naming it.
    void accept() override;

private:
    SettingsValues fieldValues() const;
    void showProfile(const std::string& profile);
    void keepProfileEdits();
    void fillProfileChooser();
    void askName(const QString& title,
                 const std::function<std::optional<std::string>(const std::string&)>& take);

    void showValues(const ProgramSettings& settings);
    // The line of the setting (named by its key in the settings file), whose object
    // name is that key and "Edit"; null for a setting shown as a list.
    QLineEdit* edit(std::string_view name) const;

    Presenter& presenter_;
    QTabWidget* tabs_;
    // One field per setting, in the order of the settings' table (setting_field.h).
    std::vector<QWidget*> fields_;
    ProgramSettings accepted_;
    ProfileDrafts* drafts_ = nullptr;
    std::string profile_;
    QComboBox* profileChooser_ = nullptr;
    QCheckBox* productionBox_ = nullptr;
};

// Opens the dialog over `parent` on the owner's settings; when it is accepted, stores the
// edited ones (but the secrets) in the settings file, when one is named, with the profiles
// added, changed, renamed or removed, and hands the chosen profile's to the owner. Answers
// whether it was accepted.
bool editSettings(SettingsOwner& owner, Presenter& presenter, const QString& settingsFile,
                  QWidget* parent);

}  // namespace shell
