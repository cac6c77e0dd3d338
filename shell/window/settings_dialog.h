// Edits the settings of the service test. The password is masked and stays in memory.
#pragma once

#include <optional>

#include <QDialog>

#include "shell/app/presenter.h"
#include "shell/app/settings.h"

class QLineEdit;

namespace shell {

// The transport's invalid-URL text when `url` is not an http or https URL, else nothing.
std::optional<QString> endpointProblem(const QString& url);

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const ServiceTestSettings& settings, Presenter& presenter,
                   QWidget* parent = nullptr);

    // The edited values.
    ServiceTestSettings settings() const;

    // Refuses an endpoint that the transport would refuse, with its message.
    void accept() override;

private:
    Presenter& presenter_;
    QLineEdit* endpointEdit_;
    QLineEdit* userEdit_;
    QLineEdit* passwordEdit_;
    QLineEdit* browserEdit_;
};

}  // namespace shell
