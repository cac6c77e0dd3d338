#include "shell/desktop/forwarding_presenter.h"

#include <chrono>
#include <future>
#include <memory>

#include "soap/errors.h"

namespace shell {

void ForwardingPresenter::showInfo(const QString& text) {
    forward(&Presenter::showInfo, text);
}

void ForwardingPresenter::showError(const QString& text) {
    forward(&Presenter::showError, text);
}

void ForwardingPresenter::forward(void (Presenter::*show)(const QString&), const QString& text) {
    if (cancelled_()) throw soap::SilentAbort();
    // A queued call rather than a blocking one: when the context goes away first, Qt
    // drops the call and with it the promise, which ends the wait below.
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> done = shown->get_future();
    QMetaObject::invokeMethod(
        context_,
        [target = &target_, show, text, shown] {
            (target->*show)(text);
            shown->set_value();
        },
        Qt::QueuedConnection);
    shown.reset();
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (cancelled_()) throw soap::SilentAbort();
    }
    try {
        done.get();
    } catch (const std::future_error&) {
        throw soap::SilentAbort();  // the box was never shown
    }
}

}  // namespace shell
