#pragma once

// A wait that fails within its own bound. QTRY_VERIFY_WITH_TIMEOUT waits twice its time again before it reports
// a failure, so a few failing waits could run a test program into ctest's limit.

#include <QDeadlineTimer>
#include <QtTest>

#include <functional>

// Waits, processing events, until fnDone() holds or iMs have passed, looking every 50 ms as QTRY does; whether it
// holds.
inline bool waitUntil(const std::function<bool()>& fnDone, int iMs)
{
    const QDeadlineTimer deadline(iMs);
    while (!fnDone()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Waits like waitUntil while fnProgress() keeps changing: a flow that is slow (sanitizers, busy cores) goes on,
// one that stalls fails after iStallMs without a change, and iCapMs bounds the whole wait all the same.
template <typename T>
bool waitWhileProgressing(const std::function<bool()>& fnDone, const std::function<T()>& fnProgress, int iStallMs,
                          int iCapMs)
{
    const QDeadlineTimer cap(iCapMs);
    QDeadlineTimer stall(iStallMs);
    T last = fnProgress();
    while (!fnDone()) {
        if (cap.hasExpired() || stall.hasExpired())
            return false;
        QTest::qWait(50);
        T now = fnProgress();
        if (now != last) {
            last = std::move(now);
            stall.setRemainingTime(iStallMs);
        }
    }
    return true;
}
