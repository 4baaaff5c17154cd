// A signal that comes while a dialog or box waits ends the real program cleanly: every kind of dialog a menu, a
// tool bar button, a double-click or a start-up step opens, times SIGTERM, SIGINT, SIGHUP and two signals at once.
//
// The program runs as a child: this test program started again, which then runs the program's own start-up
// (runVorantis) and, once the window is up, opens the row's dialog through the slot its menu or button calls.
// The test waits until the dialog waits, sends the signal from outside, and checks what the user would: the
// program ends in time with exit code 0 and no sanitizer report, untouched project files stay byte for byte with
// no backup, a changed project keeps its backup, and the pid file is gone.
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/startup.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"
#include "scene/configuredialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Set in the environment of a child: the dialog it is to open once its window is up.
const char g_szOpensVariable[] = "VORANTIS_CHILD_OPENS";
const QByteArray g_baWaits = "dialog waits: ";
const QByteArray g_baWindowUp = "window up";

// ---- the child: the real program, which opens the row's dialog ----------------------------------------

MainWindow* mainWindow()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pMainWindow = qobject_cast<MainWindow*>(pWidget))
            return pMainWindow;
    }
    return nullptr;
}

Project* projectNamed(ProjectExplorer* pExplorer, const QString& strName)
{
    for (Project* pProject : std::as_const(pExplorer->m_lProjects)) {
        if (pProject->m_strProjectName == strName)
            return pProject;
    }
    return nullptr;
}

ConfigItem* itemNamed(Project* pProject, const QString& strItemName)
{
    if (!pProject || !pProject->m_pConfigViewer)
        return nullptr;
    for (ConfigItem* pItem : std::as_const(pProject->m_pConfigViewer->m_lConfigItems)) {
        if (pItem->m_strItemName == strItemName)
            return pItem;
    }
    return nullptr;
}

// Opens the dialog of strKind the way its menu entry, button or double-click does.
void openDialog(const QString& strKind, MainWindow* pMainWindow)
{
    ProjectExplorer* pExplorer = pMainWindow->m_pProjectExplorer;
    Project* pBench = projectNamed(pExplorer, QStringLiteral("bench"));
    if (!pBench)
        return;
    pExplorer->m_pSelectedProject = pBench;
    if (strKind == QLatin1String("rename project")) {
        pExplorer->slotRenameProject();
    } else if (strKind == QLatin1String("rename object")) {
        g_pLastClickedItem = itemNamed(pBench, QStringLiteral("Filter1"));
        pBench->m_pConfigViewer->slotRenameObject();
    } else if (strKind == QLatin1String("rename scene")) {
        pBench->m_pConfigViewer->slotRenameConfigViewer();
    } else if (strKind == QLatin1String("scene menu")) {
        g_pLastClickedItem = nullptr;
        g_pLastClickedLine = nullptr;
        pBench->m_pConfigViewer->openContextMenu(QPoint());
    } else if (strKind == QLatin1String("filter expression")) {
        ConfigItem* pFilter = itemNamed(pBench, QStringLiteral("Filter1"));
        pFilter->slotConfigure();
        if (pFilter->m_pConfigureDialog) {
            if (auto* pNew = pFilter->m_pConfigureDialog->findChild<QPushButton*>(QStringLiteral("pushButtonNew")))
                pNew->click();
        }
    } else if (strKind == QLatin1String("device error after connect")) {
        pMainWindow->slotProjectClicked(pBench);
        pMainWindow->slotConnect();
    } else if (strKind == QLatin1String("save question")) {
        // Unsaved work in the file, as an edit the program has written.
        QFile file(pBench->m_strFileName);
        if (file.open(QIODevice::Append))
            file.write("\n[Extra]\nKey=1\n");
        file.close();
        pExplorer->slotCloseProject();
    } else if (strKind == QLatin1String("save as")) {
        pExplorer->slotSaveProjectAs();
    } else if (strKind == QLatin1String("open file")) {
        pMainWindow->slotOpenProject();
    } else if (strKind == QLatin1String("new project file")) {
        pMainWindow->slotCreateProject();
    }
}

