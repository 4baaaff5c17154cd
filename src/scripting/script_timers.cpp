// The script interface to timers and message callbacks: creating, starting and removing them, and the watched
// call when a timer runs out.
#include "scripting/script.h"

#include "scripting/timerentry.h"

#include <QPointer>

// ---- timers and callbacks --------------------------------------------------------------------------------------

int Script::timerCreate(QString strCallback, QString strParam)
{
    return m_timer.create(strCallback, strParam, this);
}

void Script::timerRemove(int iTimer)
{
    m_timer.remove(iTimer);
}

void Script::timerRestart(int iTimer, int iMs)
{
    m_timer.restart(iTimer, iMs);
}

void Script::timerStartCyclic(int iTimer, int iMs)
{
    m_timer.startCyclic(iTimer, iMs);
}

void Script::timerStartSingle(int iTimer, int iMs)
{
    m_timer.startSingle(iTimer, iMs);
}

void Script::timerStop(int iTimer)
{
    m_timer.stop(iTimer);
}

// Restarts the watchdog's interval, then lets queued events run, so a long script loop that calls
// this keeps going.
void Script::triggerWatchdog()
{
    m_watchdog.restart();
    pumpEvents();
}

// setTimer and the five methods after it forward to the timer* calls under other names.
int Script::setTimer(QString strCallback, QString strParam)
{
    return timerCreate(strCallback, strParam);
}

void Script::removeTimer(int iTimer)
{
    timerRemove(iTimer);
}

void Script::restartTimer(int iTimer, int iMs)
{
    timerRestart(iTimer, iMs);
}

void Script::startIntervalTimer(int iTimer, int iMs)
{
    timerStartCyclic(iTimer, iMs);
}

void Script::startSingleShotTimer(int iTimer, int iMs)
{
    timerStartSingle(iTimer, iMs);
}

void Script::stopTimer(int iTimer)
{
    timerStop(iTimer);
}

// While an expiry of this entry waits, later expiries are dropped. On Waits the flag is set, and
// the waiting lambda clears it before calling. If the flag was cleared, or the entry is gone (the
// QPointer is null), the lambda does nothing. Now calls here; any other outcome drops this expiry.
void Script::timerElapsed(QString strCallback, QString strParam)
{
    QPointer<TimerEntry> pEntry = m_timer.find(strCallback, strParam);
    // One expiry of a timer waits at most; a stop or removal of the timer cancels it.
    if (pEntry && pEntry->m_bExpiryWaiting)
        return;
    const Admission admission = admit(
        [this, pEntry, strCallback, strParam]() {
            if (!pEntry || !pEntry->m_bExpiryWaiting)
                return;
            pEntry->m_bExpiryWaiting = false;
            callWatched(strCallback, QJSValueList{QJSValue(strParam)});
        },
        0, true);
    // If the entry is already gone, there is no flag to set, and the lambda's own pEntry check
    // makes it do nothing.
    if (admission == Admission::Waits && pEntry)
        pEntry->m_bExpiryWaiting = true;
    if (admission == Admission::Now)
        callWatched(strCallback, QJSValueList{QJSValue(strParam)});
}

int Script::callbackCreate(QString strPayload, QString strCallback)
{
    // An empty metadata expression matches every metadata.
    return callbackCreate(strPayload, QString(), strCallback);
}

int Script::callbackCreate(QString strPayload, QString strMetadata, QString strCallback)
{
    // Registering the same payload, metadata and function again gives back the existing index
    // instead of a second callback.
    return m_lCallbacks.create(strPayload, strMetadata, strCallback);
}

void Script::callbackRemove(int iCallback)
{
    m_lCallbacks.remove(iCallback);
}

int Script::setCallback(QString strPayload, QString strCallback)
{
    return callbackCreate(strPayload, strCallback);
}

int Script::setCallback(QString strPayload, QString strMetadata, QString strCallback)
{
    return callbackCreate(strPayload, strMetadata, strCallback);
}

void Script::removeCallback(int iCallback)
{
    callbackRemove(iCallback);
}
