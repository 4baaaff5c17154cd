// The project tree of the main window: it owns the open projects and carries out every project command and
// the run controls, for the user and for scripts.
#pragma once

#include "app/message.h"
#include "app/runcontrol.h"

#include <QList>
#include <QMessageBox>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class ChildWindow;
class ConfigItem;
class MainWindow;
class Project;
class QMainWindow;
class QMouseEvent;
class QToolBar;
class QTreeWidgetItem;

// The tree of open projects in the main window's dock. It owns the open projects and runs every
// project-level command: open, new unnamed project, reopen the projects of the last run, rename, save,
// save as, hide and show windows, close, close all, the save questions at exit, and the run controls.
// One row per project with one row per project window below it. Scripts reach it as g_pProjectExplorer;
// every slot can be called from a script by name.
class ProjectExplorer : public QTreeWidget
{
    Q_OBJECT

public:
    // Asks whether to save a changed project; returns Save, Discard or Cancel. Replaceable so that tests
    // can answer without a modal box.
    using SaveQuestion = QMessageBox::StandardButton (*)(QWidget* pParent, const QString& strTitle,
                                                         const QString& strText);
    static SaveQuestion s_pfnSaveQuestion;

    explicit ProjectExplorer(QMainWindow* pMainWindow);
    ~ProjectExplorer() override;

    // A project counts as unnamed while it lives in a file "unnamed%1.vop" of the program directory
    // (relative path), or has no file name at all.
    static bool isUnnamed(const QString& strFileName);

    bool addProject(Project* pProject);
    Project* newUnnamedProject();
    int openProjects();
    void storeProject(Project* pProject);
    // Saves a project: a named one in place, an unnamed one through the save-as dialog. True when the
    // project was written and its backup made; false when the user cancelled or writing failed.
    bool saveProject(Project* pProject);
    // Moves the project to strFile (".vop" appended when missing) with every key it holds and makes the
    // new backup; an unnamed project's old file goes once the new one is written. False when the name is
    // refused or the file cannot be written; the project then keeps its file.
    bool saveProjectAs(Project* pProject, QString strFile);
    bool saveProjects();
    bool closeProjects();
    // The program ends without asking: every project is stopped, disconnected and closed; nothing is saved.
    // The backup of a project whose file holds unsaved work stays beside it; an untouched project leaves none.
    void abandonProjects();
    void projectActivated(Project* pProject);
    void hideConfigViewerToolBars();
    bool isClosing() const;
    void readGlobalSettings();
    void writeGlobalSettings();
    void createToolBar();
    void openProjectContextMenu(Project* pProject);
    // The menu of a viewer window's row: the window's scene object and the window.
    void openChildWindowContextMenu(ConfigItem* pConfigItem);
    void openConfigViewerContextMenu(ChildWindow* pChildWindow);

    void connectAllProjects();
    void disconnectAllProjects();
    void startAllScriptObjects();
    void stopAllScriptObjects();
    // The same, carried out at once: their commands when their turn comes, and a script's closing call in daemon
    // mode, which ends the program.
    void runConnectAll();
    void runDisconnectAll();
    void runStartAll();
    void runStopAll();
    // The steps of the run controls on the registry of thread objects (the all-project and the one-project
    // forms); the one-project forms act only on the records of that project.
    void openComObjects();
    void stopAllComObjects();
    void closeAllComObjects();
    void startComObjects(Project* pProject);
    void stopComObjects(Project* pProject);
    void closeComObjects(Project* pProject);
    // Number of open projects whose devices are open.
    int connectedProjects() const;

    MainWindow* m_pMainWindow = nullptr; // not owned; may be null
    QToolBar* m_pToolBar = nullptr;      // the help tool bar; owned by the main window once added
    QList<Project*> m_lProjects;         // owned, in the order of opening
    QStringList m_lLastProjectFiles;     // the projects open at the last exit; emptied by openProjects
    bool m_bClosingProjects = false;
    QPoint m_ptMenuPosition;
    Project* m_pSelectedProject = nullptr; // the project the project commands act on; not owned

Q_SIGNALS:
    void signalProjectClicked(Project* pProject);

public Q_SLOTS:
    void slotItemDoubleClicked(QTreeWidgetItem* pItem, int column);
    void slotItemClicked(const QModelIndex& iItemIndex);
    void slotRenameProject();
    void slotSaveProject();
    void slotSaveProjectAs();
    void slotCloseProject();
    void slotHideProjectWindows();
    void slotShowProjectWindows();
    void slotHelp();
    Project* openProject(QString strProject);
    bool closeProject(Project* pProject);
    void removeProject(Project* pProject);
    void startProject(Project* pProject);
    void stopProject(Project* pProject);
    int connectProject(Project* pProject);
    int disconnectProject(Project* pProject);
    // Hands a copy to every open project the target project names exactly, or to every open project (the
    // sender's included) for "BROADCAST"; a message to its own project goes nowhere.
    void sendMessage(Message msg);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    // Takes a closed project out of the list and the tree, and deletes it.
    void forgetProject(Project* pProject);
    // The project commands as the run-control queue carries them out, when their turn has come; a command that
    // is part of another (a close stops and disconnects) calls them directly.
    Project* runOpen(QString strProject);
    void runConnect(Project* pProject);
    void runDisconnect(Project* pProject);
    void runStart(Project* pProject);
    void runStop(Project* pProject);
    bool runClose(Project* pProject);
    // Gives the command to the run-control queue; true when it ran now. The command checks when it runs that the
    // project is still open.
    void giveAllProjectsCommand(RunControl::Kind eKind, void (ProjectExplorer::*pfnRun)());
    bool giveCommand(RunControl::Kind eKind, Project* pProject, void (ProjectExplorer::*pfnRun)(Project*));
    // Runs the save-as file dialog for pProject; false when the user cancelled or saving failed.
    bool askAndSaveProjectAs(Project* pProject);
    QMessageBox::StandardButton askSaveQuestion(const QString& strTitle);
    bool isOpenFile(const QString& strFileName) const;
    void setConnected(Project* pProject, bool bConnected);
    void showStatusMessage(const QString& strMessage);
    Project* currentProjectOfMainWindow() const;

    // Projects whose changes the user discarded at exit though no backup exists to go back to (a project
    // never saved); closing them does not ask the same question again.
    QList<Project*> m_lDiscardedWithoutBackup;
};

// The one explorer of the program run; set by its constructor.
extern ProjectExplorer* g_pProjectExplorer;
