// Builds the main window and its tool bar, carries out the menu's project commands and run controls, and
// keeps the window's per-user settings.
#include "app/mainwindow.h"

#include "app/dialogabout.h"
#include "app/dialogregexptester.h"
#include "app/globals.h"
#include "app/message.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/programquit.h"
#include "app/projectexplorer.h"
#include "app/runcontrol.h"
#include "app/runningscriptcalls.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "devices/pcaplibrary.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QDockWidget>
#include <QFileDialog>
#include <QIcon>
#include <QJSValue>
#include <QMdiArea>
#include <QMetaType>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <utility>

namespace {

const QString g_strGroup = QStringLiteral("MainWindow");

QAction* addControlAction(QToolBar* pToolBar, const QString& strIcon, const QString& strText, bool bEnabled)
{
    QAction* pAction = pToolBar->addAction(QIcon(strIcon), strText);
    pAction->setEnabled(bEnabled);
    return pAction;
}

} // namespace

MainWindow::MainWindow(const QStringList& lProjectFiles, QWidget* pParent)
    : QMainWindow(pParent)
    , ui(std::make_unique<Ui_MainWindowClass>())
    , m_lProjectFiles(lProjectFiles)
{
    registerMessageMetaType();
    qRegisterMetaType<QList<QJSValue>>("QList<QJSValue>");

    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    setTitle(QString());
    // The form's layout only carries the MDI area into the window; the area itself is the central widget.
    setCentralWidget(ui->mdiArea);
    connect(ui->mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::slotSubWindowActivated);

    connect(ui->actionNewProject, &QAction::triggered, this, &MainWindow::slotCreateProject);
    connect(ui->actionOpenProject, &QAction::triggered, this, qOverload<>(&MainWindow::slotOpenProject));
    connect(ui->actionSaveProject, &QAction::triggered, this, &MainWindow::slotSaveProject);
    connect(ui->actionCloseProject, &QAction::triggered, this, &MainWindow::slotCloseProject);
    connect(ui->actionCloseAllProjects, &QAction::triggered, this, &MainWindow::slotCloseProjects);
    connect(ui->actionOpenLastProjects, &QAction::triggered, this, &MainWindow::slotOpenProjects);
    // The Project menu has no entries of its own; a greyed title says so instead of opening an empty menu.
    ui->menuProject->setEnabled(!ui->menuProject->actions().isEmpty());
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::slotExit);
    connect(ui->actionShowControlToolbar, &QAction::triggered, this, &MainWindow::slotShowControlToolbar);
    connect(ui->actionShowProjectExplorer, &QAction::triggered, this, &MainWindow::slotShowProjectExplorer);
    connect(ui->actionRegExp_Tester, &QAction::triggered, this, &MainWindow::slotDialogRegExpTester);
    connect(ui->actionExternalTextEditor, &QAction::triggered, this, &MainWindow::slotInstallExternalTextEditor);
    connect(ui->actionLibpcap, &QAction::triggered, this, &MainWindow::slotShowDialogLibpcap);
    connect(ui->actionOpenHelp, &QAction::triggered, this, &MainWindow::slotOpenHelp);
    connect(ui->actionAboutVorantis, &QAction::triggered, this, [this]() {
        DialogAbout dialog(this);
        dialog.exec();
    });
    connect(ui->actionAboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
    ui->actionOpenHelp->setIcon(QIcon(QStringLiteral("images/help.png")));

    QTimer::singleShot(1000, this, &MainWindow::slotRealtimeTimer);
    m_labelRealtime.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    m_statusBar.addPermanentWidget(&m_labelRealtime);
    setStatusBar(&m_statusBar);

    createControlToolbar();
    readSettings();
    loadOptionalLibraries();

    // Programs started later (process devices, the external editor, the form designer) must not inherit the
    // plug-in and library paths this process may have been started with.
    qunsetenv("QT_PLUGIN_PATH");
    qunsetenv("LD_LIBRARY_PATH");

    if (m_lProjectFiles.size() == 1 && m_lProjectFiles.first().contains(QStringLiteral("--OpenLastProjects")))
        slotOpenProjects();
    else if (!m_lProjectFiles.isEmpty())
        slotOpenProjectList();
}

