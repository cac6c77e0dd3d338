/*
 * Turns exceptions that escape event handlers into error boxes: notify catches them,
 * handleException drops silent aborts, and showException hands the text of the rest to the current
 * presenter. The box presenter built in the constructor stays owned here as the fallback for any
 * presenter set from outside.
 */
#include "shell/desktop/application.h"

#include <QWidget>

#include "shell/app/app_title.h"
#include "shell/app/error_text.h"
#include "shell/desktop/message_box_presenter.h"

namespace shell {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(applicationTitleFromPath(applicationFilePath())),
      boxes_(std::make_unique<MessageBoxPresenter>(title_)),
      presenter_(boxes_.get()) {}

Application::~Application() = default;

void Application::setPresenter(Presenter* presenter) {
    // Null brings the built-in boxes back. A given presenter is only borrowed, so it must outlive
    // its use here.
    presenter_ = presenter ? presenter : boxes_.get();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(receiver, std::current_exception());
        return true;
    }
}

void Application::handleException(QObject* /*sender*/, const std::exception_ptr& error,
                                  const Redactor* redactor) {
    // No drag or press may stay pending behind the box.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (isSilentAbort(error)) return;
    showException(error, redactor);
}

void Application::showException(const std::exception_ptr& error, const Redactor* redactor) {
    QString text = errorBoxText(error);
    // Masking the finished text also covers whatever errorBoxText put around the message.
    if (redactor != nullptr) text = QString::fromStdString((*redactor)(text.toStdString()));
    presenter_->showError(text);
}

}  // namespace shell
