// Opening, saving, renaming and closing projects with their questions, the tree's menus, the per-user list of
// open projects and messages between projects.
#include "app/projectexplorer.h"

#include "app/globals.h"
#include "app/inistreamedvalues.h"
#include "app/mainwindow.h"
#include "app/msgbox.h"
#include "app/programquit.h"
#include "app/project.h"
#include "app/runningscriptcalls.h"
#include "app/subwindow.h"
#include "app/treewidgetitem.h"
#include "devices/comthread.h"
#include "scene/childwindow.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QJSEngine>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

ProjectExplorer* g_pProjectExplorer = nullptr;

namespace {

const QString g_strGroup = QStringLiteral("MainWindow");
const QString g_strSaveQuestionText = QStringLiteral("Do you want to save the project\nbefore closing it?");

QMessageBox::StandardButton askQuestion(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    return QMessageBox::question(pParent, strTitle, strText,
                                 QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Discard, QMessageBox::Save);
}

bool isSameFile(const QString& strFile1, const QString& strFile2)
{
    return QFileInfo(strFile1).absoluteFilePath() == QFileInfo(strFile2).absoluteFilePath();
}

QMenu* newContextMenu(QWidget* pParent, const QString& strCaption)
{
    auto* pMenu = new QMenu(QStringLiteral("ProjectExplorer"), pParent);
    pMenu->addAction(strCaption)->setEnabled(false);
    pMenu->addSeparator();
    return pMenu;
}

} // namespace

ProjectExplorer::SaveQuestion ProjectExplorer::s_pfnSaveQuestion = askQuestion;

ProjectExplorer::ProjectExplorer(QMainWindow* pMainWindow)
    : m_pMainWindow(qobject_cast<MainWindow*>(pMainWindow))
{
    g_pProjectExplorer = this;
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Value")});

    if (m_pMainWindow)
        connect(this, &ProjectExplorer::signalProjectClicked, m_pMainWindow, &MainWindow::slotProjectClicked);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &ProjectExplorer::slotItemDoubleClicked);
    connect(this, &QTreeView::clicked, this, &ProjectExplorer::slotItemClicked);

    createToolBar();
    readGlobalSettings();
}

ProjectExplorer::~ProjectExplorer()
{
    if (g_pProjectExplorer == this)
        g_pProjectExplorer = nullptr;
}

bool ProjectExplorer::isUnnamed(const QString& strFileName)
{
    static const QRegularExpression reUnnamed(QStringLiteral("^unnamed.*.vop$"));
    return strFileName.isEmpty() || reUnnamed.match(strFileName).hasMatch();
}

Project* ProjectExplorer::currentProjectOfMainWindow() const
{
    return m_pMainWindow ? m_pMainWindow->m_pCurrentProject : nullptr;
}

bool ProjectExplorer::isOpenFile(const QString& strFileName) const
{
    for (const Project* pProject : m_lProjects) {
        if (isSameFile(pProject->m_strFileName, strFileName))
            return true;
    }
    return false;
}

void ProjectExplorer::showStatusMessage(const QString& strMessage)
{
    if (m_pMainWindow)
        m_pMainWindow->m_statusBar.showMessage(strMessage, 4000);
}

QMessageBox::StandardButton ProjectExplorer::askSaveQuestion(const QString& strTitle)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::askSaveQuestion:") << strTitle;
    return s_pfnSaveQuestion(this, strTitle, g_strSaveQuestionText);
}

// ---- opening ------------------------------------------------------------------------------------------

Project* ProjectExplorer::openProject(QString strProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::openProject: ") + strProject;
    // An open waits only for the program's close: one asked for during its question opens after a Cancel.
    const auto ppOpened = std::make_shared<QPointer<Project>>();
    QPointer<ProjectExplorer> pThis(this);
    RunControl::give(RunControl::Kind::Open, nullptr, [pThis, strProject, ppOpened]() {
        if (pThis)
            *ppOpened = pThis->runOpen(strProject);
    });
    return ppOpened->data();
}

