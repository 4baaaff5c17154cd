// Run control of the open projects: connecting them to their devices and simulations through the shared
// registry of thread objects, starting and stopping them, and closing what no project uses any more.
#include "app/projectexplorer.h"

#include "app/runningscriptcalls.h"
#include "app/project.h"
#include "app/threadobjecthandle.h"
#include "app/treewidgetitem.h"
#include "devices/comthread.h"

#include <QDebug>
#include <QPointer>

// ---- run control --------------------------------------------------------------------------------------
// Connecting opens a project's devices and simulations as thread objects of the registry and wires its objects
// to them; starting starts its simulations and scripts. The registry is shared by all projects and devices of
// one name share one worker thread, so the operations for one project touch only that project's records and
// never stop or close a device that an object of another project still uses.
// A simulation's stop, disconnect and close turn the event loop until its script has returned: other projects'
// commands run meanwhile and change the registry, so a record is looked at by its project before its object, and
// the registry is searched anew after each of them.

namespace {

// Whether a record of another project that is still in use shares the device thread of handle.
bool usedByAnotherProject(const ThreadObjectHandle& handle, const Project* pProject)
{
    const ComThread* pThread = handle.comThread();
    if (!pThread)
        return false;
    for (const ThreadObjectHandle& other : std::as_const(g_lThreadObjectHandles)) {
        if (other.m_pObject == handle.m_pObject || other.comThread() != pThread || other.m_pProject == pProject)
            continue;
        if (other.m_iUsageCount > 0 || (other.m_pProject && other.m_pProject->m_bConnected))
            return true;
    }
    return false;
}

// Whether another record uses the device thread of record i.
bool threadSharedWithOthers(qsizetype i)
{
    const ComThread* pThread = g_lThreadObjectHandles.at(i).comThread();
    if (!pThread)
        return false;
    for (qsizetype j = 0; j < g_lThreadObjectHandles.size(); ++j) {
        if (j != i && g_lThreadObjectHandles.at(j).comThread() == pThread)
            return true;
    }
    return false;
}

// Takes record i out of the registry, (bStop: stops and) closes its object and deletes it.
void closeRecord(qsizetype i, bool bStop = false)
{
    ThreadObjectHandle handle = g_lThreadObjectHandles.takeAt(i);
    if (bStop)
        handle.stopDevice();
    handle.close();
    delete handle.m_pObject;
}

// The last unused record of pProject (bOwners: of a device object that owns its thread) to close now; -1 when none
// is left. An owner whose thread other records still use is kept for them, and no project holds it any more.
qsizetype nextUnusedRecord(const Project* pProject, bool bOwners)
{
    for (qsizetype i = g_lThreadObjectHandles.size() - 1; i >= 0; --i) {
        ThreadObjectHandle& handle = g_lThreadObjectHandles[i];
        if (handle.m_pProject != pProject || handle.m_iUsageCount != 0 || handle.ownsThread() != bOwners)
            continue;
        if (bOwners && threadSharedWithOthers(i)) {
            handle.m_pProject = nullptr;
            continue;
        }
        return i;
    }
    return -1;
}

// Closes the unused records of pProject; a null project means the records no project holds any more. A device
// object whose thread other records still use stays open until the last of them is closed: the objects that
// share a thread go before the one that owns it.
void closeUnusedRecords(const Project* pProject)
{
    for (const bool bOwners : {false, true}) {
        for (qsizetype i = nextUnusedRecord(pProject, bOwners); i >= 0; i = nextUnusedRecord(pProject, bOwners))
            closeRecord(i, !pProject);
    }
}

} // namespace

int ProjectExplorer::connectedProjects() const
{
    int n = 0;
    for (const Project* pProject : m_lProjects) {
        if (pProject->m_bConnected)
            ++n;
    }
    return n;
}

void ProjectExplorer::setConnected(Project* pProject, bool bConnected)
{
    pProject->m_bConnected = bConnected;
    if (auto* pRow = dynamic_cast<TreeWidgetItem*>(pProject->m_pTreeWidgetItem))
        pRow->setIcon(bConnected ? QStringLiteral("./images/disconnect.png") : QStringLiteral("./images/connect.png"));
}

int ProjectExplorer::connectProject(Project* pProject)
{
    if (pProject && m_lProjects.contains(pProject))
        giveCommand(RunControl::Kind::Connect, pProject, &ProjectExplorer::runConnect);
    return connectedProjects();
}

