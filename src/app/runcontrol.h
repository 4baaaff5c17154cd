// The one queue that decides when a project command runs.
#pragma once

#include <functional>

class Project;

// Every project command (open, connect, start, stop, disconnect, close, delete) from any source (the tool bar, the
// menus, the explorer, a script for its own project or another one), the commands of all projects (ConnectAll,
// StartAll and their opposites) and the program's close or quit enter this queue in the order given. It runs them in
// the GUI thread, as steps of the event loop:
// - One project's commands run one at a time, in the order given; each once the one before has finished, that is
//   once it has returned: its scripts' stop() or disconnect() returned, its devices' hand-over turns ended and its
//   windows closed. A simulation's worker takes its project's commands in the order they were handed to it.
// - Different projects' commands do not wait for each other: one given while another project's command runs (in the
//   events its stop() or its hand-over turns pump) runs then. A command of all projects waits for every command
//   before it and holds every command after it.
// - A command also waits for the running script calls of its project: they end at their waits (code between two
//   waits runs whole, nothing after the wait that ended runs), or are cut when the project closes; the stop
//   sequence's own stop() and disconnect() run to their end. While a command is in effect for a project (its turn
//   has come and it waits only for those calls, or it runs as the next step, or it runs after it ended calls), that
//   project's hosts keep their input for after it, or drop it when the project closes. A command that ended no call
//   leaves its hosts their input while it runs.
// - A command judges the project's state when it runs, never when it is given, and as the queue has run it: a
//   command that has begun counts as done (a Start that runs makes the project started while its start() calls
//   still run). One that would leave the project as it is (a second Start, a Stop of a stopped project, the same
//   for Connect and Disconnect) does nothing to it when it runs: nobody's start(), stop(), connect() or
//   disconnect() runs again (the commands and the simulations check that themselves). Such a Start or Connect
//   disturbs no call either; a Stop or Disconnect still ends the project's calls at their waits, which is how a
//   script's loop in a project that was never started is stopped. A command of all projects acts on each project
//   as that project's own command would: a ConnectAll leaves a connected project, a StartAll a started one, and
//   their calls, as they are.
// - No command leaves a project half started. A Disconnect (also one of all projects, a script's, the daemon's
//   closing call) of a started project stops it first, as its own Stop would: its windows' and simulations' stop()
//   run once, then it is disconnected. From the moment it runs it counts as stopped as well as disconnected, so a
//   later Start starts it again. A Stop just before it leaves nothing for it to stop.
// - A command that runs when it is given returns its result; one that has to wait returns as if nothing had been
//   done yet (the caller reads the project's state as the queue has run it so far).
// - The program's close or quit goes to the head: from the moment it is asked for (a quit signal read, the window's
//   close, File > Exit, a quit without saving) nothing else begins. Input the platform held back while a command
//   ran (the window's close during a device's hand-over turns) is read before the next command that waited runs. It waits for the command running now and for
//   every running script call, then runs: while its save question waits nothing else runs, and a Cancel lets the
//   queue go on in order. Once the quit has begun, every command that waits is dropped with one line, and commands
//   given later are not run.
// GUI thread only: the queue of any other thread stays empty.
class RunControl
{
public:
    enum class Kind { Open, Connect, Start, Stop, Disconnect, Close, Delete, ConnectAll, StartAll, StopAll, DisconnectAll };

    // Gives a command of pProject (null for Open and the commands of all projects); fnRun carries it out. Returns
    // true when it ran now (or had nothing to do), false when it waits (or the program quits and it is not run).
    static bool give(Kind eKind, Project* pProject, std::function<void()> fnRun);

    // The project's state as the queue has run it: its flags, or what the command that runs for it now makes it.
    static bool isConnected(const Project* pProject);
    static bool isStarted(const Project* pProject);

    // The program's close or quit: it is asked for and goes to the head. True when its turn has come: the caller
    // runs it now, inside a QuitRuns. Otherwise the running calls are ended and fnRetry runs once the command
    // running now and every script call have returned.
    static bool quitTurn(std::function<void()> fnRetry);
    // A quit signal has been read and a request (a close, or a quit without saving) is to be handed on: nothing
    // else begins until it has run or been cancelled. Once per request handed on, also during the quit's own
    // question: the quit it asks for then comes right after that one, whatever path delivered the first.
    static void quitAsked();
    // A request the signal asked for has been handed on: once no request waits to be handed on, and no quit runs or
    // waits for its turn (nobody took it up, or it was cancelled), the queue goes on.
    static void quitDelivered();
    // While it lives the quit runs: its question, then the close of every project. Its end lets the queue go on (a
    // cancelled question), or runs the quit asked for meanwhile (a second signal).
    class QuitRuns
    {
    public:
        QuitRuns();
        ~QuitRuns();
        QuitRuns(const QuitRuns&) = delete;
        QuitRuns& operator=(const QuitRuns&) = delete;
    };
    // The quit has begun: the commands that wait are dropped, with one line; returns their number.
    static int dropWaiting();

    // The program's window is gone: what waits is dropped (a window made afresh in the same process starts anew).
    static void reset();
    // Whether a command of pProject waits or runs.
    static bool busy(const Project* pProject);
    // Whether any command runs now, further down the stack.
    static bool commandRuns();
    // Whether a command is in effect for the hosts of pProject (pbCloses: and closes them); RunningScriptCalls
    // asks this for every host that takes input.
    static bool inEffect(const Project* pProject, bool* pbCloses);
    // A script call has returned: a command that waited for it may run.
    static void callsReturned();
};
