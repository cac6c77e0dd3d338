// The boxes of an action that runs on a worker thread: each is shown by the window's
// presenter on the window's thread, one after the other, and the worker waits until the
// user has taken note of it, so the action keeps its order and its modal boxes.
#pragma once

#include <functional>

#include <QObject>

#include "shell/app/presenter.h"

namespace shell {

class ForwardingPresenter : public Presenter {
public:
    // `target` is used on the thread of `context` only; the context outlives the action
    // (a CallWorker waits for its job). `cancelled` is polled while waiting; once it says
    // true, or once Qt drops the queued box (its context being destroyed), the wait ends
    // with SilentAbort, so a closing window never waits for a box that will not come.
    ForwardingPresenter(Presenter& target, QObject* context, std::function<bool()> cancelled)
        : target_(target), context_(context), cancelled_(std::move(cancelled)) {}

    void showInfo(const QString& text) override;
    void showError(const QString& text) override;

private:
    void forward(void (Presenter::*show)(const QString&), const QString& text);

    Presenter& target_;
    QObject* context_;
    std::function<bool()> cancelled_;
};

}  // namespace shell
