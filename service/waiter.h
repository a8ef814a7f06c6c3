#pragma once

#include <functional>

// How a thread waits for work that runs on a worker thread of its own, a
// request for one: the caller waits here, and the worker calls notify() once
// the work has ended.
class Waiter {
public:
    virtual ~Waiter() = default;

    // Returns once ended() holds. ended() is read on the waiting thread only.
    virtual void waitUntil(const std::function<bool()>& ended) = 0;

    // Wakes the waiting thread; called from the worker thread.
    virtual void notify() = 0;
};

// Blocks the calling thread until the work has ended: for callers without an
// event loop.
Waiter& blockingWaiter();

// Runs work on a worker thread of its own and returns once it has ended, the
// calling thread waiting through waiter meanwhile. What work raises is raised
// here. Work shares nothing with the calling thread but what it is given.
void runAside(Waiter& waiter, const std::function<void()>& work);
