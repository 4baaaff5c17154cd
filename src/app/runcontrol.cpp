// The run-control queue: which project command runs when.
#include "app/runcontrol.h"

#include "app/programquit.h"
#include "app/project.h"
#include "app/runningscriptcalls.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

// A ConnectAll or StartAll acts on each project as that project's own Connect or Start would: one it finds already
// connected or started it leaves as it is, its calls undisturbed. Decided the first time a project is looked at:
// from then until the command has run nothing else changes a project (it holds every command after it, and it is
// looked at only once those before it have finished).
class LeftAsItIs
{
public:
    explicit LeftAsItIs(RunControl::Kind eKind)
        : m_eKind(eKind)
    {
    }

    bool contains(const Project* pProject)
    {
        if (!pProject)
            return false;
        auto it = m_hDecided.constFind(pProject);
        if (it == m_hDecided.constEnd()) {
            it = m_hDecided.insert(pProject, m_eKind == RunControl::Kind::StartAll ? RunControl::isStarted(pProject)
                                                                                   : RunControl::isConnected(pProject));
        }
        return it.value();
    }

private:
    const RunControl::Kind m_eKind;
    QHash<const Project*, bool> m_hDecided;
};

struct Entry
{
    RunControl::Kind eKind = RunControl::Kind::Open;
    const Project* pProject = nullptr; // identity only: the command checks itself that the project is still open
    QPointer<Project> pTarget;         // for its state; null once the project has gone
    std::function<void()> fnRun;
    bool bQuit = false;
    bool bRunning = false;
    int iUndelivered = 0;     // a quit: requests a signal asked for that have not been handed on yet
    bool bEndedCalls = false; // it waited for calls of its hosts and ended them: they keep input until it has run
    std::shared_ptr<LeftAsItIs> pLeftAsItIs; // a ConnectAll or StartAll
};

using EntryPointer = std::shared_ptr<Entry>;

// Waiting and running commands, in the order given; a quit stands at the head.
thread_local QList<EntryPointer> t_lEntries;
// Commands running now, down the stack.
thread_local int t_iRunning = 0;
thread_local bool t_bPumpScheduled = false;
// Passes of the outermost event loop a command that waited lets go by before it runs, once a command has finished.
// Input the platform held back while that command ran (a device's hand-over turns take no user input) comes then:
// a window's close is read in one pass and delivered in the next, and goes to the head before the command runs.
constexpr int kPassesForHeldInput = 2;
thread_local int t_iPassesForHeldInput = 0;

bool isGuiThread()
{
    const QCoreApplication* pApplication = QCoreApplication::instance();
    return pApplication && pApplication->thread() == QThread::currentThread();
}

bool isAllProjects(RunControl::Kind eKind)
{
    return eKind >= RunControl::Kind::ConnectAll;
}

bool concernsAll(const Entry& entry)
{
    return entry.bQuit || isAllProjects(entry.eKind);
}

bool concerns(const Entry& entry, const Project* pProject)
{
    return !entry.bQuit && (entry.pProject == pProject || isAllProjects(entry.eKind));
}

// The state a command makes of the projects it concerns.
enum class State { Unchanged, Connected, Started, Stopped, Disconnected };

// In the aspect bConnection (connected) or not (started). A Disconnect stops a started project first, as its Stop
// would: it makes it stopped as well as disconnected, and never leaves it counted as started without its windows'
// work.
State stateMadeBy(RunControl::Kind eKind, bool bConnection)
{
    switch (eKind) {
    case RunControl::Kind::Connect:
    case RunControl::Kind::ConnectAll: return bConnection ? State::Connected : State::Unchanged;
    case RunControl::Kind::Start:
    case RunControl::Kind::StartAll: return bConnection ? State::Unchanged : State::Started;
    case RunControl::Kind::Stop:
    case RunControl::Kind::StopAll: return bConnection ? State::Unchanged : State::Stopped;
    case RunControl::Kind::Disconnect:
    case RunControl::Kind::DisconnectAll: return bConnection ? State::Disconnected : State::Stopped;
    default: return State::Unchanged;
    }
}

// What the command running now for pProject makes of it, in the aspect bConnection (connected) or not (started).
// At most one runs for a project: its commands run one at a time, and one of all projects holds the others.
State stateOfRunning(const Project* pProject, bool bConnection)
{
    for (const EntryPointer& pEntry : std::as_const(t_lEntries)) {
        if (!pEntry->bRunning || !concerns(*pEntry, pProject))
            continue;
        const State state = stateMadeBy(pEntry->eKind, bConnection);
        if (state != State::Unchanged)
            return state;
    }
    return State::Unchanged;
}

