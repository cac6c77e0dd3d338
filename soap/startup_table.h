// What the two registries share: a table filled at start-up and then frozen. Writes take
// the lock and are refused once it is frozen; reads take the lock only while writes may
// still come, and none after.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace soap {

class StartupTable {
public:
    StartupTable() = default;
    StartupTable(const StartupTable&) = delete;
    StartupTable& operator=(const StartupTable&) = delete;

    // Ends start-up: no more registrations, and lookups stop taking the lock. Idempotent.
    void freeze() {
        const std::lock_guard lock(mutex_);
        frozen_.store(true, std::memory_order_release);
    }
    bool frozen() const { return frozen_.load(std::memory_order_acquire); }

protected:
    ~StartupTable() = default;

    template <class Lookup>
    auto read(Lookup&& lookup) const {
        if (frozen()) return lookup();
        const std::lock_guard lock(mutex_);
        return lookup();
    }

    // Raises std::logic_error naming what came too late once the table is frozen.
    std::unique_lock<std::mutex> lockForWriting(std::string_view table, std::string_view name) {
        std::unique_lock lock(mutex_);
        if (frozen()) {
            throw std::logic_error("The " + std::string(table) + " registry is frozen: '" +
                                   std::string(name) +
                                   "' must be registered at start-up, before the first call");
        }
        return lock;
    }

private:
    mutable std::mutex mutex_;
    std::atomic<bool> frozen_{false};
};

}  // namespace soap
