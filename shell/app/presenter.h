// How an action speaks to the user: message boxes on the desktop, the console in
// check mode, a recorder in tests.
#pragma once

#include <QString>

namespace shell {

class Presenter {
public:
    virtual ~Presenter() = default;
    // An outcome message; returns once the user has taken note of it.
    virtual void showInfo(const QString& text) = 0;
    // The message of an error that ended an action, already in its final form.
    virtual void showError(const QString& text) = 0;
};

}  // namespace shell
