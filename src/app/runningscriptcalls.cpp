// The per-thread record of running script calls, stopping them, and the work deferred until they return.
#include "app/runningscriptcalls.h"

#include "app/runcontrol.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

struct Deferred
{
    std::function<void()> fn;
    RunningScriptCalls::Scope scope;
    bool bQueued = false; // handed to the event loop, not yet run
};

thread_local QList<RunningScriptCalls::Host*> t_lRunning;
thread_local QList<std::shared_ptr<Deferred>> t_lDeferred;
// Hosts that keep input until no command is in effect for them any more.
thread_local QList<RunningScriptCalls::Host*> t_lKeepingInput;

bool anyRunningIn(const RunningScriptCalls::Scope& scope)
{
    for (const RunningScriptCalls::Host* pHost : std::as_const(t_lRunning)) {
        if (scope.covers(pHost))
            return true;
    }
    return false;
}

// Whether a host the command concerns runs a call: a host that only holds every command does not count.
bool anyConcernedRunning(const RunningScriptCalls::Scope& scope)
{
    for (const RunningScriptCalls::Host* pHost : std::as_const(t_lRunning)) {
        if (scope.concerns(pHost))
            return true;
    }
    return false;
}

// The calls of the hosts the command concerns end: a host that goes on keeps its call whole and only its waits
// end; a closing one's call is cut. A stop sequence's own call is waited for.
void stopConcernedCalls(const RunningScriptCalls::Scope& scope)
{
    const QList<RunningScriptCalls::Host*> lRunning = t_lRunning;
    for (RunningScriptCalls::Host* pHost : lRunning) {
        if (!scope.concerns(pHost) || pHost->runsStopSequence())
            continue;
        if (scope.bKeepInput)
            pHost->cancelAtWaits();
        else
            pHost->stopCall();
    }
}

void queue(const std::shared_ptr<Deferred>& pDeferred);

// Hands every command whose calls have returned to the event loop, in the order they were given.
void queueReady()
{
    const QList<std::shared_ptr<Deferred>> lDeferred = t_lDeferred;
    for (const std::shared_ptr<Deferred>& pDeferred : lDeferred) {
        if (!pDeferred->bQueued && !anyRunningIn(pDeferred->scope))
            queue(pDeferred);
    }
}

// Whether the command is in effect for its hosts: it waits for calls of theirs, or it is about to run.
bool inEffect(const Deferred& deferred)
{
    return deferred.bQueued || anyConcernedRunning(deferred.scope);
}

// An object of this thread's event loop: a deferred command runs in the thread of the hosts it waited for.
QObject* threadContext()
{
    QCoreApplication* pApplication = QCoreApplication::instance();
    if (pApplication && pApplication->thread() == QThread::currentThread())
        return pApplication;
    QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance();
    return pDispatcher && pDispatcher->thread() == QThread::currentThread() ? static_cast<QObject*>(pDispatcher)
                                                                            : pApplication;
}

// Queued: the caller of the call that just returned still runs on this stack. The hosts in scope stay closed to
// input until fn has run, so that no new call begins between their return and the command. One that has begun
// meanwhile all the same (a device's stop turning the event loop) is waited for again.
void queue(const std::shared_ptr<Deferred>& pDeferred)
{
    pDeferred->bQueued = true;
    QMetaObject::invokeMethod(
        threadContext(),
        [pDeferred]() {
            if (anyRunningIn(pDeferred->scope)) {
                // Calls of its hosts that began while it waited for a host that holds every command end now.
                pDeferred->bQueued = false;
                stopConcernedCalls(pDeferred->scope);
                return;
            }
            t_lDeferred.removeOne(pDeferred);
            pDeferred->fn();
            queueReady();
            RunningScriptCalls::resumeKeptInput();
        },
        Qt::QueuedConnection);
}

} // namespace

bool RunningScriptCalls::Scope::covers(const Host* pAsked) const
{
    return pAsked->holdsEveryCommand() || concerns(pAsked);
}

