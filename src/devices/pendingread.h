#pragma once

#include <atomic>

// A read that a driver blocks in, made cancellable from another thread. The driver waits with waitReadable()
// on its descriptor; cancel(), from any thread, ends that wait at once through an eventfd, or makes the next
// wait return at once when none is running. A driver that never waits never creates the eventfd, and
// cancel() then does nothing.
class PendingRead
{
public:
    PendingRead() = default;
    ~PendingRead();
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    enum Result { Cancelled = -1, TimedOut = 0, Readable = 1 };

    // Driver thread: waits up to iTimeoutMs (negative: without limit) until iFd can be read. An error on iFd or
    // a failure to set up the wake-up counts as Readable, so that the driver's read reports it.
    Result waitReadable(int iFd, int iTimeoutMs);
    // Any thread.
    void cancel();

private:
    int wakeDescriptor();

    std::atomic<int> m_iWakeFd{-1};
};
