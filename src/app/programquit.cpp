// The quit state: noted by the signal handler or the close sequence, read by every script host's watchdog.
#include "app/programquit.h"

#include <atomic>

#include <time.h>

namespace {

// Monotonic milliseconds when the quit began; -1 while the program does not quit.
std::atomic<qint64> g_iQuitSinceMs{-1};
static_assert(std::atomic<qint64>::is_always_lock_free, "the signal handler may only use lock-free atomics");
// Monotonic milliseconds when the window's close began to wait for what runs; -1 while none waits.
std::atomic<qint64> g_iCloseWaitsSinceMs{-1};
// Signals noted since the program began or the last cancelled close, and those the GUI thread has not read yet.
std::atomic<int> g_iSignals{0};
std::atomic<int> g_iUnreadSignals{0};
std::atomic<qint64> g_iLastSignalMs{-1};
// The quit was forced (a second signal, a signal while a box waits): no cancelled question takes it back.
std::atomic<bool> g_bForced{false};
// A first signal may ask a save question: no call is cut before the signal is read.
std::atomic<bool> g_bSignalMayAsk{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only use lock-free atomics");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only use lock-free atomics");

qint64 monotonicMs()
{
    // clock_gettime is async-signal-safe; QElapsedTimer promises nothing of the kind.
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

void noteFirst(std::atomic<qint64>& iSinceMs)
{
    qint64 iExpected = -1;
    iSinceMs.compare_exchange_strong(iExpected, monotonicMs());
}

void noteQuit()
{
    noteFirst(g_iQuitSinceMs);
}

// Since when the stop sequence is bounded: the quit or the window's close that waits, whichever came first; -1 when
// neither.
qint64 stopSequenceBoundSince()
{
    const qint64 iQuitSince = g_iQuitSinceMs.load(std::memory_order_relaxed);
    const qint64 iCloseSince = g_iCloseWaitsSinceMs.load(std::memory_order_relaxed);
    if (iQuitSince < 0 || iCloseSince < 0)
        return qMax(iQuitSince, iCloseSince);
    return qMin(iQuitSince, iCloseSince);
}

} // namespace

void ProgramQuit::noteSignal()
{
    g_iLastSignalMs.store(monotonicMs());
    g_iUnreadSignals.fetch_add(1);
    if (g_iSignals.fetch_add(1) > 0) {
        g_bForced.store(true);
        noteQuit();
    }
}

int ProgramQuit::takeSignal()
{
    int iUnread = g_iUnreadSignals.load();
    while (iUnread > 0 && !g_iUnreadSignals.compare_exchange_weak(iUnread, iUnread - 1)) {
    }
    // No question can come: the quit begins now, and a stop sequence that runs meanwhile (a command's stop() or
    // disconnect()) has its bound counted from here, as the quit's own would.
    if (!g_bSignalMayAsk.load())
        noteQuit();
    return g_iSignals.load();
}

void ProgramQuit::begin()
{
    noteQuit();
}

void ProgramQuit::force()
{
    g_bForced.store(true);
    noteQuit();
}

void ProgramQuit::noteCloseWaits()
{
    noteFirst(g_iCloseWaitsSinceMs);
}

void ProgramQuit::cancel()
{
    if (g_bForced.load())
        return;
    g_iQuitSinceMs.store(-1);
    g_iCloseWaitsSinceMs.store(-1);
    g_iSignals.store(0);
}

void ProgramQuit::reset()
{
    g_bForced.store(false);
    g_iQuitSinceMs.store(-1);
    g_iCloseWaitsSinceMs.store(-1);
    g_iSignals.store(0);
    g_iUnreadSignals.store(0);
}

void ProgramQuit::setSignalMayAsk(bool bMayAsk)
{
    g_bSignalMayAsk.store(bMayAsk);
}

bool ProgramQuit::isQuitting()
{
    return g_iQuitSinceMs.load(std::memory_order_relaxed) >= 0;
}

qint64 ProgramQuit::nowMs()
{
    return monotonicMs();
}

bool ProgramQuit::mustEndCall(bool bStopSequence, qint64 iStopSequenceAskedMs, bool bHoldsGuiThread)
{
    const qint64 iQuitSince = g_iQuitSinceMs.load(std::memory_order_relaxed);
    // A busy call in the GUI thread keeps its event loop from reading the signal, and so from asking its question;
    // the close would stop that call anyway before it asks.
    // A call that simply ends soon is let be: the event loop reads the signal right after it.
    if (!bStopSequence) {
        return iQuitSince >= 0
               || (bHoldsGuiThread && !g_bSignalMayAsk.load(std::memory_order_relaxed)
                   && g_iUnreadSignals.load(std::memory_order_relaxed) > 0
                   && monotonicMs() - g_iLastSignalMs.load(std::memory_order_relaxed) >= s_iUnreadSignalGraceMs);
    }
    // The stop sequence's bound runs from the quit or the close that waits for it, and never before its call was
    // asked for: a call that waited behind a stuck one has no bound of its own.
    const qint64 iBoundSince = stopSequenceBoundSince();
    return iBoundSince >= 0 && monotonicMs() - qMax(iBoundSince, iStopSequenceAskedMs) >= s_iStopSequenceBoundMs;
}

const char* ProgramQuit::endReason(bool bStopSequence)
{
    if (bStopSequence) {
        return isQuitting() ? "the stop sequence has run its bound at a quit"
                            : "the stop sequence has run its bound while the window's close waits for it";
    }
    return isQuitting() ? "the program quits" : "a quit signal waits to be read";
}