MainWindow::~MainWindow()
{
    // Projects still open close their windows while this window is half destroyed: no more activations.
    disconnect(ui->mdiArea, nullptr, this, nullptr);
    // The quit is over; a main window made afresh in the same process (tests) starts with scripts that run, and
    // with no command of this one's projects waiting.
    ProgramQuit::reset();
    RunControl::reset();
}

void MainWindow::createControlToolbar()
{
    m_pToolBarControl = addToolBar(tr("Control"));
    m_pToolBarControl->setObjectName(QStringLiteral("Control"));
    m_pActionNew = addControlAction(m_pToolBarControl, QStringLiteral("./images/document-new.png"), tr("New"), true);
    m_pActionOpen = addControlAction(m_pToolBarControl, QStringLiteral("./images/document-open.png"), tr("Open"), true);
    m_pActionSave = addControlAction(m_pToolBarControl, QStringLiteral("./images/harddisk.png"), tr("Save"), true);
    m_pToolBarControl->addSeparator();
    m_pActionConnect = addControlAction(m_pToolBarControl, QStringLiteral("./images/connect.png"), tr("Connect"), false);
    m_pActionStart = addControlAction(m_pToolBarControl, QStringLiteral("./images/start.png"), tr("Start"), false);
    m_pToolBarControl->addSeparator();
    m_pActionConnectAll =
        addControlAction(m_pToolBarControl, QStringLiteral("./images/connectall.png"), tr("ConnectAll"), false);
    m_pActionStartAll =
        addControlAction(m_pToolBarControl, QStringLiteral("./images/startall.png"), tr("StartAll"), false);
    connect(m_pActionNew, &QAction::triggered, this, &MainWindow::slotCreateProject);
    connect(m_pActionOpen, &QAction::triggered, this, &MainWindow::slotOpen);
    connect(m_pActionSave, &QAction::triggered, this, &MainWindow::slotSave);
    connect(m_pActionConnect, &QAction::triggered, this, &MainWindow::slotConnect);
    connect(m_pActionStart, &QAction::triggered, this, &MainWindow::slotStart);
    connect(m_pActionConnectAll, &QAction::triggered, this, &MainWindow::slotConnectAll);
    connect(m_pActionStartAll, &QAction::triggered, this, &MainWindow::slotStartAll);

    m_pDockProjectExplorer = new QDockWidget(tr("Project Explorer"), this);
    m_pDockProjectExplorer->setObjectName(QStringLiteral("ProjectExplorer"));
    m_pProjectExplorer = new ProjectExplorer(this);
    m_pDockProjectExplorer->setWidget(m_pProjectExplorer);
    // Wide enough for its title and buttons, which are clipped otherwise.
    m_pDockProjectExplorer->setMinimumWidth(fontMetrics().horizontalAdvance(m_pDockProjectExplorer->windowTitle()) + 64);
    addDockWidget(Qt::LeftDockWidgetArea, m_pDockProjectExplorer);
}

void MainWindow::setTitle(const QString& strProjectName)
{
    if (strProjectName.isEmpty())
        setWindowTitle(QStringLiteral("Vorantis"));
    else
        setWindowTitle(QStringLiteral("Vorantis") + QStringLiteral(": ") + strProjectName);
}

void MainWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(g_strGroup);
    setGeometry(settings.value(QStringLiteral("Geometry"), QRect(50, 50, 500, 350)).toRect());
    if (settings.value(QStringLiteral("Maximized"), false).toBool())
        showMaximized();
    g_strEditor = settings.value(QStringLiteral("Editor"), QString()).toString();
    if (m_pToolBarControl)
        m_pToolBarControl->setVisible(settings.value(QStringLiteral("ShowToolbarControl"), true).toBool());
    if (m_pDockProjectExplorer)
        m_pDockProjectExplorer->setVisible(settings.value(QStringLiteral("ShowProjectExplorer"), true).toBool());
    setLibPcapFileName(settings.value(QStringLiteral("LibPcap"), QStringLiteral("pcap")).toString());
    settings.endGroup();
}

void MainWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(g_strGroup);
    // A maximized window's geometry is the screen's; the one to come back to is the normal geometry.
    const QRect rectNormal = normalGeometry();
    settings.setValue(QStringLiteral("Geometry"), isMaximized() && rectNormal.isValid() ? rectNormal : geometry());
    settings.setValue(QStringLiteral("Maximized"), isMaximized());
    settings.setValue(QStringLiteral("Editor"), g_strEditor);
    if (m_pToolBarControl)
        settings.setValue(QStringLiteral("ShowToolbarControl"), !m_pToolBarControl->isHidden());
    if (m_pDockProjectExplorer)
        settings.setValue(QStringLiteral("ShowProjectExplorer"), !m_pDockProjectExplorer->isHidden());
    settings.setValue(QStringLiteral("LibPcap"), getLibPcapFileName());
    settings.endGroup();
}

// Every close request of the window: the save questions first, then all projects close; a cancelled
// question keeps the window and the projects open.
void MainWindow::closeEvent(QCloseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("MainWindow::closeEvent");
    // The close goes to the head of the run-control queue: it waits for the command running now and for every
    // script call (which end now, but a stop() or disconnect(), which has the quit's bound), and comes again once
    // they have returned.
    if (!RunControl::quitTurn([pThis = QPointer<MainWindow>(this)]() {
            if (pThis)
                pThis->slotExit();
        })) {
        noteCloseWaits();
        pEvent->ignore();
        return;
    }
    clearCloseWait();
    // Nothing else runs while it asks; a Cancel lets the commands that wait go on in order.
    const RunControl::QuitRuns quitRuns;
    const bool bSaved = !m_pProjectExplorer || m_pProjectExplorer->saveProjects();
    if (!bSaved) {
        // Cancelled: a quit signal that asked for the close no longer holds.
        ProgramQuit::cancel();
        pEvent->ignore();
        return;
    }
    // From here the program quits: every script call ends at once, the stop sequence's within its bound.
    ProgramQuit::begin();
    RunControl::dropWaiting();
    if (m_pProjectExplorer && !closeProjectsSayingWhatWaits()) {
        ProgramQuit::cancel();
        pEvent->ignore();
        return;
    }
    writeSettings();
    pEvent->accept();
}

bool MainWindow::closeProjectsSayingWhatWaits()
{
    // Closing a project may wait for a stop() or disconnect() that a Stop before the close left running, within
    // the quit's bound: the status bar says so while it does, as it does while the close waits for its turn.
    QTimer watch;
    watch.callOnTimeout(this, &MainWindow::showCloseWait);
    watch.start(kCloseWaitWatchMs);
    const bool bClosed = closeProjects();
    watch.stop();
    clearCloseWait();
    return bClosed;
}

void MainWindow::noteCloseWaits()
{
    // A stop() or disconnect() that never returns would hold the close for ever: it runs to its end, but no longer
    // than a quit would let it, counted from the first time the close was asked for.
    ProgramQuit::noteCloseWaits();
    showCloseWait();
}

void MainWindow::showCloseWait()
{
    QStringList lNames;
    for (const Project* pProject : RunningScriptCalls::stopSequenceProjects()) {
        if (!lNames.contains(pProject->m_strProjectName))
            lNames.append(pProject->m_strProjectName);
    }
    if (lNames.isEmpty()) {
        clearCloseWait();
        return;
    }
    const QString strText = QStringLiteral("The close waits up to %1 s for the stop() or disconnect() of %2")
                                .arg(ProgramQuit::s_iStopSequenceBoundMs / 1000)
                                .arg(lNames.join(QStringLiteral(", ")));
    if (m_bShowsCloseWait && m_statusBar.currentMessage() == strText)
        return;
    qDebug().noquote() << QStringLiteral("MainWindow::closeEvent:") << strText;
    m_statusBar.showMessage(strText);
    m_bShowsCloseWait = true;
}

void MainWindow::clearCloseWait()
{
    if (std::exchange(m_bShowsCloseWait, false))
        m_statusBar.clearMessage();
}

