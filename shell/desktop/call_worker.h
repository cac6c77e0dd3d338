// A thread of its own for a window's calls, so the window keeps answering while a call is
// on the wire. The worker owns its session (a session is used by one thread at a time); a
// job runs on the worker thread and its completion comes back to the window's thread
// through a queued call. Cancel sets the flag the session's progress hook reads, so the
// exchange in progress ends with SilentAbort within the hook's interval.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include <QObject>
#include <QThread>

namespace shell {

class ServiceSession;

class CallWorker : public QObject {
    Q_OBJECT
public:
    // A job gets the worker's session, the same from job to job: it sets the settings the
    // job calls with (ServiceSession::reset). session.cancelled() says whether cancel() was
    // asked for the running job.
    using Job = std::function<void(ServiceSession&)>;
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
    QObject* context_;                    // lives on thread_; the jobs run as its queued calls
    std::atomic<bool> cancelled_{false};  // of the running job
    std::shared_ptr<ServiceSession> session_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace shell
