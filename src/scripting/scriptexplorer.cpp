// Forwards each command to the project explorer, deferring those that reload or delete the calling script.
#include "scripting/scriptexplorer.h"

#include "app/project.h"
#include "app/projectexplorer.h"
#include "scripting/script.h"

#include <QPointer>

#include <type_traits>

namespace {

// A command runs outside the script that asked for it: the time it waits for another project's hosts (a
// simulation's disconnect() that sleeps, a panel's stop()) or for a project to open is not the script's, so its
// watchdog does not count it and the script goes on with a fresh interval afterwards.
template <typename Fn>
auto outsideTheCall(Script* pScript, Fn fn)
{
    const bool bWasWaiting = pScript->m_watchdog.setWaiting(true);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        fn();
        pScript->m_watchdog.setWaiting(bWasWaiting);
    } else {
        auto result = fn();
        pScript->m_watchdog.setWaiting(bWasWaiting);
        return result;
    }
}

} // namespace

ScriptExplorer::ScriptExplorer(Script* pScript)
    : QObject(pScript)
    , m_pScript(pScript)
{
}

bool ScriptExplorer::isOwnProject(Project* pProject) const
{
    return pProject && pProject == m_pScript->ownProject();
}

void ScriptExplorer::slotItemDoubleClicked(QTreeWidgetItem* pItem, int column)
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotItemDoubleClicked(pItem, column);
}

void ScriptExplorer::slotItemClicked(QModelIndex iItemIndex)
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotItemClicked(iItemIndex);
}

void ScriptExplorer::slotRenameProject()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotRenameProject();
}

void ScriptExplorer::slotSaveProject()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotSaveProject();
}

void ScriptExplorer::slotSaveProjectAs()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotSaveProjectAs();
}

void ScriptExplorer::slotCloseProject()
{
    if (!g_pProjectExplorer)
        return;
    if (!isOwnProject(g_pProjectExplorer->m_pSelectedProject)) {
        outsideTheCall(m_pScript, []() { g_pProjectExplorer->slotCloseProject(); });
        return;
    }
    m_pScript->runAfterCall([]() {
        if (g_pProjectExplorer)
            g_pProjectExplorer->slotCloseProject();
    });
}

void ScriptExplorer::slotHideProjectWindows()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotHideProjectWindows();
}

void ScriptExplorer::slotShowProjectWindows()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotShowProjectWindows();
}

void ScriptExplorer::slotHelp()
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->slotHelp();
}

void ScriptExplorer::sendMessage(Message msg)
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->sendMessage(msg);
}

// Opening may take long (a big project, a loaded machine, a start that connects it): not the script's time.
Project* ScriptExplorer::openProject(QString strProject)
{
    if (!g_pProjectExplorer)
        return nullptr;
    return outsideTheCall(m_pScript, [&strProject]() { return g_pProjectExplorer->openProject(strProject); });
}

// The explorer checks again when the request runs: the project may have been closed meanwhile.
bool ScriptExplorer::closeProject(Project* pProject)
{
    if (!g_pProjectExplorer)
        return false;
    if (!isOwnProject(pProject))
        return outsideTheCall(m_pScript, [pProject]() { return g_pProjectExplorer->closeProject(pProject); });
    m_pScript->runAfterCall([pProject]() {
        if (g_pProjectExplorer && g_pProjectExplorer->m_lProjects.contains(pProject))
            g_pProjectExplorer->closeProject(pProject);
    });
    return true;
}

void ScriptExplorer::removeProject(Project* pProject)
{
    if (g_pProjectExplorer)
        g_pProjectExplorer->removeProject(pProject);
}

void ScriptExplorer::startProject(Project* pProject)
{
    if (g_pProjectExplorer)
        outsideTheCall(m_pScript, [pProject]() { g_pProjectExplorer->startProject(pProject); });
}

void ScriptExplorer::stopProject(Project* pProject)
{
    if (g_pProjectExplorer)
        outsideTheCall(m_pScript, [pProject]() { g_pProjectExplorer->stopProject(pProject); });
}

int ScriptExplorer::connectProject(Project* pProject)
{
    if (!g_pProjectExplorer)
        return 0;
    if (!isOwnProject(pProject))
        return outsideTheCall(m_pScript, [pProject]() { return g_pProjectExplorer->connectProject(pProject); });
    const int iConnected = g_pProjectExplorer->connectedProjects() + (pProject->m_bConnected ? 0 : 1);
    m_pScript->runAfterCall([pProject]() {
        if (g_pProjectExplorer && g_pProjectExplorer->m_lProjects.contains(pProject))
            g_pProjectExplorer->connectProject(pProject);
    });
    return iConnected;
}

int ScriptExplorer::disconnectProject(Project* pProject)
{
    if (!g_pProjectExplorer)
        return 0;
    if (!isOwnProject(pProject))
        return outsideTheCall(m_pScript, [pProject]() { return g_pProjectExplorer->disconnectProject(pProject); });
    const int iConnected = g_pProjectExplorer->connectedProjects() - (pProject->m_bConnected ? 1 : 0);
    m_pScript->runAfterCall([pProject]() {
        if (g_pProjectExplorer && g_pProjectExplorer->m_lProjects.contains(pProject))
            g_pProjectExplorer->disconnectProject(pProject);
    });
    return iConnected;
}