void MainWindow::slotExit()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotExit");
    QCloseEvent event;
    closeEvent(&event);
    // The user cancelled a save question: the program goes on.
    if (!event.isAccepted())
        return;
    // Not quit(): that would ask the windows to close a second time.
    QCoreApplication::exit(m_iExitCode);
}

void MainWindow::slotQuitWithoutSaving()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotQuitWithoutSaving");
    ProgramQuit::begin();
    RunControl::dropWaiting();
    // The devices and simulations stop before their objects go: the quit waits for the command running now and
    // for every script call.
    if (!RunControl::quitTurn([pThis = QPointer<MainWindow>(this)]() {
            if (pThis)
                pThis->slotQuitWithoutSaving();
        }))
        return;
    const RunControl::QuitRuns quitRuns;
    if (m_pProjectExplorer)
        m_pProjectExplorer->abandonProjects();
    // Leaves every event loop, a question box's too; boxes asked afterwards return at once.
    QCoreApplication::exit(0);
}

// ---- project commands ---------------------------------------------------------------------------------

QString MainWindow::chooseProjectFile(QFileDialog::AcceptMode eMode)
{
    QFileDialog dialog(this, QStringLiteral("Open Project"), QString(), QStringLiteral("Vorantis Project Files (*.vop)"));
    dialog.setAcceptMode(eMode);
    dialog.setFileMode(eMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString MainWindow::newProjectFileName(const QString& strName)
{
    const QString strCleanName = QDir::cleanPath(strName);
    const QFileInfo info(strCleanName);
    const QString strSuffix = info.suffix();
    QString strPath;
    QString strFile;
    if (strSuffix.contains(QStringLiteral("vop"), Qt::CaseInsensitive) ||
        strSuffix.contains(QStringLiteral("tvp"), Qt::CaseInsensitive)) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject: a project is given");
        strPath = info.absolutePath();
        strFile = info.baseName() + QStringLiteral(".vop");
    } else {
        qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject: a project directory is given");
        strPath = strCleanName;
        strFile = QString(strCleanName).remove(QRegularExpression(QStringLiteral("^.*/"))) + QStringLiteral(".vop");
    }
    qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject: Path =") << strPath;
    qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject: File =") << strFile;
    return strPath + QStringLiteral("/") + strFile;
}

Project* MainWindow::createProject(const QString& strName)
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject: ") + strName;
    const QString strFullName = newProjectFileName(strName);
    QDir().mkpath(QFileInfo(strFullName).absolutePath());
    if (QFileInfo::exists(strFullName)) {
        MsgBox::warning(this, QStringLiteral("New Project"), QStringLiteral("Project exists already"));
        return nullptr;
    }
    QFile file(strFullName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) {
        MsgBox::warning(this, QStringLiteral("New Project"), QStringLiteral("Error on creating project file"));
        return nullptr;
    }
    file.close();
    {
        Settings settings(strFullName);
        settings.beginGroup(QStringLiteral("Project"));
        settings.setValue(QStringLiteral("ProjectName"), QFileInfo(QDir::cleanPath(strName)).baseName());
        settings.endGroup();
    }
    return slotOpenProject(strFullName);
}

void MainWindow::slotCreateProject()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotCreateProject");
    const QString strName = chooseProjectFile(QFileDialog::AcceptSave);
    if (strName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProject: no project file selected");
        return;
    }
    createProject(strName);
}

void MainWindow::slotNewProject()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotNewProject");
    m_pProjectExplorer->newUnnamedProject();
    enableConnectAll();
}

void MainWindow::slotNew()
{
    slotNewProject();
}

void MainWindow::slotOpenProject()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProject");
    const QString strFile = chooseProjectFile(QFileDialog::AcceptOpen);
    if (strFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProject: no project file selected");
        return;
    }
    slotOpenProject(strFile);
}

void MainWindow::slotOpen()
{
    slotOpenProject();
}