// Polls in every event loop, the dialogs' own included: tells the test which dialog waits, and opens the row's
// dialog once the window is up.
void startOpener()
{
    auto* pTimer = new QTimer(QCoreApplication::instance());
    auto pOpened = std::make_shared<bool>(false);
    auto pLastTitle = std::make_shared<QString>();
    const QString strKind = qEnvironmentVariable(g_szOpensVariable);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, pOpened, pLastTitle, strKind]() {
        QWidget* pModal = QApplication::activeModalWidget();
        QString strTitle = pModal && pModal->isVisible() ? pModal->windowTitle() : QString();
        if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            strTitle = QStringLiteral("menu ") + pMenu->title();
        if (strTitle != *pLastTitle) {
            *pLastTitle = strTitle;
            if (!strTitle.isEmpty()) {
                std::fprintf(stdout, "%s%s\n", g_baWaits.constData(), strTitle.toUtf8().constData());
                std::fflush(stdout);
            }
        }
        MainWindow* pMainWindow = mainWindow();
        // Visible: the start-up is over and the main loop runs.
        if (*pOpened || !pMainWindow || !pMainWindow->isVisible() || pModal)
            return;
        *pOpened = true;
        std::fprintf(stdout, "%s\n", g_baWindowUp.constData());
        std::fflush(stdout);
        // Queued: a timer is not fired again while its own slot runs, and this one is to see the dialog wait.
        QMetaObject::invokeMethod(
            pMainWindow, [strKind, pMainWindow]() { openDialog(strKind, pMainWindow); }, Qt::QueuedConnection);
    });
    pTimer->start(20);
}

// ---- the test --------------------------------------------------------------------------------------------

using Files = QMap<QString, QByteArray>; // name in the program directory -> content; null: no such file

const QByteArray g_baBench = "[Project]\nProjectName=bench\n\n"
                             "[ConfigItem1]\nActive=true\nItemName=ComDevice1\nItemType=ComObject\nTitle=Port\n"
                             "TargetItem=ConfigItem2\n\n"
                             "[ComDevice1]\nActive=true\nDeviceType=RS232\nDeviceName=/nonexistent/ttyVorantis\n"
                             "Title=Port\n\n"
                             "[ConfigItem2]\nActive=true\nItemName=Filter1\nItemType=FilterObject\nTitle=Even\n\n"
                             "[Filter1]\nActive=true\nExpression1=[02468]$\nModePassThrough=true\nTitle=Even\n";
// Written by hand: comments and spacing the program would not write.
const QByteArray g_baPlain = "; the bench of room 2\n[Project]\nProjectName = plain\n";

struct Variant
{
    const char* pszName;
    std::array<int, 2> aiSignals; // 0: none
};
const Variant g_aVariants[] = {
    {"SIGTERM", {SIGTERM, 0}},
    {"SIGINT", {SIGINT, 0}},
    {"SIGHUP", {SIGHUP, 0}},
    {"SIGTERM and SIGINT at once", {SIGTERM, SIGINT}},
};

// One run of the program in its own program directory.
struct Run
{
    QString strVariant;
    std::unique_ptr<QTemporaryDir> pDir;
    std::unique_ptr<QProcess> pProcess;
    QByteArray baOutput;
    QString filePath(const QString& strName) const { return pDir->filePath(strName); }
    // A run that failed its test does not outlive it.
    ~Run()
    {
        if (pProcess && pProcess->state() != QProcess::NotRunning) {
            pProcess->kill();
            pProcess->waitForFinished();
        }
    }
};

QByteArray fileContent(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray baContent = file.readAll();
    return baContent.isNull() ? QByteArray("") : baContent;
}