Project* ProjectExplorer::runOpen(QString strProject)
{
    static const QRegularExpression reStart(QStringLiteral("^--start:"));
    const bool bStart = strProject.contains(reStart);
    strProject.remove(reStart);

    Project* pProject = nullptr;
    // Qt would die on a damaged streamed value in the file or in the backup that may be restored over it.
    QString strUnsafe;
    if (QFileInfo(strProject).isFile()
        && (!IniStreamedValues::fileIsSafe(strProject, &strUnsafe)
            || !IniStreamedValues::fileIsSafe(Project::backupFileName(strProject), &strUnsafe))) {
        qWarning().noquote() << QStringLiteral("ProjectExplorer::openProject: not opened:") << strUnsafe;
        MsgBox::warning(m_pMainWindow, QStringLiteral("Open Project"),
                        QStringLiteral("The project is not opened, a value in it cannot be read:\n") + strUnsafe);
        return nullptr;
    }
    if (QFileInfo(strProject).isFile()) {
        pProject = new Project(strProject, m_pMainWindow, this);
        // Asked before the scene window exists: it writes its frame into the file as soon as it opens.
        const bool bUnsavedWork = pProject->changed();
        if (!m_lProjects.contains(pProject))
            m_lProjects.append(pProject);
        hideConfigViewerToolBars();
        addProject(pProject);
        // The saved state is also the project as the program writes it; otherwise keys it adds on its own
        // (row expansion, window places) would count as changes the user never made. A file that differs
        // from a backup kept at opening holds unsaved work and is left for the save question. Either way the
        // file keeps the bytes it had (comments, key order), and so does its backup.
        if (!g_bDaemon && !bUnsavedWork)
            pProject->rememberWrittenState();
        pProject->putBackOpenedContent();
        if (bStart) {
            connectProject(pProject);
            startProject(pProject);
        }
        // Opening does not change the project the main window's run controls act on; they are refreshed.
        Q_EMIT signalProjectClicked(currentProjectOfMainWindow());
    }
    qDebug().noquote() << QStringLiteral("ProjectExplorer::openProject: m_lProjects.size=%1").arg(m_lProjects.size());
    return pProject;
}

bool ProjectExplorer::addProject(Project* pProject)
{
    if (!pProject)
        return false;
    auto* pRow = new TreeWidgetItem({pProject->m_strProjectName, QStringLiteral("Project"), pProject->m_strFileName},
                                    pProject, nullptr, QStringLiteral("./images/connect.png"));
    addTopLevelItem(pRow);
    m_pSelectedProject = pProject;
    const bool bResult = pProject->openConfigViewer(pRow);
    // Now that the rows exist, the stored expansion and the windows' settings apply.
    pProject->readSettings();
    return bResult;
}

Project* ProjectExplorer::newUnnamedProject()
{
    int n = 1;
    for (const Project* pProject : m_lProjects) {
        if (isUnnamed(pProject->m_strFileName))
            ++n;
    }
    // After a lower-numbered unnamed project was closed, the count can name a file that a project still
    // uses; that file is never taken away from it.
    while (isOpenFile(QStringLiteral("unnamed%1.vop").arg(n)))
        ++n;
    const QString strFile = QStringLiteral("unnamed%1.vop").arg(n);
    // A file left over from an earlier run, and its backup, which would otherwise be offered for restoring.
    QFile::remove(strFile);
    QFile::remove(Project::backupFileName(strFile));

    auto* pProject = new Project(strFile, m_pMainWindow, this);
    if (!m_lProjects.contains(pProject))
        m_lProjects.append(pProject);
    hideConfigViewerToolBars();
    addProject(pProject);
    // Written at once, so that an untouched new project has nothing to ask about; daemon mode keeps no
    // backups.
    if (!g_bDaemon)
        storeProject(pProject);
    if (ChildWindow* pConfigViewer = pProject->m_pConfigViewer) {
        if (pConfigViewer->getSubWindow())
            pConfigViewer->getSubWindow()->show();
        pConfigViewer->m_bHidden = false;
    }
    Q_EMIT signalProjectClicked(currentProjectOfMainWindow());
    return pProject;
}

