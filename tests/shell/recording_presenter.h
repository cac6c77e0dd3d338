// Records what an action would show instead of showing it.
#pragma once

#include <QStringList>

#include "shell/app/presenter.h"

namespace shelltest {

class RecordingPresenter : public shell::Presenter {
public:
    // Each entry is "info: <text>" or "error: <text>", in the order shown.
    QStringList shown;
    void showInfo(const QString& text) override { shown << QStringLiteral("info: ") + text; }
    void showError(const QString& text) override { shown << QStringLiteral("error: ") + text; }
};

}  // namespace shelltest