Project* MainWindow::slotOpenProject(const QString& strFile)
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProject");
    if (strFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProject: no project file selected");
        return nullptr;
    }
    Project* pProject = m_pProjectExplorer->openProject(strFile);
    enableConnectAll();
    return pProject;
}

void MainWindow::slotOpenProjectList()
{
    static const QRegularExpression reStart(QStringLiteral("^--start:"));
    const QStringList lFiles = m_lProjectFiles;
    bool bMissingStart = false;
    for (const QString& strFile : lFiles) {
        if (slotOpenProject(strFile))
            continue;
        QString strName = strFile;
        strName.remove(reStart);
        // Logged, not asked in a box: the window is still being built.
        const QString strText = QStringLiteral("%1 %2").arg(
            strName, QFileInfo::exists(strName) ? QStringLiteral("is not a project file") : QStringLiteral("does not exist"));
        qInfo().noquote() << QStringLiteral("MainWindow::slotOpenProjectList:") << strText;
        m_statusBar.showMessage(strText);
        bMissingStart = bMissingStart || strFile.contains(reStart);
    }
    // A daemon asked to start a project that is not there would run idle for ever: it ends, and says so by its
    // exit code.
    if (bMissingStart && g_bDaemon) {
        m_iExitCode = 2;
        QMetaObject::invokeMethod(this, &MainWindow::slotExit, Qt::QueuedConnection);
    }
}

void MainWindow::slotOpenProjects()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotOpenProjects");
    if (m_pProjectExplorer->openProjects() > 0)
        enableConnectAll();
}

// A project that has no name of its own yet is saved through the save-as dialog, never into its scratch file.
void MainWindow::saveProject(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("MainWindow::saveProject");
    if (pProject && m_pProjectExplorer->saveProject(pProject))
        m_statusBar.showMessage(QStringLiteral("Project %1 saved").arg(pProject->m_strProjectName), 4000);
}

void MainWindow::slotSaveProject()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotSaveProject");
    if (m_pCurrentProject)
        saveProject(m_pCurrentProject);
    m_pActionSave->setEnabled(!m_pProjectExplorer->m_lProjects.isEmpty());
}

void MainWindow::slotSave()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotSave: saved");
    if (m_pCurrentProject)
        m_pProjectExplorer->slotSaveProject();
}

// The explorer clears the current project when it closes it and then names the next one; a cancelled close
// leaves the project current, so the run controls keep acting on what they show.
bool MainWindow::closeProject(Project* pProject)
{
    qDebug().noquote() << QStringLiteral("MainWindow::closeProject");
    return m_pProjectExplorer->closeProject(pProject);
}

void MainWindow::slotCloseProject()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotCloseProject");
    if (m_pCurrentProject)
        closeProject(m_pCurrentProject);
    enableConnectAll();
}

bool MainWindow::closeProjects()
{
    qDebug().noquote() << QStringLiteral("MainWindow::closeProjects");
    return m_pProjectExplorer->closeProjects();
}

void MainWindow::slotCloseProjects()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotCloseProjects");
    closeProjects();
    enableConnectAll();
}

// ---- run controls -------------------------------------------------------------------------------------

void MainWindow::setAction(QAction* pAction, const QString& strIcon, const QString& strText, bool bEnabled)
{
    pAction->setIcon(QIcon(strIcon));
    pAction->setText(strText);
    pAction->setEnabled(bEnabled);
}

void MainWindow::enableConnectAll()
{
    m_pActionConnectAll->setEnabled(!m_pProjectExplorer->m_lProjects.isEmpty() &&
                                    m_pActionStartAll->text() != QLatin1String("StopAll"));
}

void MainWindow::slotProjectClicked(Project* pProject)
{
    if (!m_pProjectExplorer)
        return;
    m_pCurrentProject = pProject;
    if (!pProject && m_pProjectExplorer->m_lProjects.size() == 1)
        m_pCurrentProject = m_pProjectExplorer->m_lProjects.first();
    showRunControls();
}

