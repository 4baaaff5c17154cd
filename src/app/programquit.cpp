// The quit state: noted by the signal handler or the close sequence, read by every script host's watchdog.
#include "app/programquit.h"

#include <atomic>

#include <time.h>

namespace {

// Monotonic milliseconds when the quit began; -1 while the program does not quit.
std::atomic<qint64> g_iQuitSinceMs{-1};
static_assert(std::atomic<qint64>::is_always_lock_free, "the signal handler may only use lock-free atomics");

qint64 monotonicMs()
{
    // clock_gettime is async-signal-safe; QElapsedTimer promises nothing of the kind.
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

void noteQuit()
{
    qint64 iExpected = -1;
    g_iQuitSinceMs.compare_exchange_strong(iExpected, monotonicMs());
}

} // namespace

void ProgramQuit::noteSignal()
{
    noteQuit();
}

void ProgramQuit::begin()
{
    noteQuit();
}

void ProgramQuit::cancel()
{
    g_iQuitSinceMs.store(-1);
}

bool ProgramQuit::isQuitting()
{
    return g_iQuitSinceMs.load(std::memory_order_relaxed) >= 0;
}

qint64 ProgramQuit::nowMs()
{
    return monotonicMs();
}

bool ProgramQuit::mustEndCall(bool bStopSequence, qint64 iStopSequenceSinceMs, qint64 iWaitedForSinceMs)
{
    const qint64 iQuitSince = g_iQuitSinceMs.load(std::memory_order_relaxed);
    if (!bStopSequence)
        return iQuitSince >= 0;
    // The stop sequence's bound runs from the earlier of the quit and a wait for it, and never before its call began.
    qint64 iHeldSince = iQuitSince;
    if (iWaitedForSinceMs >= 0 && (iHeldSince < 0 || iWaitedForSinceMs < iHeldSince))
        iHeldSince = iWaitedForSinceMs;
    return iHeldSince >= 0 && monotonicMs() - qMax(iHeldSince, iStopSequenceSinceMs) >= s_iStopSequenceBoundMs;
}
