// The application object: its title and the default handling of exceptions that
// escape an event handler.
#pragma once

#include <exception>
#include <memory>

#include <QApplication>

#include "shell/app/presenter.h"
#include "shell/app/redactor.h"

namespace shell {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Derived once from the executable's path; the caption of every box.
    const QString& title() const { return title_; }

    // The boxes of the program; tests put a recorder in their place.
    Presenter& presenter() const { return *presenter_; }
    void setPresenter(Presenter* presenter);

    // Qt does not let exceptions cross its event loop, so they are caught here, where
    // each event is dispatched, and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // A silent abort says nothing; any other error is shown in the error box, masked by
    // the redactor when one is given (an error of a session's call).
    void handleException(QObject* sender, const std::exception_ptr& error,
                         const Redactor* redactor = nullptr);
    void showException(const std::exception_ptr& error, const Redactor* redactor = nullptr);

private:
    QString title_;
    std::unique_ptr<Presenter> boxes_;
    Presenter* presenter_;
};

}  // namespace shell