void MainWindow::showRunControls()
{
    const QString strStart = QStringLiteral("./images/start.png");
    const QString strConnect = QStringLiteral("./images/connect.png");
    const QString strDisconnect = QStringLiteral("./images/disconnect.png");
    Project* pProject = m_pCurrentProject;
    if (!pProject) {
        setAction(m_pActionStart, strStart, QStringLiteral("Start"), false);
        setAction(m_pActionConnect, strConnect, QStringLiteral("Connect"), false);
        return;
    }
    const QString& strName = pProject->m_strProjectName;
    // As the run-control queue has run its commands: a Start that runs makes it started.
    if (!RunControl::isConnected(pProject)) {
        setAction(m_pActionStart, strStart, QStringLiteral("Start ") + strName, false);
        setAction(m_pActionConnect, strConnect, QStringLiteral("Connect ") + strName, true);
    } else if (!RunControl::isStarted(pProject)) {
        setAction(m_pActionStart, strStart, QStringLiteral("Start ") + strName, true);
        setAction(m_pActionConnect, strDisconnect, QStringLiteral("Disconnect ") + strName, true);
    } else {
        setAction(m_pActionStart, QStringLiteral("./images/stop.png"), QStringLiteral("Stop ") + strName, true);
        setAction(m_pActionConnect, strDisconnect, QStringLiteral("Disconnect ") + strName, false);
    }
}

void MainWindow::slotConnect()
{
    Project* pProject = m_pCurrentProject;
    if (!pProject)
        return;
    const QString strName = pProject->m_strProjectName;
    qDebug().noquote() << QStringLiteral("MainWindow::slotConnect:") << static_cast<const void*>(pProject) << strName;
    int n = 0;
    // The command the button shows, whatever the project's state at the click: a second click while the first
    // command still runs gives the opposite one, as the button then says.
    if (m_pActionConnect->text().startsWith(QLatin1String("Disconnect"))) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotConnect: disconnect");
        setAction(m_pActionConnect, QStringLiteral("./images/connect.png"), QStringLiteral("Connect ") + strName, true);
        m_pActionStart->setEnabled(false);
        n = m_pProjectExplorer->disconnectProject(pProject);
    } else {
        qDebug().noquote() << QStringLiteral("MainWindow::slotConnect: connect");
        setAction(m_pActionConnect, QStringLiteral("./images/disconnect.png"), QStringLiteral("Disconnect ") + strName,
                  true);
        m_pActionStart->setEnabled(true);
        n = m_pProjectExplorer->connectProject(pProject);
    }
    if (n == 0) {
        setAction(m_pActionConnect, QStringLiteral("./images/connect.png"), QStringLiteral("Connect ") + strName, true);
        m_pActionStart->setEnabled(false);
        m_pActionConnectAll->setText(QStringLiteral("ConnectAll"));
        m_pActionConnectAll->setIcon(QIcon(QStringLiteral("./images/connectall.png")));
        m_pActionStartAll->setEnabled(false);
    }
}

void MainWindow::slotStart()
{
    Project* pProject = m_pCurrentProject;
    if (!pProject)
        return;
    // The command the button shows (see slotConnect).
    if (m_pActionStart->text().startsWith(QLatin1String("Stop"))) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotStart: stop");
        m_pActionStart->setIcon(QIcon(QStringLiteral("./images/start.png")));
        m_pActionStart->setText(QStringLiteral("Start"));
        m_pActionConnect->setEnabled(true);
        m_pProjectExplorer->stopProject(pProject);
    } else {
        qDebug().noquote() << QStringLiteral("MainWindow::slotStart: start");
        m_pActionStart->setIcon(QIcon(QStringLiteral("./images/stop.png")));
        m_pActionStart->setText(QStringLiteral("Stop"));
        m_pActionConnect->setEnabled(false);
        m_pProjectExplorer->startProject(pProject);
    }
}

