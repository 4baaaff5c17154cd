// Time keeping of tests and conditions: run time counted only while running, and what a time-out has left.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <climits>

// The time keeping that tests and conditions share: milliseconds run so far, counted only while running.

// Adds what the clock ran since its start to uTime. Only a started clock counts; it is invalidated so that a
// later stop adds nothing twice.
inline void addElapsed(QElapsedTimer& elapsedTimer, uint& uTime)
{
    if (elapsedTimer.isValid()) {
        uTime += static_cast<uint>(elapsedTimer.elapsed());
        elapsedTimer.invalidate();
    }
}

// What a time-out has left after uTime ran. A pause between expiry and the queued time-out leaves nothing:
// the time-out comes at once.
inline uint remainingTime(uint uTimeout, uint uTime)
{
    return uTimeout > uTime ? uTimeout - uTime : 0;
}

// A QTimer interval: a script's time-out beyond what the timer takes waits as long as it can.
inline int timerInterval(uint uMs)
{
    return static_cast<int>(qMin<uint>(uMs, INT_MAX));
}

// Whether a state is a verdict of a test or condition run: passed, failed, delay over, timed out.
inline bool isVerdict(int iState)
{
    return iState >= 4 && iState <= 7;
}
