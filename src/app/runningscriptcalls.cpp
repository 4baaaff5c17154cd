// The per-thread record of running script calls, stopping them, and the work deferred until they return.
#include "app/runningscriptcalls.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

namespace {

thread_local QList<RunningScriptCalls::Host*> t_lRunning;
thread_local QList<std::function<void()>> t_lWaiting;

} // namespace

void RunningScriptCalls::enter(Host* pHost)
{
    t_lRunning.append(pHost);
}

void RunningScriptCalls::leave(Host* pHost)
{
    t_lRunning.removeOne(pHost);
    if (!t_lRunning.isEmpty() || t_lWaiting.isEmpty())
        return;
    // Queued: the caller of the call that just returned still runs on this stack.
    const QList<std::function<void()>> lWaiting = std::exchange(t_lWaiting, {});
    for (const std::function<void()>& fn : lWaiting)
        QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::QueuedConnection);
}

bool RunningScriptCalls::any()
{
    return !t_lRunning.isEmpty();
}

void RunningScriptCalls::stopAll()
{
    const QList<Host*> lRunning = t_lRunning;
    for (Host* pHost : lRunning)
        pHost->stopCall();
}

bool RunningScriptCalls::deferUntilReturned(std::function<void()> fn)
{
    if (t_lRunning.isEmpty())
        return false;
    t_lWaiting.append(std::move(fn));
    stopAll();
    return true;
}
