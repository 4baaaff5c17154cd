// The per-thread record of running script calls, stopping them, and the work deferred until they return.
#include "app/runningscriptcalls.h"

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
    bool bDropped = false; // the quit has begun: it is not run
    bool bRunning = false; // fn runs: the command it calls again is this one, not one behind it
};

thread_local QList<RunningScriptCalls::Host*> t_lRunning;
thread_local QList<std::shared_ptr<Deferred>> t_lDeferred;
// Hosts that keep input until no command is in effect for them any more.
thread_local QList<RunningScriptCalls::Host*> t_lKeepingInput;
// A command given while a deferred one runs goes into that one's place, before the commands behind it (it is that
// command again, or a part of it), after those it gave before.
thread_local std::shared_ptr<Deferred> t_pRunningDeferred;
thread_local std::shared_ptr<Deferred> t_pLastGivenByIt;
// Closes of the program under way (a save question may wait): the commands that wait run after them, or not at all.
thread_local int t_iQuitsGoingFirst = 0;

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

// A command of one project, not of one object or host.
bool isProjectCommand(const RunningScriptCalls::Scope& scope)
{
    return !scope.bQuit && !scope.pObject && !scope.pHost;
}

// Whether two commands must run in the order they were given: both of one project, or one of them of all projects.
bool inOrder(const RunningScriptCalls::Scope& first, const RunningScriptCalls::Scope& second)
{
    return isProjectCommand(first) && isProjectCommand(second)
           && (!first.pProject || !second.pProject || first.pProject == second.pProject);
}

// Whether a command must wait although the calls it waits for have returned: the program's close goes before every
// command of a project, and a command of a project goes after the earlier ones of that project.
bool heldBack(const std::shared_ptr<Deferred>& pDeferred)
{
    if (!isProjectCommand(pDeferred->scope))
        return false;
    if (t_iQuitsGoingFirst > 0)
        return true;
    bool bEarlier = true;
    for (const std::shared_ptr<Deferred>& pOther : std::as_const(t_lDeferred)) {
        if (pOther == pDeferred)
            bEarlier = false;
        else if (pOther->bRunning)
            continue;
        else if (pOther->scope.bQuit || (bEarlier && inOrder(pOther->scope, pDeferred->scope)))
            return true;
    }
    return false;
}

void queue(const std::shared_ptr<Deferred>& pDeferred);

// Hands every command whose turn has come to the event loop, in the order they were given.
void queueReady()
{
    const QList<std::shared_ptr<Deferred>> lDeferred = t_lDeferred;
    for (const std::shared_ptr<Deferred>& pDeferred : lDeferred) {
        if (!pDeferred->bQueued && !anyRunningIn(pDeferred->scope) && !heldBack(pDeferred))
            queue(pDeferred);
    }
}

// Whether the command is in effect for its hosts: it waits for calls of theirs, or it is about to run.
bool inEffect(const Deferred& deferred)
{
    return deferred.bQueued || anyConcernedRunning(deferred.scope);
}

