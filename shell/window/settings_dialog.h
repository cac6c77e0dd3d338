// Edits the program's settings: the service test's on one tab, how calls reach the
// service on another. Passwords are masked and stay in memory.
#pragma once

#include <optional>
#include <vector>

#include <QDialog>

#include "shell/app/presenter.h"
#include "shell/app/settings.h"

class QLineEdit;
class QTabWidget;

namespace shell {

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
    const ConnectionSettings& connectionSettings() const { return connection_; }

    // Refuses an endpoint that the transport would refuse, with its message, and a setting
    // the program cannot use, naming it.
    void accept() override;

private:
    Presenter& presenter_;
    QTabWidget* tabs_;
    QLineEdit* endpointEdit_;
    QLineEdit* userEdit_;
    QLineEdit* passwordEdit_;
    QLineEdit* browserEdit_;
    // One field per connection setting, in the order of the settings' table.
    std::vector<QLineEdit*> connectionEdits_;
    ConnectionSettings connection_;
};

// Opens the dialog over `parent` on the settings; when it is accepted, takes the edited ones
// and stores them (but the secrets) in the settings file, when one is named. Answers
// whether it was accepted.
bool editProgramSettings(ProgramSettings& settings, Presenter& presenter,
                         const QString& settingsFile, QWidget* parent);

}  // namespace shell
