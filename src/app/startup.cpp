// Start-up and shut-down: command line, log, daemon platform, single-instance guard, signal handling, the
// main window and the event loop, then the clean-up in order.
#include "app/startup.h"

#include "app/commandline.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/message.h"
#include "app/messagehandler.h"
#include "app/msgbox.h"
#include "app/pidfileguard.h"
#include "app/programquit.h"
#include "app/runcontrol.h"
#include "app/quitonsignal.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "devices/devicetype.h"
#include "scripting/simobject.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The directory of the running executable, independent of how it was started (PATH, relative path, link).
QString programDirectory(const char* pszArgv0)
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString strExe = exe.canonicalFilePath();
    if (!strExe.isEmpty())
        return QFileInfo(strExe).absolutePath();
    return QFileInfo(QString::fromUtf8(pszArgv0)).absolutePath();
}

void openLog(const CommandLine& cmd)
{
    if (cmd.strLogFileName.isEmpty())
        g_pLogFile = stdout;
    else
        g_pLogFile = std::fopen(QFile::encodeName(cmd.strLogFileName).constData(), "a+");
}

} // namespace

int runVorantis(int argc, char* argv[])
{
    g_strProgramPath = programDirectory(argv[0]);
    QDir::setCurrent(g_strProgramPath);

    QStringList lArguments;
    for (int i = 1; i < argc; ++i)
        lArguments.append(QString::fromUtf8(argv[i]));
    const CommandLine cmd = parseCommandLine(lArguments);
    g_bDaemon = cmd.bDaemon;
    ProgramQuit::setSignalMayAsk(!g_bDaemon);
    g_bNoDebugLog = !cmd.bLogRequested;

    openLog(cmd);
    qInstallMessageHandler(messageHandler);

    // In daemon mode the application runs on the offscreen platform, without a display.
    std::vector<char*> vArgv(argv, argv + argc);
    char szPlatform[] = "-platform";
    char szOffscreen[] = "offscreen";
    if (g_bDaemon) {
        vArgv.push_back(szPlatform);
        vArgv.push_back(szOffscreen);
    }
    int iAppArgc = int(vArgv.size());
    vArgv.push_back(nullptr);
    auto* pApplication = new QApplication(iAppArgc, vArgv.data());

    // Before the guard, so that a signal that arrives once the pid file exists still ends the program cleanly.
    auto* pQuitOnSignal = new QuitOnSignal;
    auto* pPidFile = new PidFileGuard(g_strProgramPath + QStringLiteral("/Vorantis.pid"));
    if (!pPidFile->acquire()) {
        MsgBox::warning(nullptr, QStringLiteral("Vorantis"),
                        QStringLiteral("Another instance of Vorantis seems to be running.\nCheck if that is the case.\n"
                                       "If not, delete this file: \n%1")
                            .arg(pPidFile->path()),
                        QMessageBox::Ok, QMessageBox::NoButton);
        std::fflush(nullptr);
        std::_Exit(1);
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.halvorne.Vorantis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("halvorne.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    Project::s_pfnCreateSimObject = &SimObject::create;

    qDebug().noquote() << QStringLiteral("main: Vorantis started, pid %1").arg(QCoreApplication::applicationPid());
    for (const QString& strEntry : cmd.lStartList)
        qDebug().noquote() << QStringLiteral("main: start list entry:") << strEntry;

    auto* pMainWindow = new MainWindow(cmd.lStartList);
    QObject::connect(pQuitOnSignal, &QuitOnSignal::signalCloseRequested, pMainWindow, &MainWindow::slotExit);
    QObject::connect(pQuitOnSignal, &QuitOnSignal::signalQuitRequested, pMainWindow,
                     &MainWindow::slotQuitWithoutSaving);
    if (!g_bDaemon)
        pMainWindow->show();

    // A signal that came while the projects of the command line started is sent on once the loop runs.
    const int iExitCode = QApplication::exec();

    // Projects still open once the loop has ended (a script's closeLogger, a quit without the close sequence) are
    // closed now without questions: what they hold, a panel's private copies of its form's files among it, goes.
    if (pMainWindow->m_pProjectExplorer && !pMainWindow->m_pProjectExplorer->m_lProjects.isEmpty()) {
        ProgramQuit::begin();
        RunControl::dropWaiting();
        pMainWindow->m_pProjectExplorer->abandonProjects();
    }
    qDebug().noquote() << QStringLiteral("main: Vorantis closed");
    closeLogFile();
    pPidFile->release();
    delete pMainWindow;
    // Objects handed to deleteLater while the projects went (their timers, a script's helpers) go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete pQuitOnSignal;
    delete pPidFile;
    delete pApplication;
    return iExitCode;
}
