// The program's settings while it runs: one object that the main window and the Query
// Explorer both read and change, so a change made over either is the one both use.
#pragma once

#include <QObject>

#include "shell/app/settings.h"

namespace shell {

class SettingsOwner : public QObject {
    Q_OBJECT
public:
    explicit SettingsOwner(ProgramSettings settings = {}, QObject* parent = nullptr);

    // The same object for the owner's life, changed in place: a reference to it always
    // reads the settings in effect.
    const ProgramSettings& settings() const { return settings_; }
    // Takes the settings for every reader; a call already running keeps its copy.
    void change(ProgramSettings settings);

Q_SIGNALS:
    void changed();

private:
    ProgramSettings settings_;
};

}  // namespace shell