void ProjectExplorer::runConnect(Project* pProject)
{
    if (pProject->m_bConnected)
        return;
    pProject->readSettings();
    pProject->openComObjects();
    pProject->openSimObjects();
    pProject->connectConfigItems();
    startComObjects(pProject);
    setConnected(pProject, true);
}

int ProjectExplorer::disconnectProject(Project* pProject)
{
    if (pProject && m_lProjects.contains(pProject))
        giveCommand(RunControl::Kind::Disconnect, pProject, &ProjectExplorer::runDisconnect);
    return connectedProjects();
}

// A started project stops first, as its own Stop would: disconnecting takes its windows' and simulations' work
// away, and a project still counted as started would not start them again.
void ProjectExplorer::runDisconnect(Project* pProject)
{
    if (pProject->m_bStarted)
        runStop(pProject);
    if (!pProject->m_bConnected)
        return;
    stopComObjects(pProject);
    pProject->disconnectConfigItems();
    closeComObjects(pProject);
    setConnected(pProject, false);
}

// The project's devices were started when they were opened; its simulations start their devices here.
void ProjectExplorer::startComObjects(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::startComObjects");
    if (!pProject)
        return;
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles) {
        if (handle.getProject() == pProject)
            handle.startDevice();
    }
    pProject->startDevice();
}

// The devices stop first: what they have read and what waits in their links reaches the scene's objects before
// those stop (a DLT object settles what a stream left unfinished when it stops); then the scene and the
// simulations. Before them all, the simulations' stop() calls of a stop just before run to their end, side by
// side: what they send reaches the devices while those still run.
// Only this project's records are looked at: another project's may have been closed while a simulation was waited
// for.
void ProjectExplorer::stopComObjects(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::stopComObjects");
    if (!pProject)
        return;
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles) {
        if (handle.m_pProject == pProject)
            handle.waitForStopCalls();
    }
    const auto stopHandles = [&](bool bDevices) {
        for (ThreadObjectHandle handle : lHandles) {
            if (handle.m_pProject == pProject && (handle.comObject() != nullptr) == bDevices
                && handle.m_iUsageCount == 1 && !usedByAnotherProject(handle, pProject))
                handle.stopDevice();
        }
    };
    {
        // The devices stop first, then their rests go on together, in shared turns under one bound.
        const ComThread::StopTogether together;
        stopHandles(true);
    }
    pProject->stopDevice();
    stopHandles(false);
}

void ProjectExplorer::closeComObjects(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::closeComObjects");
    if (pProject)
        closeUnusedRecords(pProject);
    // Devices kept open for another project's objects whose last user has just gone.
    closeUnusedRecords(nullptr);
}

void ProjectExplorer::startProject(Project* pProject)
{
    if (pProject && m_lProjects.contains(pProject))
        giveCommand(RunControl::Kind::Start, pProject, &ProjectExplorer::runStart);
}

// A project that runs already starts only its simulations that do not run (opened anew by a Connect since): a
// simulation starts and stops once per change, and the project's windows only when it was not started.
void ProjectExplorer::runStart(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::startScriptObjects");
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles) {
        if (handle.m_pProject == pProject)
            handle.startSimulation();
    }
    if (!pProject->m_bStarted)
        pProject->startSimulation();
}

void ProjectExplorer::stopProject(Project* pProject)
{
    if (pProject && m_lProjects.contains(pProject))
        giveCommand(RunControl::Kind::Stop, pProject, &ProjectExplorer::runStop);
}

void ProjectExplorer::runStop(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::stopScriptObjects");
    if (pProject->m_bStarted)
        pProject->stopSimulation();
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles) {
        if (handle.m_pProject == pProject)
            handle.stopSimulation();
    }
}

// A command of all projects: it waits for every command given before it and holds those given after it.
void ProjectExplorer::giveAllProjectsCommand(RunControl::Kind eKind, void (ProjectExplorer::*pfnRun)())
{
    RunControl::give(eKind, nullptr, [pThis = QPointer<ProjectExplorer>(this), pfnRun]() {
        if (!pThis)
            return;
        (pThis.data()->*pfnRun)();
        // The run controls show what it has made of the project they act on.
        Q_EMIT pThis->signalProjectClicked(pThis->currentProjectOfMainWindow());
    });
}

