#include "app/mainwindow.h"

#include "app/dialogabout.h"
#include "app/dialogregexptester.h"
#include "app/globals.h"
#include "app/message.h"
#include "app/subwindow.h"
#include "devices/pcaplibrary.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QIcon>
#include <QJSValue>
#include <QMdiArea>
#include <QMetaType>
#include <QSettings>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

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

    // The project entries of the File menu belong to the project commands, which come with the project
    // explorer; until then they are shown but not offered.
    for (QAction* pAction : {ui->actionNewProject, ui->actionOpenProject, ui->actionSaveProject,
                             ui->actionCloseProject, ui->actionCloseAllProjects, ui->actionOpenLastProjects})
        pAction->setEnabled(false);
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

    // The start list is acted on by the project explorer's open operations, which land with the explorer.
}

MainWindow::~MainWindow() = default;

void MainWindow::createControlToolbar()
{
    m_pToolBarControl = addToolBar(tr("Control"));
    m_pToolBarControl->setObjectName(QStringLiteral("Control"));
    // New, Open and Save are enabled and connected by the project commands, which come with the explorer.
    m_pActionNew = addControlAction(m_pToolBarControl, QStringLiteral("./images/document-new.png"), tr("New"), false);
    m_pActionOpen = addControlAction(m_pToolBarControl, QStringLiteral("./images/document-open.png"), tr("Open"), false);
    m_pActionSave = addControlAction(m_pToolBarControl, QStringLiteral("./images/harddisk.png"), tr("Save"), false);
    m_pToolBarControl->addSeparator();
    m_pActionConnect = addControlAction(m_pToolBarControl, QStringLiteral("./images/connect.png"), tr("Connect"), false);
    m_pActionStart = addControlAction(m_pToolBarControl, QStringLiteral("./images/start.png"), tr("Start"), false);
    m_pToolBarControl->addSeparator();
    m_pActionConnectAll =
        addControlAction(m_pToolBarControl, QStringLiteral("./images/connectall.png"), tr("ConnectAll"), false);
    m_pActionStartAll =
        addControlAction(m_pToolBarControl, QStringLiteral("./images/startall.png"), tr("StartAll"), false);

    m_pDockProjectExplorer = new QDockWidget(tr("Project Explorer"), this);
    m_pDockProjectExplorer->setObjectName(QStringLiteral("ProjectExplorer"));
    // The project explorer takes this place when it lands.
    auto* pPlaceholder = new QLabel(tr("No project open"), m_pDockProjectExplorer);
    pPlaceholder->setAlignment(Qt::AlignCenter);
    pPlaceholder->setEnabled(false);
    m_pDockProjectExplorer->setWidget(pPlaceholder);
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

// The save questions and the closing of the projects run first here once the project explorer lands.
void MainWindow::closeEvent(QCloseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("MainWindow::closeEvent");
    writeSettings();
    pEvent->accept();
}

void MainWindow::slotExit()
{
    qDebug().noquote() << QStringLiteral("MainWindow::slotExit");
    QCloseEvent event;
    closeEvent(&event);
    QCoreApplication::quit();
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
