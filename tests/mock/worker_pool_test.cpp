// The mock's request threads: a thread for every job that waits, up to the cap, and
// every queued job run before shutdown returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mock/worker_pool.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, StartsAThreadForEachJobThatWaits) {
    // Each job waits until all have started, as kept-alive connections hold their threads.
    constexpr int jobs = 12;
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    std::atomic<int> sawAll{0};
    {
        mock::WorkerPool pool(1, 64);
        for (int i = 0; i < jobs; ++i) {
            pool.enqueue([&] {
                std::unique_lock lock(mutex);
                ++started;
                allStarted.notify_all();
                if (allStarted.wait_for(lock, 20s, [&] { return started == jobs; })) ++sawAll;
            });
        }
        EXPECT_GE(pool.threadCount(), static_cast<std::size_t>(jobs));
        pool.shutdown();
    }
    EXPECT_EQ(sawAll, jobs);
}

TEST(WorkerPool, RunsNoMoreThanTheCapAndFinishesTheQueueOnShutdown) {
    constexpr int jobs = 9;
    std::atomic<int> running{0}, most{0}, done{0};
    mock::WorkerPool pool(0, 3);
    for (int i = 0; i < jobs; ++i) {
        pool.enqueue([&] {
            const int now = ++running;
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(10ms);
            --running;
            ++done;
        });
    }
    pool.shutdown();
    EXPECT_EQ(done, jobs);
    EXPECT_LE(most, 3);
    EXPECT_EQ(pool.threadCount(), 3U);
}

}  // namespace
