// The modal information and error boxes of the desktop program.
#pragma once

#include <QString>

#include "shell/app/presenter.h"

class QWidget;

namespace shell {

class MessageBoxPresenter : public Presenter {
public:
    explicit MessageBoxPresenter(QString title) : title_(std::move(title)) {}
    // No icon, one OK button.
    void showInfo(const QString& text) override;
    // The error icon, one OK button.
    void showError(const QString& text) override;

private:
    QString title_;
};

}  // namespace shell