bool writeFile(const QString& strPath, const QByteArray& baContent)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(baContent) == baContent.size();
}

// Reads the child's output until it holds baText or iTimeoutMs have passed.
bool waitForOutput(Run& run, const QByteArray& baText, int iTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!run.baOutput.contains(baText)) {
        const int iLeft = iTimeoutMs - int(timer.elapsed());
        if (iLeft <= 0 || run.pProcess->state() == QProcess::NotRunning)
            return false;
        run.pProcess->waitForReadyRead(qMin(iLeft, 200));
        run.baOutput += run.pProcess->readAllStandardOutput();
    }
    return true;
}

// Generous: the sanitizer build ends such a program in under 2.5 s here.
constexpr int g_iStartBoundMs = 60000;
constexpr int g_iEndBoundMs = 30000;

} // namespace

class TestSignalInDialog : public QObject
{
    Q_OBJECT

private:
    QString m_strProgram = QCoreApplication::applicationFilePath();

    // Starts the program (this test program as its child) in a fresh program directory with the files given.
    std::unique_ptr<Run> start(const QString& strVariant, const Files& files, const QStringList& lArguments,
                               const QString& strOpens)
    {
        auto pRun = std::make_unique<Run>();
        pRun->strVariant = strVariant;
        pRun->pDir = std::make_unique<QTemporaryDir>();
        if (!pRun->pDir->isValid())
            return nullptr;
        // The program keeps its pid file and log beside its executable.
        const QString strProgram = pRun->filePath(QStringLiteral("vorantis"));
        if (!QFile::copy(m_strProgram, strProgram))
            return nullptr;
        QFile::setPermissions(strProgram, QFile::permissions(strProgram) | QFile::ExeOwner);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!it.value().isNull() && !writeFile(pRun->filePath(it.key()), it.value()))
                return nullptr;
        }
        QStringList lProgramArguments{QStringLiteral("-l"), QStringLiteral("stdout")};
        for (const QString& strArgument : lArguments)
            lProgramArguments.append(strArgument.startsWith(QLatin1Char('-')) ? strArgument
                                                                              : pRun->filePath(strArgument));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QString::fromLatin1(g_szOpensVariable), strOpens);
        // Per-user settings of its own: the last projects and window geometry of one run stay out of the others.
        environment.insert(QStringLiteral("HOME"), pRun->filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), pRun->filePath(QStringLiteral("home/.config")));
        pRun->pProcess = std::make_unique<QProcess>();
        pRun->pProcess->setProcessEnvironment(environment);
        pRun->pProcess->setWorkingDirectory(QDir::tempPath());
        pRun->pProcess->start(strProgram, lProgramArguments);
        return pRun;
    }

    static void sendSignals(Run& run, const std::array<int, 2>& aiSignals)
    {
        for (const int iSignal : aiSignals) {
            if (iSignal != 0)
                ::kill(pid_t(run.pProcess->processId()), iSignal);
        }
    }

    // Waits for the end; the exit code, or -1 for a crash or a program that did not end within the bound.
    static int waitForEnd(Run& run)
    {
        const bool bEnded = run.pProcess->waitForFinished(g_iEndBoundMs);
        if (!bEnded) {
            run.pProcess->kill();
            run.pProcess->waitForFinished();
        }
        run.baOutput += run.pProcess->readAllStandardOutput();
        run.baOutput += run.pProcess->readAllStandardError();
        return bEnded && run.pProcess->exitStatus() == QProcess::NormalExit ? run.pProcess->exitCode() : -1;
    }

    // What every end checks: exit code 0, no report, the end logged, the pid file gone, the files as expected.
    static void verifyCleanEnd(Run& run, int iExitCode, const Files& after, const QStringList& lUnsaved)
    {
        const QByteArray baContext = run.strVariant.toUtf8() + ":\n" + run.baOutput.right(6000);
        QVERIFY2(iExitCode == 0, (QByteArray("exit code ") + QByteArray::number(iExitCode) + ", " + baContext).constData());
        QVERIFY2(!run.baOutput.contains("Sanitizer") && !run.baOutput.contains("runtime error"), baContext.constData());
        QVERIFY2(run.baOutput.contains("main: Vorantis closed"), baContext.constData());
        QVERIFY2(!QFile::exists(run.filePath(QStringLiteral("Vorantis.pid"))), baContext.constData());
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            QVERIFY2(fileContent(run.filePath(it.key())) == it.value(),
                     qPrintable(run.strVariant + QStringLiteral(": ") + it.key()));
        }
        for (const QString& strName : lUnsaved) {
            QVERIFY2(fileContent(run.filePath(strName)).contains("\n[Extra]\nKey=1\n"),
                     qPrintable(run.strVariant + QStringLiteral(": ") + strName));
        }
    }

