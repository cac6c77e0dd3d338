#include "shell/app/settings_owner.h"

namespace shell {

SettingsOwner::SettingsOwner(ProgramSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

void SettingsOwner::change(ProgramSettings settings) {
    settings_ = std::move(settings);
    Q_EMIT changed();
}

}  // namespace shell
