// A script's timers, addressed by index as scripts know them.
#pragma once

#include "scripting/timerentry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;

// The timers of one script, addressed by their index in the list: removing one moves the later ones down.
// Indexes out of range are ignored by every operation.
//
// The running timers wait in one schedule ordered by due time, under one system timer set to the earliest:
// a script that makes many timers costs the thread's event loop one timer, and stopping or deleting them all
// takes time in proportion to their number.
class Timer : public QObject
{
    Q_OBJECT

public:
    Timer() = default;
    ~Timer() override;

    // The index of an equal entry (which keeps its state), or of a new stopped one whose expiry calls
    // pReceiver's timerElapsed(QString,QString).
    int create(const QString& strCallback, const QString& strParam, QObject* pReceiver);
    void remove(int i);
    // Stops the timer; an expiry of it that waits is cancelled.
    void stop(int i);
    // Stops and starts again, keeping single-shot or cyclic.
    void restart(int i, int iMs);
    void startCyclic(int i, int iMs);
    void startSingle(int i, int iMs);
    void stopAll();
    void clear();
    // The entry of that function and parameter; null when none.
    TimerEntry* find(const QString& strCallback, const QString& strParam) const;

    QList<TimerEntry*> m_lEntries; // owned

private:
    TimerEntry* entry(int i) const;
    // Stops the entry and deletes it once control is back in the event loop and no pass of fire() runs: a timer
    // function may remove its own timer, or a reset may come while it runs, in the middle of the timer's signal.
    void retire(TimerEntry* pEntry);
    // Deletes the retired entries once control is back in the event loop (once, however many retire meanwhile).
    void schedulePurge();
    void purgeRetired();
    void schedule(TimerEntry* pEntry, int iMs);
    void unschedule(TimerEntry* pEntry);
    // Stopped: neither a pass in progress nor a waiting expiry calls it.
    void cancel(TimerEntry* pEntry);
    // Sets the system timer to the earliest due time, or stops it.
    void armWakeUp();
    // The system timer ran out: every entry that is due fires, oldest due first.
    void fire();

    QList<TimerEntry*> m_lRetired; // owned; stopped and disconnected, deleted by purgeRetired()
    bool m_bPurgeScheduled = false;
    int m_iFiringDepth = 0;        // passes of fire() on the stack (a timer function may pump events)
    // Function name and parameter -> entry: creating and finding a timer does not walk the list.
    QHash<std::pair<QString, QString>, TimerEntry*> m_hashEntries;
    TimerSchedule m_schedule;
    QElapsedTimer m_clock;
    QTimer* m_pWakeUp = nullptr; // owned; made in the thread that first starts a timer, the host's
    qint64 m_iArmedDue = -1;     // due time the system timer is set to; -1: stopped
    quint64 m_uPass = 0;         // passes of fire()
};
