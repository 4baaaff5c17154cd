// Keeps track of the script calls on the stack of a thread, so that nothing they use is deleted under them.
// Every thread that runs script hosts (the GUI thread, each simulation's worker) has its own record.
#pragma once

#include <QList>
#include <QPointer>

#include <functional>

class Project;
class QObject;

// The script calls running in the calling thread (a call that sleeps, runs a program or opens a dialog pumps
// events, and a window closed from those events must not be deleted under it). Script hosts report their
// outermost calls here; whoever deletes projects, windows or engines asks first, stops the running calls it
// concerns and comes back once they have returned.
//
// A host that is being stopped takes no more input (messages, timers, signal handlers, commands) until the
// command that stopped it has run; hosts ask isStopping() at every entry. A host that goes on after the command
// keeps that input, in order, for after it; only a closing host drops it. Project commands and the program's close
// are ordered by the run-control queue (RunControl); what waits here is the work of one host or scene object.
class RunningScriptCalls
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // Ends the running call as soon as control is back in the script, and every wait inside it.
        virtual void stopCall() = 0;
        // Ends the running call at its wait: at once when it waits now (a sleep, a nested loop, a wait for room),
        // else at its next wait; code between two waits runs whole, and none after the wait that ended it. The
        // host goes on after the command; its next call waits as written.
        virtual void cancelAtWaits() { stopCall(); }
        // Input the host kept while a command was in effect for it may run now.
        virtual void resumeInput() {}
        // What the host runs for: the project and the scene object; either may be null.
        virtual const Project* hostProject() const = 0;
        virtual const QObject* hostObject() const = 0;
        // Whether the running call is the stop sequence's own (a script's stop() or disconnect() its owner asked
        // for): it runs to its end, and a command that follows waits for it instead of stopping it. At a quit its
        // watchdog bounds it (ProgramQuit).
        virtual bool runsStopSequence() const { return false; }
        // Whether every command waits for it, whatever the command concerns (the event loop turning inside a
        // device's stop that no project command runs, whose commands would pull the stop's objects away under it).
        virtual bool holdsEveryCommand() const { return false; }
    };

    // The hosts a command concerns: one host, those of one scene object, of one project, or all when all are null.
    struct Scope
    {
        const Project* pProject = nullptr;
        const QObject* pObject = nullptr;
        const Host* pHost = nullptr;
        // The hosts go on after the command (start, stop, connect, disconnect): their running calls end at their
        // waits, and what waits for them is kept for after it. Otherwise they are closing: their calls are cut, and
        // what waits is dropped.
        bool bKeepInput = false;
        // Projects the command leaves as they are (a command of all projects on one already in the state it makes):
        // their hosts are neither waited for nor stopped.
        std::function<bool(const Project*)> fnSpares = nullptr;
        // Whether the command waits for pHost: the hosts it concerns, and a host that holds every command.
        bool covers(const Host* pHost) const;
        // Whether the command concerns pHost itself.
        bool concerns(const Host* pHost) const;
    };

    // Host thread: the outermost call of pHost starts or has returned.
    static void enter(Host* pHost);
    static void leave(Host* pHost);

    // While it lives, the event loop turns inside a stop sequence that must run to its end (a device's hand-over,
    // a simulation's stop() or disconnect()): a running call of pProject and pObject, which no command ends. The
    // commands that concern them wait for it, other projects' go on. One outside any command, where nothing holds
    // the project's commands, holds every command until it has ended.
    class StopSequenceWait : public Host
    {
    public:
        explicit StopSequenceWait(const Project* pProject = nullptr, QObject* pObject = nullptr);
        ~StopSequenceWait() override;
        StopSequenceWait(const StopSequenceWait&) = delete;
        StopSequenceWait& operator=(const StopSequenceWait&) = delete;
        void stopCall() override {}
        const Project* hostProject() const override { return m_pProject; }
        const QObject* hostObject() const override { return m_pObject.data(); }
        bool runsStopSequence() const override { return true; }
        bool holdsEveryCommand() const override { return !m_bOfACommand; }

    private:
        const Project* const m_pProject;
        const QPointer<QObject> m_pObject;
        const bool m_bOfACommand;
    };

    // Whether a call of any host of this thread is on the stack.
    static bool any();
    // The projects whose stop sequence runs in this thread (a script's stop() or disconnect(), or the wait for a
    // simulation's), each once, in the order the calls began; a device's stop that no project's command runs is
    // left out.
    static QList<const Project*> stopSequenceProjects();
    // Stops every running call of this thread (the program is to end), but a stop sequence's, which its watchdog
    // bounds.
    static void stopAll();
    // When calls of hosts in scope run: stops them (but a stop sequence's own, which is waited for) and runs fn,
    // queued into this thread, once the last of them has returned; returns true. While fn waits for calls of the
    // hosts it concerns, and from their return until it has run, those hosts take no input; while it waits only
    // for a host that holds every command, they take their input as usual: the command takes effect when it
    // runs. Otherwise returns false and does nothing: the caller goes on at once.
    static bool deferUntilReturned(std::function<void()> fn, Scope scope);
    // The same for the hosts of all projects, closing.
    static bool deferUntilReturned(std::function<void()> fn);
    // Whether a call of a host the scope covers runs; ends those calls the way the scope says (but a stop
    // sequence's own, which is waited for). For the run-control queue.
    static bool anyRunningFor(const Scope& scope);
    static void endCallsFor(const Scope& scope);
    // Hosts that kept input while a command was in effect for them take it up again, once none is.
    static void resumeKeptInput();
    // Deletes pObject once the calls of the hosts of pObject have returned (at once, deferred, when none runs).
    static void deleteWhenReturned(QObject* pObject);
    // Whether a command that waits for pHost's calls, or is about to run, concerns pHost.
    static bool isStopping(const Host* pHost);
    // Whether such a command closes pHost: its input is dropped, not kept.
    static bool isClosing(const Host* pHost);
    // Host thread: pHost keeps input until the commands in effect for it have run; it is told (resumeInput) once
    // none is left. A host going away says so (forget).
    static void resumeWhenNotStopping(Host* pHost);
    static void forget(Host* pHost);
};