int ProjectExplorer::openProjects()
{
    const QStringList lFiles = m_lLastProjectFiles;
    for (const QString& strFile : lFiles)
        openProject(strFile);
    m_lLastProjectFiles.clear();
    hideConfigViewerToolBars();
    return int(m_lProjects.size());
}

// ---- rows ---------------------------------------------------------------------------------------------

void ProjectExplorer::slotItemClicked(const QModelIndex& iItemIndex)
{
    auto* pRow = dynamic_cast<TreeWidgetItem*>(itemFromIndex(iItemIndex));
    if (!pRow)
        return;
    m_pSelectedProject = pRow->m_pProject;
    if (!pRow->m_pSubWindow) {
        qDebug().noquote() << QStringLiteral("ProjectExplorer::slotItemClicked: Check if this item is a project item");
    } else if (!pRow->m_pSubWindow->isHidden()) {
        pRow->m_pSubWindow->raise();
        pRow->m_pSubWindow->activateWindow();
        pRow->m_pSubWindow->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT signalProjectClicked(pRow->m_pProject);
}

// Only the frame and the flag change; the window writes "Hidden" with its next settings write.
void ProjectExplorer::slotItemDoubleClicked(QTreeWidgetItem* pItem, int column)
{
    Q_UNUSED(column)
    auto* pRow = dynamic_cast<TreeWidgetItem*>(pItem);
    if (!pRow || !pRow->m_pSubWindow)
        return;
    ChildWindow* pChildWindow = pRow->m_pSubWindow->m_pChildWindow;
    const bool bShow = pRow->m_pSubWindow->isHidden();
    pRow->m_pSubWindow->setVisible(bShow);
    if (pChildWindow)
        pChildWindow->m_bHidden = !bShow;
}

void ProjectExplorer::mousePressEvent(QMouseEvent* pEvent)
{
    m_ptMenuPosition = pEvent->globalPosition().toPoint();
    auto* pRow = dynamic_cast<TreeWidgetItem*>(itemAt(pEvent->position().toPoint()));
    if (pRow && pEvent->button() == Qt::RightButton) {
        if (!pRow->m_pSubWindow) {
            // The menu belongs to the selected project, not necessarily to the row under the pointer.
            openProjectContextMenu(m_pSelectedProject);
        } else if (ChildWindow* pChildWindow = pRow->m_pSubWindow->m_pChildWindow) {
            if (qobject_cast<ChildWindowConfigViewer*>(pChildWindow))
                openConfigViewerContextMenu(pChildWindow);
            else
                openChildWindowContextMenu(pChildWindow->m_pConfigItem);
        }
    }
    QTreeWidget::mousePressEvent(pEvent);
}

void ProjectExplorer::openProjectContextMenu(Project* pProject)
{
    if (!pProject)
        return;
    qDebug().noquote() << QStringLiteral("ProjectExplorer::openProjectContextMenu: for project ") +
                              pProject->m_strProjectName;
    QMenu* pMenu = newContextMenu(this, tr("Project: %1").arg(pProject->m_strProjectName));
    const QIcon icon(QStringLiteral("./images/configure.png"));
    pMenu->addAction(icon, tr("&Rename Project"), this, &ProjectExplorer::slotRenameProject);
    pMenu->addSeparator();
    pMenu->addAction(icon, tr("&Save"), this, &ProjectExplorer::slotSaveProject);
    pMenu->addAction(icon, tr("Save &as ..."), this, &ProjectExplorer::slotSaveProjectAs);
    pMenu->addAction(icon, tr("&Close"), this, &ProjectExplorer::slotCloseProject);
    pMenu->addSeparator();
    pMenu->addAction(icon, tr("&Hide SubWindows"), this, &ProjectExplorer::slotHideProjectWindows);
    pMenu->addAction(icon, tr("&Show SubWindows"), this, &ProjectExplorer::slotShowProjectWindows);
    if (!m_ptMenuPosition.isNull())
        pMenu->move(m_ptMenuPosition);
    pMenu->exec(pMenu->pos());
    delete pMenu;
}

void ProjectExplorer::openChildWindowContextMenu(ConfigItem* pConfigItem)
{
    if (!pConfigItem)
        return;
    qDebug().noquote() << QStringLiteral("ProjectExplorer::openChildWindowContextMenu: for ConfigItem ") +
                              pConfigItem->m_strTitle;
    QMenu* pMenu = newContextMenu(this, tr("ConfigItem: %1").arg(pConfigItem->m_strTitle));
    const QIcon icon(QStringLiteral("./images/configure.png"));
    pMenu->addAction(icon, tr("&Open ConfigureDialog"), pConfigItem, &ConfigItem::slotConfigure);
    pMenu->addSeparator();
    if (ChildWindow* pChildWindow = pConfigItem->m_pChildWindow) {
        if (pChildWindow->m_bDetached)
            pMenu->addAction(icon, tr("&Attach ChildWindow"), pChildWindow, &ChildWindow::attach);
        else
            pMenu->addAction(icon, tr("&Detach ChildWindow"), pChildWindow, &ChildWindow::detach);
    }
    pMenu->addAction(icon, tr("&Move ChildWindow"), pConfigItem, &ConfigItem::slotMove);
    if (!m_ptMenuPosition.isNull())
        pMenu->move(m_ptMenuPosition);
    pMenu->exec(pMenu->pos());
    delete pMenu;
}

void ProjectExplorer::openConfigViewerContextMenu(ChildWindow* pChildWindow)
{
    if (!pChildWindow)
        return;
    qDebug().noquote() << QStringLiteral("ProjectExplorer::openConfigViewerContextMenu: for ChildWindow ") +
                              pChildWindow->m_strTitle;
    QMenu* pMenu = newContextMenu(this, tr("ConfigItem: %1").arg(pChildWindow->m_strTitle));
    pMenu->addAction(QIcon(QStringLiteral("./images/configure.png")), tr("&Move ChildWindow"), pChildWindow,
                     &ChildWindow::moveSubWindow);
    if (!m_ptMenuPosition.isNull())
        pMenu->move(m_ptMenuPosition);
    pMenu->exec(pMenu->pos());
    delete pMenu;
}

void ProjectExplorer::slotRenameProject()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotRenameProject");
    if (!m_pSelectedProject)
        return;
    // The project may close while the dialog waits (a script, a signal that ends the program).
    const QPointer<Project> pProject = m_pSelectedProject;
    const QString strOldName = pProject->m_strProjectName;
    const QString strName = pProject->showRenameDialog(QStringLiteral("Rename Project"));
    // A cancelled rename changes nothing, the file included.
    if (!pProject || strName == strOldName)
        return;
    pProject->setProjectName(strName);
    pProject->writeSettings();
}