// Whether the command leaves the project's running calls alone: a Start of a project that counts as started, a
// Connect of one that counts as connected (a double click, a script that gives it twice). When it runs, what it
// would start or connect runs already, and it does nothing (nobody's start() or connect() runs again). A Stop or
// Disconnect ends the calls at their waits whatever the state, even where it has nothing else to do: that is how a
// loop a script runs in a project that was never started is stopped. A command of all projects decides this for
// each project (leavesAsItIs).
bool disturbsNoCall(const Entry& entry)
{
    switch (entry.eKind) {
    case RunControl::Kind::Start: return !entry.pTarget || RunControl::isStarted(entry.pTarget);
    case RunControl::Kind::Connect: return !entry.pTarget || RunControl::isConnected(entry.pTarget);
    default: return false;
    }
}

// Whether a command of all projects leaves pProject as it is.
bool leavesAsItIs(const Entry& entry, const Project* pProject)
{
    return entry.pLeftAsItIs && entry.pLeftAsItIs->contains(pProject);
}

// The script calls a command waits for: its project's, or every project's but those a command of all projects
// leaves as they are; a device stop's turns outside any command hold it too.
RunningScriptCalls::Scope callScope(const Entry& entry)
{
    RunningScriptCalls::Scope scope;
    scope.pProject = entry.pProject;
    scope.bKeepInput = entry.eKind != RunControl::Kind::Close;
    if (entry.pLeftAsItIs)
        scope.fnSpares = [pLeft = entry.pLeftAsItIs](const Project* pProject) { return pLeft->contains(pProject); };
    return scope;
}

bool waitsForCalls(const Entry& entry)
{
    if (entry.eKind == RunControl::Kind::Open || entry.eKind == RunControl::Kind::Delete || disturbsNoCall(entry))
        return false;
    return RunningScriptCalls::anyRunningFor(callScope(entry));
}

// Held: a command ahead of it comes first. WaitsForCommand: the command of its project that runs now comes first;
// that command's script calls end at their waits (a start() that sleeps in a loop would hold it for ever), but the
// stop sequence's own. WaitsForCalls: its turn has come but for calls of its project, which end.
enum class Turn { Held, WaitsForCommand, WaitsForCalls, Now };

// Whether the entry at index i may run: nothing ahead of it holds it, and no call it waits for runs.
Turn turnOf(qsizetype i)
{
    const Entry& entry = *t_lEntries.at(i);
    if (entry.bQuit)
        return t_iRunning == 0 && !RunningScriptCalls::anyRunningFor(RunningScriptCalls::Scope{}) ? Turn::Now
                                                                                                : Turn::Held;
    bool bBehindItsProjectsRunning = false;
    for (qsizetype j = 0; j < t_lEntries.size(); ++j) {
        const Entry& other = *t_lEntries.at(j);
        if (j == i || (j > i && !other.bRunning))
            continue;
        // A quit holds everything; a command of all projects everything after it, and it waits for all before.
        if (concernsAll(other) || concernsAll(entry))
            return Turn::Held;
        if (entry.pProject && other.pProject == entry.pProject) {
            if (!other.bRunning)
                return Turn::Held;
            bBehindItsProjectsRunning = true;
        }
    }
    if (bBehindItsProjectsRunning)
        return Turn::WaitsForCommand;
    return waitsForCalls(entry) ? Turn::WaitsForCalls : Turn::Now;
}

// The entry's project's calls end at their waits (or are cut, for a close): its turn has come but for them.
void endCallsOf(Entry& entry)
{
    if (disturbsNoCall(entry))
        return;
    entry.bEndedCalls = true;
    RunningScriptCalls::endCallsFor(callScope(entry));
}

void schedulePump();

void finish(const EntryPointer& pEntry)
{
    t_iPassesForHeldInput = kPassesForHeldInput;
    t_lEntries.removeOne(pEntry);
    schedulePump();
    RunningScriptCalls::resumeKeptInput();
}

// Whether the quit still holds the queue: it runs, waits for its turn, or a request a signal asked for (a first
// one's close, a second one's quit) has not been handed on yet. Whichever path delivered a quit before it, the
// queue stays held until every request asked for has run or been cancelled.
bool quitHolds(const Entry& quit)
{
    return quit.bRunning || quit.fnRun || quit.iUndelivered > 0;
}

void runEntry(const EntryPointer& pEntry)
{
    pEntry->bRunning = true;
    ++t_iRunning;
    const std::function<void()> fnRun = std::move(pEntry->fnRun);
    if (fnRun)
        fnRun();
    --t_iRunning;
    finish(pEntry);
}

