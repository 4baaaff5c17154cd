// Makes a read that a driver blocks in cancellable from another thread.
#pragma once

// A read that a driver blocks in, made cancellable from another thread. The driver waits with waitReadable()
// on its descriptor; cancel(), from any thread, ends that wait at once through an eventfd, or, when no wait
// runs, makes the next one return at once (so a cancel that races ahead of the wait is not lost).
class PendingRead
{
public:
    PendingRead();
    ~PendingRead();
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    enum Result { Cancelled = -1, TimedOut = 0, Readable = 1 };

    // Driver thread: waits up to iTimeoutMs (negative: without limit) until iFd can be read. An error on iFd
    // counts as Readable, so that the driver's read reports it.
    Result waitReadable(int iFd, int iTimeoutMs);
    // Any thread.
    void cancel();

private:
    const int m_iWakeFd;
};
