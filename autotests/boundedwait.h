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
