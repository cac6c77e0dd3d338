#include "shell/desktop/call_worker.h"

#include "soap/service_proxy.h"

namespace shell {

CallWorker::Session::Session(std::shared_ptr<soap::HttpServiceProxy> proxy)
    : proxy_(std::move(proxy)) {}

CallWorker::CallWorker(QObject* parent)
    : QObject(parent),
      context_(new QObject),
      session_(new Session(std::make_shared<soap::HttpServiceProxy>())) {
    context_->moveToThread(&thread_);
    // Read on the worker thread only; the signal crosses to the window's thread queued.
    session_->proxy()->transport().progress = [this, session = session_.get()](
                                                  std::int64_t received, std::int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress_ >= progressSpacing) {
            lastProgress_ = now;
            Q_EMIT progress(received, total);
        }
        return !session->cancelled();
    };
    thread_.setObjectName(QStringLiteral("call worker"));
    thread_.start();
}

CallWorker::~CallWorker() {
    session_->cancelled_ = true;
    thread_.quit();
    thread_.wait();
    delete context_;
}

bool CallWorker::start(Job job, Completion done) {
    if (busy_) return false;
    busy_ = true;
    session_->cancelled_ = false;
    lastProgress_ = {};
    QMetaObject::invokeMethod(
        context_,
        [this, session = session_, job = std::move(job), done = std::move(done)]() mutable {
            std::exception_ptr error;
            // Nothing a failed job left queued or hooked carries over to the next one.
            soap::HttpServiceProxy& proxy = *session->proxy();
            proxy.soapHeaders().clearOutgoing();
            proxy.soapHeaders().clearIncoming();
            proxy.transport().trace = nullptr;
            try {
                job(*session);
            } catch (...) {
                error = std::current_exception();
            }
            // Dropped unseen when the worker object is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, error, done = std::move(done)] {
                    busy_ = false;
                    done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void CallWorker::cancel() {
    if (busy_) session_->cancelled_ = true;
}

}  // namespace shell
