// Edits the program's settings: the service test's on one tab, how calls reach the
// service on another, one field for each row of the settings table. Passwords are masked
// and stay in memory.
#pragma once

#include <optional>
#include <vector>

#include <QDialog>

#include "shell/app/presenter.h"
#include "shell/app/settings.h"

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

    // The edited values.
    ServiceTestSettings settings() const;
    // Valid once the dialog was accepted.
    const ConnectionSettings& connectionSettings() const { return accepted_.connection; }

    // Refuses an endpoint that the transport would refuse, with its message, and a setting
    // the program cannot use, naming it.
    void accept() override;

private:
    void showValues(const ProgramSettings& settings);
    // The field of the setting (named by its key in the settings file), whose object
    // name is that key and "Edit".
    QLineEdit* edit(std::string_view name) const;

    Presenter& presenter_;
    QTabWidget* tabs_;
    // One field per setting, in the order of the settings' table.
    std::vector<QLineEdit*> edits_;
    ProgramSettings accepted_;
};

// Opens the dialog over `parent` on the owner's settings; when it is accepted, stores the
// edited ones (but the secrets) in the settings file, when one is named, and hands them to
// the owner. Answers whether it was accepted.
bool editSettings(SettingsOwner& owner, Presenter& presenter, const QString& settingsFile,
                  QWidget* parent);

}  // namespace shell