void MainWindow::slotConnectAll()
{
    if (m_pActionConnectAll->text() != QLatin1String("ConnectAll")) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotConnectAll: disconnect");
        m_pActionConnect->setIcon(QIcon(QStringLiteral("./images/connect.png")));
        m_pActionConnect->setText(QStringLiteral("Connect"));
        m_pActionStart->setEnabled(false);
        m_pActionConnectAll->setText(QStringLiteral("ConnectAll"));
        m_pActionConnectAll->setIcon(QIcon(QStringLiteral("./images/connectall.png")));
        m_pActionStartAll->setEnabled(false);
        m_pProjectExplorer->disconnectAllProjects();
    } else {
        qDebug().noquote() << QStringLiteral("MainWindow::slotConnectAll: connect");
        m_pActionConnectAll->setText(QStringLiteral("DisconnectAll"));
        m_pActionConnectAll->setIcon(QIcon(QStringLiteral("./images/disconnectall.png")));
        m_pActionStartAll->setEnabled(true);
        m_pProjectExplorer->connectAllProjects();
    }
}

void MainWindow::slotStartAll()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotStartAll:") << m_pActionStartAll->text();
    if (m_pActionStartAll->text() != QLatin1String("StartAll")) {
        qDebug().noquote() << QStringLiteral("MainWindow::slotStartAll: stop");
        m_pActionConnectAll->setEnabled(true);
        m_pActionStartAll->setText(QStringLiteral("StartAll"));
        m_pActionStartAll->setIcon(QIcon(QStringLiteral("./images/startall.png")));
        m_pProjectExplorer->stopAllScriptObjects();
    } else {
        qDebug().noquote() << QStringLiteral("MainWindow::slotStartAll: start");
        m_pActionConnectAll->setEnabled(false);
        m_pActionStartAll->setText(QStringLiteral("StopAll"));
        m_pActionStartAll->setIcon(QIcon(QStringLiteral("./images/stopall.png")));
        m_pProjectExplorer->startAllScriptObjects();
    }
}

void MainWindow::slotShowControlToolbar()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotShowControlToolbar");
    m_pToolBarControl->setVisible(m_pToolBarControl->isHidden());
}

void MainWindow::slotShowProjectExplorer()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotShowProjectExplorer");
    m_pDockProjectExplorer->setVisible(m_pDockProjectExplorer->isHidden());
}

void MainWindow::slotDialogRegExpTester()
{
    auto* pDialog = new DialogRegExpTester(QStringLiteral("RegExp Tester"), this);
    // Each trigger opens one more tester; a closed one is not kept until the program ends.
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    pDialog->show();
    pDialog->raise();
    pDialog->activateWindow();
}

QString MainWindow::chooseFile(const QString& strCaption, const QString& strFilter, const QString& strPreselected)
{
    QFileDialog dialog(this, strCaption, QString(), strFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!strPreselected.isEmpty())
        dialog.selectFile(strPreselected);
    // A cancelled dialog still reports its current directory as "selected": only an accepted choice counts.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList lFiles = dialog.selectedFiles();
    return lFiles.isEmpty() ? QString() : lFiles.first();
}

void MainWindow::slotInstallExternalTextEditor()
{
    const QString strFile =
        chooseFile(QStringLiteral("External TextEditor to use"), QStringLiteral("Executable (*)"), g_strEditor);
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("MainWindow::slotInstallExternalTextEditor:") << strFile;
    g_strEditor = strFile;
}

// The new name is stored when the window closes and loaded at the next start; the loaded library stays.
void MainWindow::slotShowDialogLibpcap()
{
    const QString strFile = chooseFile(QStringLiteral("Optional Library to use"),
                                       QStringLiteral("Shared Library (*.so*)"), getLibPcapFileName());
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("MainWindow::slotShowDialogLibpcap:") << strFile;
    setLibPcapFileName(strFile);
}

void MainWindow::slotOpenHelp()
{
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/") + QStringLiteral("index.html"));
    qDebug().noquote() << QStringLiteral("MainWindow::slotOpenHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void MainWindow::slotSubWindowActivated(QMdiSubWindow* pSubWindow)
{
    auto* pFrame = dynamic_cast<SubWindow*>(pSubWindow);
    setTitle(pFrame ? pFrame->getProjectName() : QString());
}

void MainWindow::slotConfigure()
{
}

void MainWindow::slotRealtimeTimer()
{
    m_labelRealtime.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    QTimer::singleShot(1000, this, &MainWindow::slotRealtimeTimer);
}
