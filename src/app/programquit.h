// Whether the program is quitting, since when, and how long the stop sequence of the scripts may still run.
#pragma once

#include <QtGlobal>

// The program quits from the moment a quit signal arrives (SIGTERM, SIGINT, SIGHUP) or its close sequence begins
// to close the projects (window close, a quit without saving, projects left open when the event loop ends). From
// then on every script call in every thread is interrupted as soon as its host's watchdog sees it (within a
// twentieth of its interval), and every call that begins is interrupted at once, except the calls the stop
// sequence makes itself (a script's stop() and disconnect() its owner asked for): each of those runs to its end,
// sleeps included, for at most s_iStopSequenceBoundMs counted from its start or the quit's, whichever is later, and
// is interrupted then. The stop() calls of all simulations run side by side, so whatever the scripts do the close
// sequence gets the threads back within that bound for them, and within it again for each disconnect() that
// itself still sleeps.
//
// The state is plain atomics: the signal handler notes the quit (async-signal-safe), the watchdog threads read it.
class ProgramQuit
{
public:
    // What each call of the stop sequence gets at a quit, sleeps included (the watchdog does not count a sleep).
    static constexpr qint64 s_iStopSequenceBoundMs = 3000;

    // From a signal handler: only atomics and the monotonic clock. The earliest quit counts.
    static void noteSignal();
    // GUI thread: the close sequence begins to close the projects.
    static void begin();
    // GUI thread: the close was cancelled (a save question answered with Cancel): the program goes on.
    static void cancel();

    // Any thread.
    static bool isQuitting();
    // The monotonic clock the quit is measured on, in milliseconds.
    static qint64 nowMs();
    // Whether a running call must end now: every call at a quit; a call of the stop sequence that began at
    // iStopSequenceSinceMs (nowMs()) once it has run its bound since then and since the quit began, or since the GUI
    // thread began to wait for it (iWaitedForSinceMs; -1: nothing waits), whichever came first.
    static bool mustEndCall(bool bStopSequence, qint64 iStopSequenceSinceMs, qint64 iWaitedForSinceMs);
};