// One command a step: the first in order whose turn has come. Those that wait only for calls end them.
void pump()
{
    t_bPumpScheduled = false;
    // Ending a call may close a dialog above it: the list is read anew for each entry.
    const QList<EntryPointer> lEntries = t_lEntries;
    for (const EntryPointer& pEntry : lEntries) {
        const qsizetype i = t_lEntries.indexOf(pEntry);
        if (i < 0 || pEntry->bRunning)
            continue;
        const Turn turn = turnOf(i);
        // A close of the program that waits ends the calls that began meanwhile.
        if (pEntry->bQuit && turn != Turn::Now && pEntry->fnRun)
            RunningScriptCalls::endCallsFor(RunningScriptCalls::Scope{});
        if (turn == Turn::WaitsForCalls || turn == Turn::WaitsForCommand) {
            endCallsOf(*pEntry);
            continue;
        }
        if (turn != Turn::Now)
            continue;
        if (!pEntry->bQuit) {
            // A nested loop (a script's sleep, a dialog, the turns themselves) is no place for the quit: it waits
            // for the command there anyway.
            if (t_iPassesForHeldInput > 0 && QThread::currentThread()->loopLevel() <= 1) {
                --t_iPassesForHeldInput;
                schedulePump();
                return;
            }
            runEntry(pEntry);
            return;
        }
        // The quit runs in its own frame (the window's close, the quit without saving), which comes back here
        // through quitTurn() and runs inside a QuitRuns. One a signal asked for holds everything until its close
        // is delivered.
        const std::function<void()> fnRetry = std::exchange(pEntry->fnRun, nullptr);
        if (!fnRetry)
            return;
        fnRetry();
        if (t_lEntries.contains(pEntry) && !quitHolds(*pEntry))
            finish(pEntry);
        schedulePump();
        return;
    }
    RunningScriptCalls::resumeKeptInput();
}

void schedulePump()
{
    if (t_bPumpScheduled || t_lEntries.isEmpty() || !isGuiThread())
        return;
    t_bPumpScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &pump, Qt::QueuedConnection);
}

EntryPointer quitEntry()
{
    if (!t_lEntries.isEmpty() && t_lEntries.constFirst()->bQuit)
        return t_lEntries.constFirst();
    auto pEntry = std::make_shared<Entry>();
    pEntry->bQuit = true;
    t_lEntries.prepend(pEntry);
    return pEntry;
}

const char* kindName(RunControl::Kind eKind)
{
    switch (eKind) {
    case RunControl::Kind::Open: return "open";
    case RunControl::Kind::Connect: return "connect";
    case RunControl::Kind::Start: return "start";
    case RunControl::Kind::Stop: return "stop";
    case RunControl::Kind::Disconnect: return "disconnect";
    case RunControl::Kind::Close: return "close";
    case RunControl::Kind::Delete: return "delete";
    case RunControl::Kind::ConnectAll:
    case RunControl::Kind::StartAll:
    case RunControl::Kind::StopAll:
    case RunControl::Kind::DisconnectAll: return "command of all projects";
    }
    return "";
}

} // namespace

bool RunControl::give(Kind eKind, Project* pProject, std::function<void()> fnRun)
{
    if (!isGuiThread()) {
        fnRun();
        return true;
    }
    if (ProgramQuit::isQuitting()) {
        qDebug().noquote() << QStringLiteral("RunControl::give: the program quits: the %1 is not run")
                                  .arg(QLatin1String(kindName(eKind)));
        return false;
    }
    auto pEntry = std::make_shared<Entry>();
    pEntry->eKind = eKind;
    pEntry->pProject = pProject;
    pEntry->pTarget = pProject;
    pEntry->fnRun = std::move(fnRun);
    if (eKind == Kind::ConnectAll || eKind == Kind::StartAll)
        pEntry->pLeftAsItIs = std::make_shared<LeftAsItIs>(eKind);
    t_lEntries.append(pEntry);
    const Turn turn = turnOf(t_lEntries.size() - 1);
    if (turn == Turn::Now) {
        runEntry(pEntry);
        return true;
    }
    qDebug().noquote() << QStringLiteral("RunControl::give: the %1 waits for its turn").arg(QLatin1String(kindName(eKind)));
    if (turn == Turn::WaitsForCalls || turn == Turn::WaitsForCommand)
        endCallsOf(*pEntry);
    return false;
}

bool RunControl::quitTurn(std::function<void()> fnRetry)
{
    if (!isGuiThread())
        return true;
    const EntryPointer pQuit = quitEntry();
    if (pQuit->bRunning) {
        pQuit->fnRun = std::move(fnRetry);
        return false;
    }
    if (turnOf(0) == Turn::Now)
        return true;
    pQuit->fnRun = std::move(fnRetry);
    // The calls of every project end now, but the stop sequence's, which is waited for.
    RunningScriptCalls::endCallsFor(RunningScriptCalls::Scope{});
    qDebug().noquote() << QStringLiteral("RunControl::quitTurn: the quit waits for the command or call running now");
    return false;
}