private Q_SLOTS:
    void signalWhileADialogWaits_data()
    {
        QTest::addColumn<QString>("opens");          // what the running program opens
        QTest::addColumn<Files>("before");
        QTest::addColumn<QStringList>("arguments");  // names of the program directory or options
        QTest::addColumn<QByteArray>("title");       // the title of the dialog that waits for the signal
        QTest::addColumn<Files>("after");
        QTest::addColumn<QStringList>("unsaved");    // project files that end holding the unsaved work

        const Files before{{"bench.vop", g_baBench}, {"plain.vop", g_baPlain}};
        const Files untouched{{"bench.vop", g_baBench}, {"bench.vop~", {}}, {"plain.vop", g_baPlain}, {"plain.vop~", {}}};
        const QStringList lBoth{"bench.vop", "plain.vop"};

        QTest::newRow("Rename Project") << "rename project" << before << lBoth << QByteArray("Rename Project")
                                        << untouched << QStringList();
        QTest::newRow("object Rename") << "rename object" << before << lBoth << QByteArray("Rename ConfigItem2")
                                       << untouched << QStringList();
        QTest::newRow("scene window Rename") << "rename scene" << before << lBoth
                                             << QByteArray("Rename ConfigViewer") << untouched << QStringList();
        // A menu is no box: the first signal closes it and runs the close sequence after it.
        QTest::newRow("scene context menu") << "scene menu" << before << lBoth << QByteArray("menu ConfigView")
                                            << untouched << QStringList();
        QTest::newRow("filter expression prompt") << "filter expression" << before << lBoth
                                                  << QByteArray("Enter a new expression:") << untouched << QStringList();
        QTest::newRow("device error after Connect") << "device error after connect" << before << lBoth
                                                    << QByteArray("Error on opening device") << untouched
                                                    << QStringList();
        QTest::newRow("device error at start-up") << QString() << before
                                                  << QStringList{"-s", "bench.vop", "plain.vop"}
                                                  << QByteArray("Error on opening device") << untouched
                                                  << QStringList();
        const QByteArray baSaved = "[Project]\nProjectName=saved\n";
        QTest::newRow("restore question at start-up")
            << QString() << Files{{"bench.vop", g_baBench}, {"plain.vop", g_baPlain}, {"plain.vop~", baSaved}} << lBoth
            << QByteArray("Open Project")
            << Files{{"bench.vop", g_baBench}, {"bench.vop~", {}}, {"plain.vop", g_baPlain}, {"plain.vop~", baSaved}}
            << QStringList();
        QTest::newRow("save question of a changed project")
            << "save question" << before << lBoth << QByteArray("Project bench has changed!")
            << Files{{"bench.vop~", g_baBench}, {"plain.vop", g_baPlain}, {"plain.vop~", {}}}
            << QStringList{"bench.vop"};
        QTest::newRow("Save As file dialog") << "save as" << before << lBoth << QByteArray("Save Project as")
                                             << untouched << QStringList();
        QTest::newRow("open file dialog") << "open file" << before << lBoth << QByteArray("Open Project")
                                          << untouched << QStringList();
        QTest::newRow("new project file dialog") << "new project file" << before << lBoth
                                                 << QByteArray("Open Project") << untouched << QStringList();
    }

    void signalWhileADialogWaits()
    {
        QFETCH(QString, opens);
        QFETCH(Files, before);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, title);
        QFETCH(Files, after);
        QFETCH(QStringList, unsaved);

        // The four ways to signal run side by side, each with a program of its own.
        std::vector<std::unique_ptr<Run>> vRuns;
        for (const Variant& variant : g_aVariants) {
            vRuns.push_back(start(QString::fromLatin1(variant.pszName), before, arguments, opens));
            QVERIFY(vRuns.back());
        }
        for (size_t i = 0; i < vRuns.size(); ++i) {
            Run& run = *vRuns[i];
            QVERIFY2(waitForOutput(run, g_baWaits + title + '\n', g_iStartBoundMs),
                     (run.strVariant.toUtf8() + ":\n" + run.baOutput.right(6000)).constData());
            sendSignals(run, g_aVariants[i].aiSignals);
        }
        for (auto& pRun : vRuns) {
            const int iExitCode = waitForEnd(*pRun);
            verifyCleanEnd(*pRun, iExitCode, after, unsaved);
            if (QTest::currentTestFailed())
                return;
            // A cancelled dialog asks nothing more: no second box after the one that waited.
            const QByteArray baWaitLine = g_baWaits + title + '\n';
            const qsizetype iAfterWait = pRun->baOutput.indexOf(baWaitLine) + baWaitLine.size();
            QVERIFY2(!pRun->baOutput.mid(iAfterWait).contains(g_baWaits),
                     (pRun->strVariant.toUtf8() + ":\n" + pRun->baOutput.right(6000)).constData());
        }
    }

    // A clean close ends with exit code 0 whatever signal comes while it runs or after it.
    void cleanCloseExitsZeroWhateverSignalFollows()
    {
        const std::array<std::pair<int, int>, 4> aSecond{{{SIGINT, 50}, {SIGHUP, 50}, {SIGTERM, 150}, {SIGINT, 300}}};
        const Files before{{"bench.vop", g_baBench}, {"plain.vop", g_baPlain}};
        std::vector<std::unique_ptr<Run>> vRuns;
        for (const auto& [iSignal, iDelayMs] : aSecond) {
            vRuns.push_back(start(QStringLiteral("SIGTERM, %1 ms later signal %2").arg(iDelayMs).arg(iSignal), before,
                                  {"bench.vop", "plain.vop"}, QStringLiteral("nothing")));
            QVERIFY(vRuns.back());
        }
        for (size_t i = 0; i < vRuns.size(); ++i) {
            Run& run = *vRuns[i];
            QVERIFY2(waitForOutput(run, g_baWindowUp, g_iStartBoundMs), run.baOutput.right(6000).constData());
            sendSignals(run, {SIGTERM, 0});
            QTest::qSleep(aSecond[i].second);
            sendSignals(run, {aSecond[i].first, 0});
        }
        for (auto& pRun : vRuns) {
            const int iExitCode = waitForEnd(*pRun);
            verifyCleanEnd(*pRun, iExitCode,
                           {{"bench.vop", g_baBench}, {"bench.vop~", {}}, {"plain.vop", g_baPlain}, {"plain.vop~", {}}},
                           {});
        }
    }
};

int main(int argc, char* argv[])
{
    // Started by the test as the program: the program's own start-up, with the row's dialog opened in it.
    if (qEnvironmentVariableIsSet(g_szOpensVariable)) {
        qAddPreRoutine(&startOpener);
        return runVorantis(argc, argv);
    }
    QCoreApplication application(argc, argv);
    TestSignalInDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signalindialog.moc"