void ProjectExplorer::slotHideProjectWindows()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotHideProjectWindows");
    if (m_pSelectedProject)
        m_pSelectedProject->hideWindows();
}

void ProjectExplorer::slotShowProjectWindows()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotShowProjectWindows");
    if (m_pSelectedProject)
        m_pSelectedProject->showWindows();
}

void ProjectExplorer::slotHelp()
{
    const QUrl url =
        QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/") + QStringLiteral("pageProjectExplorer.html"));
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ProjectExplorer::createToolBar()
{
    if (m_pToolBar || !m_pMainWindow)
        return;
    m_pToolBar = new QToolBar(tr("Project Explorer"), this);
    m_pToolBar->setObjectName(QStringLiteral("ProjectExplorerToolBar"));
    QAction* pAction = m_pToolBar->addAction(
        QIcon(ConfigItem::createOverlayIcon(QStringLiteral("./images/help.png"),
                                            QStringLiteral("./images/projectexplorer.png"))),
        QStringLiteral("ProjectExplorer Help"));
    connect(pAction, &QAction::triggered, this, &ProjectExplorer::slotHelp);
    m_pMainWindow->addToolBar(m_pToolBar);
}

void ProjectExplorer::projectActivated(Project* pProject)
{
    if (pProject)
        Q_EMIT signalProjectClicked(pProject);
}

void ProjectExplorer::hideConfigViewerToolBars()
{
    if (m_bClosingProjects)
        return;
    for (Project* pProject : std::as_const(m_lProjects))
        pProject->hideConfigViewerToolBar();
}

bool ProjectExplorer::isClosing() const
{
    return m_bClosingProjects;
}

// Scripts call this by name; a pointer that is not an open project is never followed.
void ProjectExplorer::removeProject(Project* pProject)
{
    if (!pProject || !m_lProjects.contains(pProject))
        return;
    QPointer<ProjectExplorer> pThis(this);
    QPointer<Project> pTarget(pProject);
    RunControl::give(RunControl::Kind::Delete, pProject, [pThis, pTarget]() {
        if (pThis && pTarget && pThis->m_lProjects.contains(pTarget.data()))
            pTarget->removeProjectFile();
    });
}

// ---- saving -------------------------------------------------------------------------------------------

void ProjectExplorer::storeProject(Project* pProject)
{
    if (!pProject)
        return;
    pProject->writeSettings();
    pProject->store();
}

bool ProjectExplorer::saveProject(Project* pProject)
{
    if (!pProject)
        return false;
    if (isUnnamed(pProject->m_strFileName))
        return askAndSaveProjectAs(pProject);
    storeProject(pProject);
    // The backup equals the file only when both were written: anything else must not be called saved.
    if (pProject->changed()) {
        MsgBox::warning(this, QStringLiteral("Save Project"),
                        QStringLiteral("Project %1 could not be saved to\n%2")
                            .arg(pProject->m_strProjectName, pProject->m_strFileName));
        return false;
    }
    return true;
}

void ProjectExplorer::slotSaveProject()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProject");
    Project* pProject = m_pSelectedProject;
    if (!pProject || !m_lProjects.contains(pProject))
        return;
    if (saveProject(pProject))
        showStatusMessage(QStringLiteral("Project %1 saved").arg(pProject->m_strProjectName));
}

