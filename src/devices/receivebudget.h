// Bounds what a driver may have handed over that the GUI thread has not framed yet, so that a fast link
// cannot queue data without limit.
#pragma once

#include <QtGlobal>

#include <atomic>

class Message;

// What a driver has read and handed over to the device thread's consumer (the device object in the GUI
// thread) that the consumer has not framed yet, in bytes, with a bound. Without it a link that delivers faster
// than the GUI thread consumes would queue its chunks in the event queue without limit until the program dies.
//
// The driver's thread asks full() before it reads and add()s what it hands over; the consumer's thread
// release()s what it has taken. The consumer frames everything that is queued for it in one turn of its event
// loop, so the bound also caps how long the GUI thread is kept from its other work by one burst. A stream driver that finds the budget used up reads nothing and calls hold();
// release() then tells, once, when the driver is to read again (the count has fallen to half the bound).
class ReceiveBudget
{
public:
    // What one message costs beyond its payload, so that a flood of tiny datagrams or frames is bounded too.
    static constexpr qint64 s_iMessageOverhead = 128;
    static constexpr qint64 s_iDefaultLimit = 128 * 1024;

    static qint64 costOf(const Message& mMsg);

    void setLimit(qint64 iLimit) { m_iLimit.store(iLimit); }
    qint64 limit() const { return m_iLimit.load(); }
    qint64 inFlight() const { return m_iInFlight.load(); }
    bool full() const { return m_iInFlight.load() >= m_iLimit.load(); }

    // Driver thread.
    void add(qint64 iCost) { m_iInFlight.fetch_add(iCost); }
    // Driver thread, after full() said so. Returns true when the consumer caught up meanwhile: the driver reads
    // on at once, and no resume will be asked for.
    bool hold();
    // Consumer thread. Returns true when a held driver is to be resumed now.
    bool release(qint64 iCost);

private:
    std::atomic<qint64> m_iInFlight{0};
    std::atomic<qint64> m_iLimit{s_iDefaultLimit};
    std::atomic<bool> m_bHeld{false};
};
