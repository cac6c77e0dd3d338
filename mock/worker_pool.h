// The mock's request threads: a task queue for cpp-httplib that starts another thread
// whenever a connection arrives and none is free, up to a cap. A kept-alive connection
// holds its thread while it idles, so a fixed small pool would make the other clients
// wait for it; below the cap nobody waits.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mock {

class WorkerPool : public httplib::TaskQueue {
public:
    // Starts `initial` threads now; never runs more than `cap`.
    WorkerPool(std::size_t initial, std::size_t cap);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    // Runs the queued jobs to their end, then joins every thread.
    void shutdown() override;

    std::size_t threadCount();

private:
    void work();
    // With the lock held; false when no thread could be started.
    bool startThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t free_ = 0;  // threads waiting for a job, or started and about to
    std::size_t cap_;
    bool stopping_ = false;
};

}  // namespace mock
