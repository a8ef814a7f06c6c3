#include "waiter.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

class BlockingWaiter final : public Waiter {
public:
    void waitUntil(const std::function<bool()>& ended) override
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, ended);
    }

    void notify() override
    {
        // Taking the lock orders the change before a waiter's next look at it.
        {
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

} // namespace

Waiter& blockingWaiter()
{
    static BlockingWaiter waiter;
    return waiter;
}

void runAside(Waiter& waiter, const std::function<void()>& work)
{
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        ended.store(true, std::memory_order_release);
        waiter.notify();
    });
    {
        // Joined on every path, also when waiting raised: the work may use
        // what the caller holds.
        struct Join {
            std::thread& worker;
            ~Join() { worker.join(); }
        } join{worker};
        waiter.waitUntil([&ended] { return ended.load(std::memory_order_acquire); });
    }
    if (failure)
        std::rethrow_exception(failure);
}