// Hosts that kept input and are no longer being stopped take it up again, in order.
void resumeHostsNoLongerStopping()
{
    const QList<RunningScriptCalls::Host*> lKeeping = t_lKeepingInput;
    for (RunningScriptCalls::Host* pHost : lKeeping) {
        if (RunningScriptCalls::isStopping(pHost) || !t_lKeepingInput.removeOne(pHost))
            continue;
        pHost->resumeInput();
    }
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
            if (pDeferred->bDropped)
                return;
            // A close of the program came meanwhile: this waits for it again, taking no effect until it runs.
            if (heldBack(pDeferred)) {
                pDeferred->bQueued = false;
                resumeHostsNoLongerStopping();
                return;
            }
            if (anyRunningIn(pDeferred->scope)) {
                // Calls of its hosts that began while it waited for a host that holds every command end now.
                pDeferred->bQueued = false;
                stopConcernedCalls(pDeferred->scope);
                return;
            }
            pDeferred->bRunning = true;
            const std::shared_ptr<Deferred> pOuterRunning = std::exchange(t_pRunningDeferred, pDeferred);
            const std::shared_ptr<Deferred> pOuterLast = std::exchange(t_pLastGivenByIt, nullptr);
            pDeferred->fn();
            t_pRunningDeferred = pOuterRunning;
            t_pLastGivenByIt = pOuterLast;
            t_lDeferred.removeOne(pDeferred);
            queueReady();
            resumeHostsNoLongerStopping();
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

void RunningScriptCalls::leave(Host* pHost)
{
    t_lRunning.removeOne(pHost);
    queueReady();
    // A command that now waits only for a host that holds every command is no longer in effect.
    if (!t_lKeepingInput.isEmpty())
        resumeHostsNoLongerStopping();
}

bool RunningScriptCalls::any()
{
    return !t_lRunning.isEmpty();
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
    const auto pDeferred = std::make_shared<Deferred>(Deferred{std::move(fn), scope});
    // A command of a project whose earlier command still waits comes after it, also when no call runs any more.
    const bool bRunning = anyRunningIn(scope);
    qsizetype iAt = t_lDeferred.indexOf(t_pLastGivenByIt);
    iAt = iAt >= 0 ? iAt + 1 : t_lDeferred.indexOf(t_pRunningDeferred);
    if (iAt >= 0)
        t_lDeferred.insert(iAt, pDeferred);
    else
        t_lDeferred.append(pDeferred);
    if (!bRunning && !heldBack(pDeferred)) {
        t_lDeferred.removeOne(pDeferred);
        return false;
    }
    if (iAt >= 0)
        t_pLastGivenByIt = pDeferred;
    stopConcernedCalls(scope);
    return true;
}

bool RunningScriptCalls::deferUntilReturned(std::function<void()> fn)
{
    Scope scope;
    scope.bQuit = true;
    return deferUntilReturned(std::move(fn), scope);
}

int RunningScriptCalls::dropCommandsAtQuit()
{
    int iDropped = 0;
    const QList<std::shared_ptr<Deferred>> lDeferred = t_lDeferred;
    for (const std::shared_ptr<Deferred>& pDeferred : lDeferred) {
        if (pDeferred->bRunning || !pDeferred->scope.bKeepInput || !isProjectCommand(pDeferred->scope))
            continue;
        pDeferred->bDropped = true;
        t_lDeferred.removeOne(pDeferred);
        ++iDropped;
    }
    if (iDropped > 0) {
        qDebug().noquote() << QStringLiteral("RunningScriptCalls::dropCommandsAtQuit: the program quits: %1 commands "
                                             "that waited for their turn are not run, nothing they would open, "
                                             "connect or start is done")
                                  .arg(iDropped);
        resumeHostsNoLongerStopping();
    }
    return iDropped;
}

bool RunningScriptCalls::commandWaits(const Project* pProject)
{
    for (const std::shared_ptr<Deferred>& pDeferred : std::as_const(t_lDeferred)) {
        if (!pDeferred->bRunning && isProjectCommand(pDeferred->scope)
            && (!pDeferred->scope.pProject || pDeferred->scope.pProject == pProject))
            return true;
    }
    return false;
}

RunningScriptCalls::QuitGoesFirst::QuitGoesFirst()
{
    ++t_iQuitsGoingFirst;
}

RunningScriptCalls::QuitGoesFirst::~QuitGoesFirst()
{
    if (--t_iQuitsGoingFirst == 0)
        queueReady();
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
    return false;
}

bool RunningScriptCalls::isClosing(const Host* pHost)
{
    for (const std::shared_ptr<Deferred>& pDeferred : std::as_const(t_lDeferred)) {
        if (!pDeferred->scope.bKeepInput && pDeferred->scope.concerns(pHost) && inEffect(*pDeferred))
            return true;
    }
    return false;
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
