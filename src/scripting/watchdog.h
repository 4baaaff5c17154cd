// Ends a JavaScript call that runs too long, so that a script stuck in a loop cannot hang its thread.
#pragma once

#include "devices/thread.h"

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>

#include <pthread.h>

class QJSEngine;
class QTimer;
class Script;

// Ends a JavaScript call of its host that runs too long. The host arms it around every call into JavaScript;
// a thread of its own checks the deadline and interrupts the engine (QJSEngine::setInterrupted is safe from any
// thread). Arming costs a small lock and no signal, so that it can frame every message callback: the thread's
// check timer runs only while calls come in, and is asked to start only when it has gone idle.
//
// When a deadline has passed, the watchdog first asks the host's thread (a queued call): a thread that waits for
// events inside the call (a sleep, a dialog or menu the user holds open) answers and the call gets a fresh
// interval; a thread that runs JavaScript cannot answer and is interrupted once it has run on for half the answer
// time. Time the machine keeps the thread from running (busy cores, a page fault) is not the script's: that run is
// measured on the thread's own CPU clock, so that a quick call held by the machine is never ended.
//
// The interruption is set only for the call that is armed at that moment and cleared by the host, in its own
// thread, when that call returns: a late expiry never reaches an idle engine or the next call.
//
// When the program quits (ProgramQuit), the watchdog ends the armed call at once, and every call armed afterwards,
// whatever its thread: the check that follows the quit does it, within a twentieth of the interval. A call of the
// stop sequence (the script's stop() or disconnect() that its host is asked for) is let run, its sleeps included,
// until it has had the stop sequence's bound at a quit, or since a daemon's quit waits for it (the command that waits
// for the call holds the quit's begin). Outside a quit it runs to its end.
class Watchdog : public Thread
{
    Q_OBJECT

public:
    // Lives in its own thread, which is started at once.
    Watchdog();

    // The allowed run time of one call; 1000 ms unless a test shortens it.
    void setInterval(int iMs);
    int interval() const { return m_iIntervalMs.load(); }

    // Host thread: a call into pEngine starts (or an inner call starts or returns): a fresh deadline.
    void arm(QJSEngine* pEngine);
    // Host thread: the outermost call returned. True when the watchdog interrupted the engine during the call;
    // the interruption is cleared.
    bool disarm();
    // Host thread: an inner call returned; the outer call goes on with a fresh deadline. True as for disarm.
    bool rearm();
    // A fresh deadline for an armed call; nothing otherwise.
    void restart();
    bool isArmed();
    // Host thread, answering the question the watchdog asks when a deadline has passed: the thread waits for
    // events inside the call (a sleep, a dialog or menu held open), which is not the script's time.
    void waitingForEvents();
    // Host thread: the armed call waits for events (pumps them in a sleep) until set back; the time does not
    // count, and setting it back gives a fresh interval. Returns the previous state, for nesting.
    bool setWaiting(bool bWaiting);
    // Any thread: ends the armed call at once, as an expiry would (the owner is going away).
    void interruptNow();
    // Any thread: ends the armed call at once unless it is a call of the stop sequence (a stop or close of the
    // host is on its way, which runs once the call has returned); the host sees the call as stopped.
    void interruptUnlessStopSequence();
    // Host thread, around a call of the stop sequence (the outermost call only), asked for at iAskedMs
    // (ProgramQuit's clock): a call that waited behind another is bounded from when it was asked for.
    void setStopSequence(bool bStopSequence, qint64 iAskedMs);

    Script* m_pScript = nullptr; // the guarded host; not owned
    QTimer* m_pTimer = nullptr;  // exists while run() executes; lives in this thread

Q_SIGNALS:
    void signalRestartTimer();
    void signalStartTimer();
    void signalStopTimer();

public Q_SLOTS:
    void slotRestartTimer();
    void slotStartTimer();
    void slotStopTimer();
    void watchdogTimeout();

protected:
    void run() override;

private:
    bool clearFired();
    // Under m_mutex, with a call armed: ends it, and the host sees it as stopped on purpose (sleeps return).
    void stopArmedCall();
    // Under m_mutex: the armed call is to end, the program quitting (ProgramQuit::mustEndCall) or the stop
    // sequence's call having run its bound while the quit waits for it.
    bool mustEndNow() const;
    int checkPeriod() const;
    // Watchdog thread, under m_mutex while a call is armed (the host thread cannot end meanwhile): the CPU time the
    // host thread has run, in ms; -1 when the system cannot tell.
    qint64 hostCpuMs() const;

    QMutex m_mutex;
    QElapsedTimer m_clock;            // monotonic
    QJSEngine* m_pEngine = nullptr;   // the engine of the armed call; guarded by m_mutex
    qint64 m_iDeadline = 0;           // m_clock time; guarded by m_mutex
    bool m_bArmed = false;            // guarded by m_mutex
    bool m_bFired = false;            // the armed call was interrupted; guarded by m_mutex
    bool m_bWaiting = false;          // guarded by m_mutex
    bool m_bStopSequence = false;     // the armed call is the stop sequence's; guarded by m_mutex
    qint64 m_iStopSequenceAskedMs = 0; // when it was asked for, ProgramQuit's clock; guarded by m_mutex
    qint64 m_iAskedAt = -1;           // when the host thread was asked whether it waits; guarded by m_mutex
    qint64 m_iAskedCpuMs = -1;        // the host thread's CPU time then; guarded by m_mutex
    pthread_t m_hostThread{};         // the thread of the armed call; guarded by m_mutex
    bool m_bHostIsGuiThread = false;  // that thread runs the GUI event loop; guarded by m_mutex
    bool m_bChecking = false;         // the check timer runs or is asked to; guarded by m_mutex
    int m_iIdleChecks = 0;            // watchdog thread only
    std::atomic<int> m_iIntervalMs{1000};
};