bool RunningScriptCalls::Scope::concerns(const Host* pAsked) const
{
    if (pAsked->holdsEveryCommand())
        return false;
    if (fnSpares && fnSpares(pAsked->hostProject()))
        return false;
    if (pHost)
        return pAsked == pHost;
    if (pObject)
        return pAsked->hostObject() == pObject;
    if (pProject)
        return pAsked->hostProject() == pProject;
    return true;
}

void RunningScriptCalls::enter(Host* pHost)
{
    t_lRunning.append(pHost);
}

RunningScriptCalls::StopSequenceWait::StopSequenceWait(const Project* pProject, QObject* pObject)
    : m_pProject(pProject)
    , m_pObject(pObject)
    , m_bOfACommand(RunControl::commandRuns())
{
    enter(this);
}

RunningScriptCalls::StopSequenceWait::~StopSequenceWait()
{
    leave(this);
}

void RunningScriptCalls::leave(Host* pHost)
{
    t_lRunning.removeOne(pHost);
    queueReady();
    // A command that now waits only for a host that holds every command is no longer in effect.
    if (!t_lKeepingInput.isEmpty())
        resumeKeptInput();
    RunControl::callsReturned();
}

bool RunningScriptCalls::any()
{
    return !t_lRunning.isEmpty();
}

QList<const Project*> RunningScriptCalls::stopSequenceProjects()
{
    QList<const Project*> lProjects;
    for (const Host* pHost : std::as_const(t_lRunning)) {
        const Project* pProject = pHost->hostProject();
        if (pHost->runsStopSequence() && pProject && !lProjects.contains(pProject))
            lProjects.append(pProject);
    }
    return lProjects;
}

void RunningScriptCalls::stopAll()
{
    const QList<Host*> lRunning = t_lRunning;
    for (Host* pHost : lRunning) {
        if (!pHost->runsStopSequence())
            pHost->stopCall();
    }
}

bool RunningScriptCalls::deferUntilReturned(std::function<void()> fn, Scope scope)
{
    if (!anyRunningIn(scope))
        return false;
    t_lDeferred.append(std::make_shared<Deferred>(Deferred{std::move(fn), scope}));
    stopConcernedCalls(scope);
    return true;
}

bool RunningScriptCalls::deferUntilReturned(std::function<void()> fn)
{
    return deferUntilReturned(std::move(fn), Scope{});
}

bool RunningScriptCalls::anyRunningFor(const Scope& scope)
{
    return anyRunningIn(scope);
}

void RunningScriptCalls::endCallsFor(const Scope& scope)
{
    stopConcernedCalls(scope);
}

void RunningScriptCalls::resumeKeptInput()
{
    const QList<Host*> lKeeping = t_lKeepingInput;
    for (Host* pHost : lKeeping) {
        if (isStopping(pHost) || !t_lKeepingInput.removeOne(pHost))
            continue;
        pHost->resumeInput();
    }
}

void RunningScriptCalls::deleteWhenReturned(QObject* pObject)
{
    QPointer<QObject> pGuard(pObject);
    if (!deferUntilReturned([pGuard]() { delete pGuard.data(); }, Scope{nullptr, pObject}))
        pObject->deleteLater();
}

bool RunningScriptCalls::isStopping(const Host* pHost)
{
    for (const std::shared_ptr<Deferred>& pDeferred : std::as_const(t_lDeferred)) {
        if (pDeferred->scope.concerns(pHost) && inEffect(*pDeferred))
            return true;
    }
    bool bCloses = false;
    return RunControl::inEffect(pHost->hostProject(), &bCloses);
}

bool RunningScriptCalls::isClosing(const Host* pHost)
{
    for (const std::shared_ptr<Deferred>& pDeferred : std::as_const(t_lDeferred)) {
        if (!pDeferred->scope.bKeepInput && pDeferred->scope.concerns(pHost) && inEffect(*pDeferred))
            return true;
    }
    bool bCloses = false;
    return RunControl::inEffect(pHost->hostProject(), &bCloses) && bCloses;
}

void RunningScriptCalls::resumeWhenNotStopping(Host* pHost)
{
    if (!t_lKeepingInput.contains(pHost))
        t_lKeepingInput.append(pHost);
}

void RunningScriptCalls::forget(Host* pHost)
{
    t_lKeepingInput.removeAll(pHost);
}
