/*
 * Runs queued jobs on threads started on demand. enqueue, shutdown and the workers share the
 * queue, the free count and the stop flag under one mutex. After shutdown sets the flag, a worker
 * leaves only once the queue is empty.
 */
#include "mock/worker_pool.h"

#include <system_error>

namespace mock {

WorkerPool::WorkerPool(std::size_t initial, std::size_t cap) : cap_(cap < 1 ? 1 : cap) {
    const std::lock_guard lock(mutex_);
    while (threads_.size() < initial && threads_.size() < cap_ && startThread()) {
    }
}

WorkerPool::~WorkerPool() {
    shutdown();
}

bool WorkerPool::startThread() {
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        return false;  // out of threads: the job waits for one that is running
    }
    ++free_;
    return true;
}

void WorkerPool::enqueue(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Counts waiting jobs, not just this one: with two free threads, the third queued job
        // starts another.
        if (!stopping_ && jobs_.size() > free_ && threads_.size() < cap_) startThread();
    }
    wake_.notify_one();
}

void WorkerPool::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which the workers need to finish.
    for (std::thread& thread : threads_) thread.join();
}

std::size_t WorkerPool::threadCount() {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        --free_;
        lock.unlock();
        job();
        lock.lock();
        ++free_;
    }
}

}  // namespace mock
