// The run-control queue: which project command runs when.
#include "app/runcontrol.h"

#include "app/programquit.h"
#include "app/runningscriptcalls.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace {

struct Entry
{
    RunControl::Kind eKind = RunControl::Kind::Open;
    const Project* pProject = nullptr; // identity only: the command checks itself that the project is still open
    std::function<void()> fnRun;
    std::function<bool()> fnDoesNothing;
    bool bQuit = false;
    bool bRunning = false;
    bool bAskedAgain = false; // a quit: asked for again while it ran (a second signal during its question)
    bool bEndedCalls = false; // it waited for calls of its hosts and ended them: they keep input until it has run
};

using EntryPointer = std::shared_ptr<Entry>;

// Waiting and running commands, in the order given; a quit stands at the head.
thread_local QList<EntryPointer> t_lEntries;
// Commands running now, down the stack.
thread_local int t_iRunning = 0;
thread_local bool t_bPumpScheduled = false;

bool isGuiThread()
{
    const QCoreApplication* pApplication = QCoreApplication::instance();
    return pApplication && pApplication->thread() == QThread::currentThread();
}

bool concernsAll(const Entry& entry)
{
    return entry.bQuit || entry.eKind == RunControl::Kind::AllProjects;
}

// The script calls a command waits for: its project's, or every project's; a device stop's turns outside any
// command hold it too.
RunningScriptCalls::Scope callScope(const Entry& entry)
{
    RunningScriptCalls::Scope scope;
    scope.pProject = entry.pProject;
    scope.bKeepInput = entry.eKind != RunControl::Kind::Close;
    return scope;
}

bool waitsForCalls(const Entry& entry)
{
    if (entry.eKind == RunControl::Kind::Open || entry.eKind == RunControl::Kind::Delete)
        return false;
    if (entry.fnDoesNothing && entry.fnDoesNothing())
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
    // A command that would leave its project as it is disturbs no call.
    if (entry.fnDoesNothing && entry.fnDoesNothing())
        return;
    entry.bEndedCalls = true;
    RunningScriptCalls::endCallsFor(callScope(entry));
}

void schedulePump();

void finish(const EntryPointer& pEntry)
{
    t_lEntries.removeOne(pEntry);
    schedulePump();
    RunningScriptCalls::resumeKeptInput();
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
        if (t_lEntries.contains(pEntry) && !pEntry->bRunning && !pEntry->fnRun)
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
    case RunControl::Kind::AllProjects: return "command of all projects";
    }
    return "";
}

} // namespace

bool RunControl::give(Kind eKind, Project* pProject, std::function<void()> fnRun, std::function<bool()> fnDoesNothing)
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
    pEntry->fnRun = std::move(fnRun);
    pEntry->fnDoesNothing = std::move(fnDoesNothing);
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
        pQuit->bAskedAgain = true;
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
    if (isGuiThread())
        quitEntry();
}

void RunControl::quitDelivered()
{
    if (!isGuiThread() || t_lEntries.isEmpty())
        return;
    const EntryPointer pQuit = t_lEntries.constFirst();
    if (pQuit->bQuit && !pQuit->bRunning && !pQuit->fnRun)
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
    if (std::exchange(pQuit->bAskedAgain, false)) {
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
        if (!pEntry->bQuit && (pEntry->pProject == pProject || pEntry->eKind == Kind::AllProjects))
            return true;
    }
    return false;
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
        if (!pProject || (entry.pProject != pProject && entry.eKind != Kind::AllProjects))
            continue;
        // The project's first command, once nothing but calls hold it (or it is about to run as the next step).
        // While it runs, hosts whose calls it ended keep their input until it has finished; where it ended none,
        // they take their input as usual.
        if (entry.bRunning) {
            *pbCloses = entry.bEndedCalls && entry.eKind == Kind::Close;
            return entry.bEndedCalls;
        }
        const Turn turn = turnOf(i);
        const bool bWaitsForCalls = turn == Turn::WaitsForCalls
                                    || (turn == Turn::WaitsForCommand
                                        && RunningScriptCalls::anyRunningFor(callScope(entry)));
        if ((bWaitsForCalls || turn == Turn::Now) && !(entry.fnDoesNothing && entry.fnDoesNothing())) {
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
