// The program's one top-level window: the MDI area with every open project's windows, the menus, the run
// controls, the project tree dock and the status line.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringList>

#include <memory>

class Project;
class ProjectExplorer;
class QAction;
class QDockWidget;
class QMdiSubWindow;
class QToolBar;
class Ui_MainWindowClass;

// The one top-level window: the MDI area that holds the windows of all open projects, the menus, the
// "Control" tool bar with the project run controls, the "Project Explorer" dock and a status bar with a
// clock. It keeps the per-user settings group "MainWindow".
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const QStringList& lProjectFiles, QWidget* pParent = nullptr);
    ~MainWindow() override;

    void createControlToolbar();
    void setTitle(const QString& strProjectName);
    void readSettings();
    void writeSettings();

    Project* m_pCurrentProject = nullptr; // not owned
    std::unique_ptr<Ui_MainWindowClass> ui;
    QStatusBar m_statusBar;
    QLabel m_labelRealtime;
    QToolBar* m_pToolBarControl = nullptr;
    QAction* m_pActionConnect = nullptr;
    QAction* m_pActionConnectAll = nullptr;
    QAction* m_pActionStart = nullptr;
    QAction* m_pActionStartAll = nullptr;
    QAction* m_pActionNew = nullptr;
    QAction* m_pActionOpen = nullptr;
    QAction* m_pActionSave = nullptr;
    QDockWidget* m_pDockProjectExplorer = nullptr;
    ProjectExplorer* m_pProjectExplorer = nullptr;
    QStringList m_lProjectFiles; // the start list handed over by main

    // The project file a new project gets for the name chosen in its dialog: a name whose suffix holds
    // "vop" (or the older "tvp") names the file, any other name a directory that gets a file of its own.
    static QString newProjectFileName(const QString& strName);
    // Creates the file of a new project for the chosen name and opens it; null when it exists already or
    // cannot be created (the user is told).
    Project* createProject(const QString& strName);

public Q_SLOTS:
    void slotCreateProject();
    void slotNewProject();
    void slotOpenProject();
    Project* slotOpenProject(const QString& strFile);
    void slotOpenProjects();
    void slotOpenProjectList();
    void slotSaveProject();
    void slotCloseProject();
    void slotCloseProjects();
    void slotExit();
    // Ends the program at once: no questions, nothing saved; the backups stay for the next start to offer.
    void slotQuitWithoutSaving();
    void slotShowControlToolbar();
    void slotShowProjectExplorer();
    void slotDialogRegExpTester();
    void slotInstallExternalTextEditor();
    void slotShowDialogLibpcap();
    void slotOpenHelp();
    void slotSubWindowActivated(QMdiSubWindow* pSubWindow);
    void slotProjectClicked(Project* pProject);
    void saveProject(Project* pProject);
    bool closeProject(Project* pProject);
    bool closeProjects();
    void slotConfigure();
    void slotConnect();
    void slotConnectAll();
    void slotStart();
    void slotStartAll();
    void slotNew();
    void slotOpen();
    void slotSave();
    void slotRealtimeTimer();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // The program's exit code once the window has closed (a project of the command line was missing).
    int m_iExitCode = 0;
    // The status bar tells what the close waits for.
    bool m_bShowsCloseWait = false;
    // The close has to wait: the stop sequence it waits for gets its bound from now, and the status bar names it.
    void noteCloseWaits();
    // The status bar names the projects whose stop() or disconnect() the close waits for now, or says nothing.
    void showCloseWait();
    // The status bar no longer says what the close waits for.
    void clearCloseWait();
    // How soon the status bar names a stop() or disconnect() that the close of the projects waits for.
    static constexpr int kCloseWaitWatchMs = 100;
    // The close of every project once the quit has begun; false when one refused.
    bool closeProjectsSayingWhatWaits();
    // Runs a file chooser modally; returns the chosen file, or an empty text when the user chose none.
    QString chooseFile(const QString& strCaption, const QString& strFilter, const QString& strPreselected);
    // Runs a project file dialog modally; empty when the user chose none.
    QString chooseProjectFile(QFileDialog::AcceptMode eMode);
    // Sets the Connect and Start actions from the current project.
    void showRunControls();
    // The all-project controls are usable while projects are open, except that ConnectAll waits for StopAll.
    void enableConnectAll();
    void setAction(QAction* pAction, const QString& strIcon, const QString& strText, bool bEnabled);
};
