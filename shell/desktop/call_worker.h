// A thread of its own for a window's calls, so the window keeps answering while a call is
// on the wire. The worker owns its proxy (a proxy and its transport are used by one thread
// at a time); a job runs on the worker thread and its completion comes back to the
// window's thread through a queued call. Cancel sets a flag that the transport's progress
// hook reads, so the exchange in progress ends with SilentAbort within the hook's interval.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include <QObject>
#include <QThread>

namespace soap {
class HttpServiceProxy;
}

namespace shell {

class CallWorker : public QObject {
    Q_OBJECT
public:
    // What a job sees on the worker thread.
    class Session {
    public:
        // The worker's proxy, the same from job to job. Each job finds its header lists
        // empty and no trace hook set; the progress hook is the worker's.
        const std::shared_ptr<soap::HttpServiceProxy>& proxy() const { return proxy_; }
        // True once cancel() was asked for the running job.
        bool cancelled() const { return cancelled_.load(); }

    private:
        friend class CallWorker;
        explicit Session(std::shared_ptr<soap::HttpServiceProxy> proxy);
        std::shared_ptr<soap::HttpServiceProxy> proxy_;
        std::atomic<bool> cancelled_{false};
    };

    using Job = std::function<void(Session&)>;
    // Runs on the thread of the worker object with the exception the job ended in, if any.
    using Completion = std::function<void(std::exception_ptr)>;

    explicit CallWorker(QObject* parent = nullptr);
    CallWorker(const CallWorker&) = delete;
    CallWorker& operator=(const CallWorker&) = delete;
    // Cancels the running job and waits for the thread to end.
    ~CallWorker() override;

    // Starts the job unless one is running (then false, and nothing happens).
    bool start(Job job, Completion done);
    bool busy() const { return busy_; }
    // Asks the running job to stop; nothing when none runs.
    void cancel();

    // Progress signals are at least this far apart.
    static constexpr std::chrono::milliseconds progressSpacing{100};

Q_SIGNALS:
    // The response bytes received so far and its declared length (0: not declared).
    void progress(qint64 received, qint64 total);

private:
    QThread thread_;
    QObject* context_;  // lives on thread_; the jobs run as its queued calls
    std::shared_ptr<Session> session_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace shell
