// The program's settings while it runs: one object that the main window and the Query
// Explorer both read and change, so a change made over either is the one both use. It knows
// where the settings came from, so another profile can be chosen while the program runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "shell/app/settings.h"
#include "shell/app/settings_sources.h"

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

    // Where the settings came from (without them: the settings as given, no profiles).
    void setSources(SettingsSources sources) { sources_ = std::move(sources); }
    const SettingsSources& sources() const { return sources_; }
    // The profiles of the settings file.
    std::vector<std::string> profiles() const;
    // Takes the settings of `profile` (empty: none) from the sources, with its secrets from
    // the system keyring; the reason, and nothing changed, when they cannot be had.
    std::optional<QString> chooseProfile(const std::string& profile);

Q_SIGNALS:
    void changed();

private:
    ProgramSettings settings_;
    SettingsSources sources_;
};

}  // namespace shell