void ProjectExplorer::slotSaveProjectAs()
{
    if (m_pSelectedProject && m_lProjects.contains(m_pSelectedProject))
        askAndSaveProjectAs(m_pSelectedProject);
}

bool ProjectExplorer::askAndSaveProjectAs(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: old name=") + pProject->m_strProjectName;
    if (isUnnamed(pProject->m_strFileName))
        qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: strUnnamed=") + pProject->m_strFileName;
    // Nobody could answer a file dialog on the daemon's invisible screen.
    if (g_bDaemon) {
        qInfo().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: no file dialog in daemon mode, not saved:")
                          << pProject->m_strFileName;
        return false;
    }
    QFileDialog dialog(this, QStringLiteral("Save Project as"), QString(),
                       QStringLiteral("Vorantis Project Files (*.vop)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return saveProjectAs(pProject, dialog.selectedFiles().constFirst());
}

bool ProjectExplorer::saveProjectAs(Project* pProject, QString strFile)
{
    if (!pProject)
        return false;
    if (!strFile.endsWith(QStringLiteral(".vop")))
        strFile += QStringLiteral(".vop");
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: new name=") + strFile;
    if (strFile.isEmpty() || isUnnamed(strFile)) {
        qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: file name is invalid: ") + strFile;
        return false;
    }

    const QString strOldFile = pProject->m_strFileName;
    const bool bWasUnnamed = isUnnamed(strOldFile);
    const bool bOwnedOldBackup = pProject->ownsBackup();
    const bool bSameFile = isSameFile(strOldFile, strFile);
    // The new file starts as a copy of the project's file, so that it keeps every group and key, also those
    // that only a configuration dialog writes; the project then writes its own groups over it.
    if (!bSameFile) {
        QString strError;
        bool bReady = true;
        if (QFileInfo::exists(strOldFile)) {
            bReady = Project::copyFile(strOldFile, strFile, &strError);
        } else if (QFileInfo::exists(strFile) && !QFile::remove(strFile)) {
            strError = QStringLiteral("cannot replace %1").arg(strFile);
            bReady = false;
        }
        if (!bReady) {
            qWarning().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs:") << strError;
            MsgBox::warning(this, QStringLiteral("Save Project as"),
                            QStringLiteral("The project could not be saved as\n%1\n%2").arg(strFile, strError));
            return false;
        }
    }
    pProject->setFileName(strFile);
    pProject->writeSettings();
    if (!QFileInfo::exists(strFile)) {
        qWarning().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: not written:") << strFile;
        MsgBox::warning(this, QStringLiteral("Save Project as"),
                        QStringLiteral("The project could not be saved as\n%1").arg(strFile));
        pProject->setFileName(strOldFile);
        return false;
    }
    pProject->store();

    // An unnamed project's file is a scratch file of the program directory; it goes, with its backup, only
    // once the project lives in its new file.
    if (bWasUnnamed && !bSameFile && !strOldFile.isEmpty()) {
        QFile::remove(strOldFile);
        QFile::remove(Project::backupFileName(strOldFile));
        qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: removed ") + strOldFile;
    } else if (!bSameFile && bOwnedOldBackup && !strOldFile.isEmpty()) {
        // The old file stays the user's; its backup was this project's and would greet the next opening of
        // the old file as a stale backup.
        QFile::remove(Project::backupFileName(strOldFile));
        qDebug().noquote() << QStringLiteral("ProjectExplorer::slotSaveProjectAs: removed the backup of ") + strOldFile;
    }
    return true;
}

// ---- closing ------------------------------------------------------------------------------------------

bool ProjectExplorer::giveCommand(RunControl::Kind eKind, Project* pProject, void (ProjectExplorer::*pfnRun)(Project*))
{
    QPointer<ProjectExplorer> pThis(this);
    QPointer<Project> pTarget(pProject);
    return RunControl::give(eKind, pProject, [pThis, pTarget, pfnRun]() {
        if (pThis && pTarget && pThis->m_lProjects.contains(pTarget.data()))
            (pThis.data()->*pfnRun)(pTarget.data());
    });
}

bool ProjectExplorer::closeProject(Project* pProject)
{
    if (!pProject)
        pProject = m_pSelectedProject;
    if (!pProject)
        return true;
    if (!m_lProjects.contains(pProject)) {
        qDebug().noquote() << QStringLiteral("ProjectExplorer::closeProject: not an open project");
        return true;
    }
    const auto pbClosed = std::make_shared<bool>(false);
    QPointer<ProjectExplorer> pThis(this);
    QPointer<Project> pTarget(pProject);
    const bool bRan = RunControl::give(RunControl::Kind::Close, pProject, [pThis, pTarget, pbClosed]() {
        if (pThis && pTarget && pThis->m_lProjects.contains(pTarget.data()))
            *pbClosed = pThis->runClose(pTarget.data());
    });
    // A close that waits for its turn has not closed the project yet.
    return bRan && *pbClosed;
}

bool ProjectExplorer::runClose(Project* pProject)
{
    bool bRestore = false;
    const bool bAnswered = m_lDiscardedWithoutBackup.removeAll(pProject) > 0;
    if (!g_bDaemon && !bAnswered && pProject->changed()) {
        const QMessageBox::StandardButton answer =
            askSaveQuestion(QStringLiteral("Project %1 has changed!").arg(pProject->m_strProjectName));
        if (answer == QMessageBox::Save) {
            // A save that did not happen (dialog cancelled, file not writable) keeps the project open.
            if (!saveProject(pProject))
                return false;
        } else if (answer == QMessageBox::Discard) {
            bRestore = true;
        } else {
            return false;
        }
    }
    // The devices of a closing project must not outlive its objects.
    if (pProject->m_bStarted)
        runStop(pProject);
    if (pProject->m_bConnected)
        runDisconnect(pProject);
    pProject->closeConfigViewer();
    // Unchanged means the file differs from the saved state at most by the program's own way of writing it: the
    // saved bytes go back, so that a hand-written file keeps its comments and order. An explicit Discard restores
    // even a file that has gone.
    if (bRestore || (!g_bDaemon && pProject->ownsBackup() && QFileInfo::exists(pProject->m_strFileName)))
        pProject->restore();

    forgetProject(pProject);
    return true;
}

void ProjectExplorer::forgetProject(Project* pProject)
{
    m_lProjects.removeAll(pProject);
    if (m_pSelectedProject == pProject)
        m_pSelectedProject = nullptr;
    if (m_pMainWindow && m_pMainWindow->m_pCurrentProject == pProject)
        m_pMainWindow->m_pCurrentProject = nullptr;
    delete pProject->m_pTreeWidgetItem;
    delete pProject;
    Q_EMIT signalProjectClicked(currentProjectOfMainWindow());
}

void ProjectExplorer::slotCloseProject()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::slotCloseProject");
    Project* pProject = m_pSelectedProject;
    if (!pProject)
        return;
    if (isUnnamed(pProject->m_strFileName) && !g_bDaemon) {
        const QMessageBox::StandardButton answer = askSaveQuestion(QStringLiteral("Unnamed project"));
        if (answer == QMessageBox::Save) {
            if (!askAndSaveProjectAs(pProject))
                return;
        } else if (answer != QMessageBox::Discard) {
            return;
        }
    }
    closeProject(pProject);
    m_pSelectedProject = nullptr;
}

bool ProjectExplorer::closeProjects()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::closeProjects");
    if (m_lProjects.isEmpty())
        return true;
    writeGlobalSettings();
    m_bClosingProjects = true;
    // The devices of all projects hand their rests on within one bound, however many projects there are.
    const ComThread::HandOverBound handOverBound;
    bool bAllClosed = true;
    const QList<Project*> lProjects = m_lProjects;
    for (Project* pProject : lProjects) {
        // The program's close is itself the command that runs now: it closes each project at once. Closing all
        // from the menu gives one close for each to the queue.
        const bool bClosed = ProgramQuit::isQuitting() ? (!m_lProjects.contains(pProject) || runClose(pProject))
                                                       : closeProject(pProject);
        if (!bClosed)
            bAllClosed = false;
    }
    // Projects that stayed open, or are opened later, report their windows again.
    m_bClosingProjects = false;
    return bAllClosed;
}

