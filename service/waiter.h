#pragma once

#include <functional>

// How the thread that made a request waits for it to end. A request runs on a
// worker thread of its own; the caller waits here, and the worker calls notify()
// once the request has ended.
class Waiter {
public:
    virtual ~Waiter() = default;

    // Returns once ended() holds. ended() is read on the waiting thread only.
    virtual void waitUntil(const std::function<bool()>& ended) = 0;

    // Wakes the waiting thread; called from the worker thread.
    virtual void notify() = 0;
};

// Blocks the calling thread until the request has ended: for callers without an
// event loop.
Waiter& blockingWaiter();
