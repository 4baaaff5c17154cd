// Whether the program is quitting, since when, and how long the stop sequence of the scripts may still run.
#pragma once

#include <QtGlobal>

// The program quits from the moment its close sequence begins to close the projects (a window close or a quit
// signal once its save questions are answered, or at once where there are none; a quit without saving; a second
// signal, or one that comes while a box waits; projects left open when the event loop ends). From then on every
// script call in every thread is interrupted as soon as its host's watchdog sees it (within a twentieth of its
// interval), and every call that begins is interrupted at once, except the calls the stop sequence makes itself (a
// script's stop() and disconnect() its owner asked for): each of those runs to its end, sleeps included, for at most
// s_iStopSequenceBoundMs counted from the moment it was asked for or the quit's, whichever is later, and is
// interrupted then. A call asked for before the quit (one that waited in a simulation's worker behind a stop() that
// does not return) counts from the quit: the quit has one bound for all of them, however many wait. The stop()
// calls the close sequence asks for run side by side, so whatever the scripts do it gets the threads back within
// that bound for them, and within it again for each disconnect() it asks for afterwards that itself still sleeps.
//
// The window's close (its close button, File > Exit, a quit signal read there) that has to wait for the command or
// the calls running then bounds the stop sequence the same way before its question is asked: a stop() or
// disconnect() asked for before it ends at most s_iStopSequenceBoundMs after the close was asked for, one asked for
// while it waits at most that long after it was asked for, so that a call that never returns cannot hold the close.
// Other calls are not cut by it (the close ends them at their waits). A cancelled question takes that back too.
//
// A first signal is no quit yet: while its save question waits, scripts and devices run as usual, and a Cancel
// leaves nothing changed. Where no question can come (a daemon), the quit begins as soon as the signal is read, so a
// call that keeps the GUI thread's event loop from reading it for a while (s_iUnreadSignalGraceMs) ends then: one
// running in that thread, or one that thread waits for. Where a question may come (the window: whether a project
// has changed is only known once it is written), no call is cut early: it ends by itself, or at its watchdog's
// answer time as any runaway, and then the signal is read.
//
// The state is plain atomics: the signal handler notes signals and a second one's quit (async-signal-safe), the
// watchdog threads read it.
class ProgramQuit
{
public:
    // What each call of the stop sequence gets at a quit, sleeps included (the watchdog does not count a sleep).
    static constexpr qint64 s_iStopSequenceBoundMs = 3000;
    // How long a signal may wait behind a busy call in the GUI thread before that call is ended.
    static constexpr qint64 s_iUnreadSignalGraceMs = 250;

    // From a signal handler: only atomics and the monotonic clock. A first signal waits for the GUI thread to read
    // it; a second one begins the quit. The earliest quit counts.
    static void noteSignal();
    // GUI thread: the event loop has read one signal. How many were noted since the last cancel().
    static int takeSignal();
    // GUI thread: the close sequence begins to close the projects.
    static void begin();
    // GUI thread: a quit that no question can cancel (a signal while a box waits).
    static void force();
    // GUI thread: the window's close waits for the command or calls running now. The earliest counts.
    static void noteCloseWaits();
    // GUI thread: the close was cancelled (a save question answered with Cancel): the program goes on, the stop
    // sequence is no longer bounded, and the next signal is a first one again. A forced quit stays.
    static void cancel();
    // GUI thread: the quit is over (a main window made afresh in the same process starts with scripts that run).
    static void reset();
    // Start-up: whether a first signal may ask a save question (the window) or begins the quit at once (a daemon).
    static void setSignalMayAsk(bool bMayAsk);

    // Any thread.
    static bool isQuitting();
    // The monotonic clock the quit is measured on, in milliseconds.
    static qint64 nowMs();
    // Whether a running call must end now: every call at a quit, and a call that holds the GUI thread
    // (bHoldsGuiThread: it runs there, or the GUI thread waits for it) while a signal waits to be read there; a call
    // of the stop sequence asked for at iStopSequenceAskedMs (nowMs()) once its bound has run since then and since
    // the quit began or the window's close began to wait, whichever was first.
    static bool mustEndCall(bool bStopSequence, qint64 iStopSequenceAskedMs, bool bHoldsGuiThread);
    // Why mustEndCall() holds, for the log: the quit, a signal not read yet, or the stop sequence's bound at a quit or
    // while the window's close waits.
    static const char* endReason(bool bStopSequence);
};
