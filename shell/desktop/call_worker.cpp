/*
 * Runs one job at a time on a private thread: start queues it to context_, which lives there, and
 * the job's end is queued back to this object, which frees the worker and calls the completion.
 * cancelled_ is atomic because both threads use it; busy_ is not, so start and cancel belong on
 * this object's thread.
 */
#include "shell/desktop/call_worker.h"

#include "shell/app/service_session.h"

namespace shell {

CallWorker::CallWorker(QObject* parent) : QObject(parent), context_(new QObject) {
    SessionOptions options;
    options.cancelled = &cancelled_;
    // Told on the worker thread only; the signal crosses to the window's thread queued.
    options.progress = [this](std::int64_t received, std::int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress_ >= progressSpacing) {
            lastProgress_ = now;
            Q_EMIT progress(received, total);
        }
    };
    session_ = std::make_shared<ServiceSession>(ProgramSettings{}, std::move(options));
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("call worker"));
    thread_.start();
}

CallWorker::~CallWorker() {
    // The order counts: the flag ends a running exchange, quit and wait let the thread finish, and
    // only then may context_ be deleted from this thread.
    cancelled_ = true;
    thread_.quit();
    thread_.wait();
    delete context_;
}

bool CallWorker::start(Job job, Completion done) {
    if (busy_) return false;
    busy_ = true;
    cancelled_ = false;
    lastProgress_ = {};
    QMetaObject::invokeMethod(
        context_,
        [this, session = session_, job = std::move(job), done = std::move(done)]() mutable {
            std::exception_ptr error;
            try {
                job(*session);
            } catch (...) {
                error = std::current_exception();
            }
            // Dropped unseen when the worker object is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, error, done = std::move(done)] {
                    // Cleared before the completion runs, so that the completion can start the
                    // next job.
                    busy_ = false;
                    done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void CallWorker::cancel() {
    if (busy_) cancelled_ = true;
}

}  // namespace shell
