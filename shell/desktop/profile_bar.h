// The profile in use, above a window's content: a chooser of the settings file's profiles
// and, for a profile marked production, a band in a colour nothing else in the window uses,
// with the profile's name, so nobody calls production thinking it is test. Shown once the
// file has a profile; a user without profiles sees the window as it always was.
#pragma once

#include <QString>
#include <QToolBar>

#include "shell/app/settings.h"

class QAction;
class QComboBox;
class QLabel;

namespace shell {

class SettingsOwner;

class ProfileBar : public QToolBar {
    Q_OBJECT
public:
    ProfileBar(SettingsOwner& owner, QWidget* parent);

    // A window's title with the profile in use: "Form1 - dev"; the title alone without one.
    static QString titled(const QString& title, const ProgramSettings& settings);

Q_SIGNALS:
    // After the owner's settings changed (another profile, the Settings dialog): the window
    // sets its title anew, and the space the bar takes may have changed.
    void shown();

private:
    void refresh();
    void choose(int index);

    SettingsOwner& owner_;
    QComboBox* chooser_;
    QLabel* band_;
    QAction* bandAction_;  // hides the band: a toolbar shows its widgets through actions
};

}  // namespace shell