void ProjectExplorer::connectAllProjects()
{
    giveAllProjectsCommand(RunControl::Kind::ConnectAll, &ProjectExplorer::runConnectAll);
}

// Each project as its own Connect would: one already connected is left as it is (its devices are not started again,
// which would throw away what they have read, and its simulations' connect() does not run again). The others all
// open first, then wire their objects, then start: a device one of them shares with another is open before either
// starts.
void ProjectExplorer::runConnectAll()
{
    QList<Project*> lConnecting;
    for (Project* pProject : std::as_const(m_lProjects)) {
        if (!pProject->m_bConnected)
            lConnecting.append(pProject);
    }
    for (Project* pProject : std::as_const(lConnecting))
        pProject->readSettings();
    openComObjects();
    for (Project* pProject : std::as_const(lConnecting))
        pProject->connectConfigItems();
    for (Project* pProject : std::as_const(lConnecting))
        startComObjects(pProject);
    for (Project* pProject : std::as_const(lConnecting))
        setConnected(pProject, true);
}

void ProjectExplorer::disconnectAllProjects()
{
    giveAllProjectsCommand(RunControl::Kind::DisconnectAll, &ProjectExplorer::runDisconnectAll);
}

// Each project as its own Disconnect would: a started one stops first.
void ProjectExplorer::runDisconnectAll()
{
    const QList<Project*> lProjects = m_lProjects;
    for (Project* pProject : lProjects) {
        if (m_lProjects.contains(pProject) && pProject->m_bStarted)
            runStop(pProject);
    }
    stopAllComObjects();
    for (Project* pProject : std::as_const(m_lProjects))
        pProject->disconnectConfigItems();
    closeAllComObjects();
    for (Project* pProject : std::as_const(m_lProjects))
        setConnected(pProject, false);
}

void ProjectExplorer::openComObjects()
{
    if (m_lProjects.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ProjectExplorer::openComObjects: ERROR: the list of projects is empty");
        return;
    }
    for (Project* pProject : std::as_const(m_lProjects)) {
        if (pProject->m_bConnected)
            continue;
        pProject->openComObjects();
        pProject->openSimObjects();
    }
}

// In the order of stopComObjects.
void ProjectExplorer::stopAllComObjects()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::stopAllComObjects");
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles)
        handle.waitForStopCalls();
    {
        const ComThread::StopTogether together;
        for (ThreadObjectHandle handle : lHandles) {
            if (handle.comObject())
                handle.stopDevice();
        }
    }
    for (Project* pProject : std::as_const(m_lProjects)) {
        if (pProject->m_bConnected)
            pProject->stopDevice();
    }
    for (ThreadObjectHandle handle : lHandles) {
        if (!handle.comObject())
            handle.stopDevice();
    }
}

// Objects that share a device thread go before the object that owns it.
void ProjectExplorer::closeAllComObjects()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::closeAllComObjects");
    for (const bool bOwners : {false, true}) {
        for (qsizetype i = 0; i < g_lThreadObjectHandles.size();) {
            if (g_lThreadObjectHandles.at(i).ownsThread() == bOwners)
                closeRecord(i);
            else
                ++i;
        }
    }
    g_lThreadObjectHandles.clear();
}

void ProjectExplorer::startAllScriptObjects()
{
    giveAllProjectsCommand(RunControl::Kind::StartAll, &ProjectExplorer::runStartAll);
}

// Each project as its own Start would: a simulation starts once per change, and a started project's windows do
// not start again (a panel's start() would set its timers a second time).
void ProjectExplorer::runStartAll()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::startAllScriptObjects");
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles)
        handle.startSimulation();
    for (Project* pProject : std::as_const(m_lProjects)) {
        if (!pProject->m_bStarted)
            pProject->startSimulation();
    }
}

void ProjectExplorer::stopAllScriptObjects()
{
    giveAllProjectsCommand(RunControl::Kind::StopAll, &ProjectExplorer::runStopAll);
}

// Each project as its own Stop would: the windows of a project that is not started are not stopped again.
void ProjectExplorer::runStopAll()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::stopAllScriptObjects");
    for (Project* pProject : std::as_const(m_lProjects)) {
        if (pProject->m_bStarted)
            pProject->stopSimulation();
    }
    const QList<ThreadObjectHandle> lHandles = g_lThreadObjectHandles;
    for (ThreadObjectHandle handle : lHandles)
        handle.stopSimulation();
}