void RunControl::quitAsked()
{
    if (!isGuiThread())
        return;
    // Also asked during the quit's own question: the quit it asks for comes right after it, and nothing that waits
    // runs between them, while the question's loop ends and the request is handed on.
    ++quitEntry()->iUndelivered;
}

void RunControl::quitDelivered()
{
    if (!isGuiThread() || t_lEntries.isEmpty())
        return;
    const EntryPointer pQuit = t_lEntries.constFirst();
    if (!pQuit->bQuit)
        return;
    if (pQuit->iUndelivered > 0)
        --pQuit->iUndelivered;
    if (!quitHolds(*pQuit))
        finish(pQuit);
}

RunControl::QuitRuns::QuitRuns()
{
    if (!isGuiThread())
        return;
    const EntryPointer pQuit = quitEntry();
    pQuit->bRunning = true;
    pQuit->fnRun = nullptr;
    ++t_iRunning;
}

RunControl::QuitRuns::~QuitRuns()
{
    if (!isGuiThread())
        return;
    --t_iRunning;
    if (t_lEntries.isEmpty() || !t_lEntries.constFirst()->bQuit)
        return;
    const EntryPointer pQuit = t_lEntries.constFirst();
    pQuit->bRunning = false;
    // Asked again meanwhile (a second signal during its question, a retry of the close): that request runs next.
    if (quitHolds(*pQuit)) {
        schedulePump();
        return;
    }
    finish(pQuit);
}

int RunControl::dropWaiting()
{
    int iDropped = 0;
    const QList<EntryPointer> lEntries = t_lEntries;
    for (const EntryPointer& pEntry : lEntries) {
        if (pEntry->bRunning || pEntry->bQuit)
            continue;
        t_lEntries.removeOne(pEntry);
        ++iDropped;
    }
    if (iDropped > 0) {
        qDebug().noquote() << QStringLiteral("RunControl::dropWaiting: the program quits: %1 commands that waited for "
                                             "their turn are not run, nothing they would open, connect or start is "
                                             "done")
                                  .arg(iDropped);
        RunningScriptCalls::resumeKeptInput();
    }
    return iDropped;
}

void RunControl::reset()
{
    const QList<EntryPointer> lEntries = t_lEntries;
    for (const EntryPointer& pEntry : lEntries) {
        if (!pEntry->bRunning)
            t_lEntries.removeOne(pEntry);
    }
}

bool RunControl::busy(const Project* pProject)
{
    for (const EntryPointer& pEntry : std::as_const(t_lEntries)) {
        if (concerns(*pEntry, pProject))
            return true;
    }
    return false;
}

bool RunControl::isConnected(const Project* pProject)
{
    const State state = stateOfRunning(pProject, true);
    return state == State::Unchanged ? pProject->m_bConnected : state == State::Connected;
}

bool RunControl::isStarted(const Project* pProject)
{
    const State state = stateOfRunning(pProject, false);
    return state == State::Unchanged ? pProject->m_bStarted : state == State::Started;
}

bool RunControl::commandRuns()
{
    return t_iRunning > 0;
}

bool RunControl::inEffect(const Project* pProject, bool* pbCloses)
{
    *pbCloses = false;
    if (t_lEntries.isEmpty())
        return false;
    for (qsizetype i = 0; i < t_lEntries.size(); ++i) {
        const Entry& entry = *t_lEntries.at(i);
        if (entry.bQuit) {
            // A close of the program that waits for its turn: every host is closing, and no new call begins. Its
            // question is no quit yet.
            if (!entry.bRunning && entry.fnRun) {
                *pbCloses = true;
                return true;
            }
            continue;
        }
        if (!pProject || !concerns(entry, pProject))
            continue;
        // The project's first command, once nothing but calls hold it (or it is about to run as the next step).
        // While it runs, hosts whose calls it ended keep their input until it has finished; where it ended none,
        // they take their input as usual.
        if (entry.bRunning) {
            *pbCloses = entry.bEndedCalls && entry.eKind == Kind::Close;
            return entry.bEndedCalls && !leavesAsItIs(entry, pProject);
        }
        const Turn turn = turnOf(i);
        const bool bWaitsForCalls = turn == Turn::WaitsForCalls
                                    || (turn == Turn::WaitsForCommand
                                        && RunningScriptCalls::anyRunningFor(callScope(entry)));
        if ((bWaitsForCalls || turn == Turn::Now) && !disturbsNoCall(entry) && !leavesAsItIs(entry, pProject)) {
            *pbCloses = entry.eKind == Kind::Close;
            return true;
        }
        return false;
    }
    return false;
}

void RunControl::callsReturned()
{
    schedulePump();
}