void ProjectExplorer::abandonProjects()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::abandonProjects");
    const ComThread::HandOverBound handOverBound;
    const QList<Project*> lProjects = m_lProjects;
    for (Project* pProject : lProjects) {
        // A file that differs from its backup holds unsaved work: the backup, the last saved state, stays for the
        // next start to offer. An untouched project keeps its file as it was opened and leaves no backup behind.
        const bool bOwnBackup = !g_bDaemon && pProject->ownsBackup();
        const bool bUnsavedWork = bOwnBackup && pProject->changed();
        if (pProject->m_bStarted)
            runStop(pProject);
        if (pProject->m_bConnected)
            runDisconnect(pProject);
        pProject->closeConfigViewer();
        if (bUnsavedWork)
            pProject->keepBackupAtClose();
        else if (bOwnBackup)
            pProject->restore();
        forgetProject(pProject);
    }
}

bool ProjectExplorer::saveProjects()
{
    qDebug().noquote() << QStringLiteral("ProjectExplorer::saveProjects");
    m_lDiscardedWithoutBackup.clear();
    const QList<Project*> lProjects = m_lProjects;
    for (Project* pProject : lProjects) {
        m_pSelectedProject = pProject;
        if (g_bDaemon) {
            // The changes since the last save are dropped where this project saved. A daemon makes no backup, and
            // one lying beside the file was left by another run: it is stale or not, and is never used.
            pProject->restore();
            continue;
        }
        pProject->writeSettings();
        if (!pProject->changed())
            continue;
        const QMessageBox::StandardButton answer =
            askSaveQuestion(QStringLiteral("Project %1 has changed!").arg(pProject->m_strProjectName));
        if (answer == QMessageBox::Save) {
            if (!saveProject(pProject)) {
                m_lDiscardedWithoutBackup.clear();
                return false;
            }
        } else if (answer == QMessageBox::Discard) {
            if (QFileInfo::exists(Project::backupFileName(pProject->m_strFileName)))
                pProject->restore();
            else
                m_lDiscardedWithoutBackup.append(pProject);
        } else {
            m_lDiscardedWithoutBackup.clear();
            return false;
        }
    }
    return true;
}

// ---- per-user settings --------------------------------------------------------------------------------

void ProjectExplorer::readGlobalSettings()
{
    // Until the user has widths of their own, the columns fit a project name and the longest row type;
    // 20 pixels would show neither.
    const int iColumn0 = indentation() + style()->pixelMetric(QStyle::PM_SmallIconSize) + fontMetrics().horizontalAdvance(QStringLiteral("x")) * 18;
    const int iColumn1 = fontMetrics().horizontalAdvance(QStringLiteral("TranslatorObject")) + 12;
    const int aiDefaultWidths[3] = {iColumn0, iColumn1, 20};
    QSettings settings;
    settings.beginGroup(g_strGroup);
    for (int i = 0; i < 3; ++i) {
        const QVariant vWidth = settings.value(QStringLiteral("ProjectExplorerColumn%1Width").arg(i));
        setColumnWidth(i, vWidth.isValid() ? vWidth.toInt() : aiDefaultWidths[i]);
    }
    const QStringList lFiles = settings.value(QStringLiteral("ProjectFile")).toStringList();
    for (const QString& strFile : lFiles) {
        if (!m_lLastProjectFiles.contains(strFile))
            m_lLastProjectFiles.append(strFile);
    }
    settings.endGroup();
}

void ProjectExplorer::writeGlobalSettings()
{
    QSettings settings;
    settings.beginGroup(g_strGroup);
    for (int i = 0; i < 3; ++i)
        settings.setValue(QStringLiteral("ProjectExplorerColumn%1Width").arg(i), columnWidth(i));
    qDebug().noquote() << QStringLiteral("ProjectExplorer::writeGlobalSettings: write the settings of %1 projects")
                              .arg(m_lProjects.size());
    QStringList lFiles;
    for (const Project* pProject : std::as_const(m_lProjects)) {
        if (!isUnnamed(pProject->m_strFileName))
            lFiles.append(pProject->m_strFileName);
    }
    qDebug().noquote() << QStringLiteral("ProjectExplorer::writeGlobalSettings: write the settings of %1 projects")
                              .arg(lFiles.size());
    if (!lFiles.isEmpty())
        settings.setValue(QStringLiteral("ProjectFile"), lFiles);
    settings.endGroup();
}

// ---- messages between projects -------------------------------------------------------------------------------

void ProjectExplorer::sendMessage(Message msg)
{
    // A project's own messages are delivered inside its scene, never here.
    if (msg.m_strTargetProject == msg.m_strSourceProject)
        return;
    const bool bBroadcast = msg.m_strTargetProject == QLatin1String("BROADCAST");
    // A receiving project may close projects; only those still open get the message.
    const QList<Project*> lProjects = m_lProjects;
    for (Project* pProject : lProjects) {
        if (!m_lProjects.contains(pProject))
            continue;
        if (bBroadcast || pProject->m_strProjectName == msg.m_strTargetProject)
            pProject->receiveMessage(msg);
    }
}
