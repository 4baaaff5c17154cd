// The main window keeps its per-user settings in group "MainWindow" (read when it is built, written when it
// closes) and offers the tools of the program: panels, the tester, the editor and library choosers, help.
// It turns the File menu, the Control tool bar and the start list into project commands, and closes only
// when every save question was answered.

#include "app/dialogregexptester.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "devices/pcaplibrary.h"
#include "modaldialogs.h"
#include "scene/childwindowconfigviewer.h"
#include "testfiles.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Closes the next message box and keeps its text.
void closeNextMessageBox(QString* pstrText)
{
    // The lambda writes through pstrText when the next message box comes up, so the string must
    // stay alive until then; rejecting the box ends it and lets the code that opened it return.
    answerNextModal<QMessageBox>([pstrText](QMessageBox* pBox) {
        *pstrText = pBox->text();
        pBox->reject();
    });
}

QList<QMessageBox::StandardButton> g_lAnswers; // answers of the next save questions, in order
// Counts every save question asked, whether answered from g_lAnswers or by the Cancel fallback;
// init resets both globals, so each test starts with no answers and a count of zero.
int g_iSaveQuestions = 0;

// Installed as ProjectExplorer::s_pfnSaveQuestion in initTestCase, so no save dialog waits for a
// user. Queued answers are used in order and Cancel follows once they run out: with g_lAnswers =
// {Discard}, the first question gets Discard and a second would get Cancel.
QMessageBox::StandardButton answerSaveQuestion(QWidget*, const QString&, const QString&)
{
    ++g_iSaveQuestions;
    return g_lAnswers.isEmpty() ? QMessageBox::Cancel : g_lAnswers.takeFirst();
}

// Installed as Project::s_pfnRestoreQuestion, so the question never opens a dialog; No is given
// every time.
QMessageBox::StandardButton answerRestoreQuestion(QWidget*, const QString&, const QString&)
{
    return QMessageBox::No;
}

// Finds the action by its objectName anywhere among the window's descendants; Q_ASSERT checks that
// it exists only in debug builds.
QAction* menuAction(const MainWindow& window, const char* pszName)
{
    auto* pAction = window.findChild<QAction*>(QLatin1String(pszName));
    Q_ASSERT(pAction);
    return pAction;
}

// Gives the open projects' file names in the explorer's order, so tests can compare whole lists
// such as {alpha.vop, beta.vop} in the order they were opened.
QStringList projectFiles(const MainWindow& window)
{
    QStringList lFiles;
    for (const Project* pProject : window.m_pProjectExplorer->m_lProjects)
        lFiles.append(pProject->m_strFileName);
    return lFiles;
}

} // namespace

// Takes the place of the system handler for a URL scheme while registered with
// QDesktopServices::setUrlHandler; the handler is named by the string "open", so that slot's name
// and its QUrl parameter must stay as they are.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    void open(const QUrl& url) { m_lUrls.append(url); }
};

// Each test builds its own MainWindow inside a fresh temporary directory, which init makes both
// the user settings path and the current directory, so settings and unnamed projects from one test
// never reach the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartGivesTheDefaults();
    void settingsSurviveTheNextStart();
    void togglingTwiceBringsThePanelBack();
    void maximizedWindowComesBackMaximized();
    void closeStoresTheSettings();
    void eachTesterTriggerOpensAnotherTester();
    void helpOpensTheIndexPageAsLocalFile();
    void choosersKeepThePreviousChoiceOnCancel();
    void clockTicks();

    void newProjectNames_data();
    void newProjectNames();
    void newProjectThroughTheDialog();
    void startListOpensProjects();
    void lastProjectsComeBackWithoutUnnamedOnes();
    void cancelledSaveQuestionKeepsTheWindowOpen();
    void daemonEndLeavesTheProjectFileAlone();
    void runControlsFollowTheCurrentProject();
    void destroyingTheWindowWithOpenProjects();
    void fileMenuSavesAndClosesTheCurrentProject();

private:
    // Writes a project file holding only Project/ProjectName into the temporary directory and
    // returns its path: "alpha" gives <dir>/alpha.vop naming the project alpha.
    QString makeProject(const QString& strName) const
    {
        const QString strFile = m_pDir->filePath(strName + QStringLiteral(".vop"));
        Settings(strFile).setValue(QStringLiteral("Project/ProjectName"), strName);
        return strFile;
    }

    // Opens the same INI file that a default QSettings resolves to, built from the user path set
    // in init plus the organization and application names from initTestCase. Tests can therefore
    // read what MainWindow wrote without going through its code.
    QSettings userSettings() const
    {
        return QSettings(m_pDir->filePath(QStringLiteral("config/Halvorne/Vorantis.ini")), QSettings::IniFormat);
    }

    // Created by init and deleted by cleanup for each test, taking every project file and settings
    // file with it.
    std::unique_ptr<QTemporaryDir> m_pDir;
    // The working directory before the tests; cleanup goes back to it.
    QString m_strSavedCurrent;
};

// Organization name, application name and INI format together decide which file a default
// QSettings uses; the user path that init sets completes it.
void TestMainWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    m_strSavedCurrent = QDir::currentPath();
    // Set once for the whole run, so every question a project or the explorer asks is answered
    // without a dialog.
    Project::s_pfnRestoreQuestion = answerRestoreQuestion;
    ProjectExplorer::s_pfnSaveQuestion = answerSaveQuestion;
}

void TestMainWindow::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    // This must come before any MainWindow is built, since the window reads its settings in the
    // constructor; otherwise it would see another test's file.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    // These globals are filled from the settings and would otherwise carry over;
    // firstStartGivesTheDefaults expects an empty editor and "pcap".
    g_strEditor.clear();
    setLibPcapFileName(QString());
    // The program directory, where unnamed projects live.
    QVERIFY(QDir::setCurrent(m_pDir->path()));
    // daemonEndLeavesTheProjectFileAlone sets this flag; clearing it here keeps daemon behaviour
    // out of the other tests.
    g_bDaemon = false;
    g_lAnswers.clear();
    g_iSaveQuestions = 0;
}

void TestMainWindow::cleanup()
{
    // cleanup runs even after a failed check, so the daemon flag is reset even when the test that
    // set it stopped early.
    g_bDaemon = false;
    // The old directory comes back first, so the temporary directory is not the current one when
    // reset() removes it.
    QVERIFY(QDir::setCurrent(m_strSavedCurrent));
    m_pDir.reset();
}

// There is no settings file yet, so every value is a default. The arguments are kept exactly as
// given, "--start:" prefix included, and neither file exists, so no project becomes current.
void TestMainWindow::firstStartGivesTheDefaults()
{
    MainWindow window({QStringLiteral("a.vop"), QStringLiteral("--start:b.vop")});
    QCOMPARE(window.geometry(), QRect(50, 50, 500, 350));
    QVERIFY(!window.isMaximized());
    QVERIFY(!window.m_pToolBarControl->isHidden());
    QVERIFY(!window.m_pDockProjectExplorer->isHidden());
    QVERIFY(g_strEditor.isEmpty());
    QCOMPARE(getLibPcapFileName(), QStringLiteral("pcap"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vorantis"));
    QCOMPARE(window.m_lProjectFiles, (QStringList{QStringLiteral("a.vop"), QStringLiteral("--start:b.vop")}));
    QVERIFY(!window.m_pCurrentProject);
    QCOMPARE(window.m_pDockProjectExplorer->windowTitle(), QStringLiteral("Project Explorer"));
    QCOMPARE(window.dockWidgetArea(window.m_pDockProjectExplorer), Qt::LeftDockWidgetArea);
    QVERIFY(qobject_cast<QMdiArea*>(window.centralWidget()));
    QCOMPARE(window.statusBar(), &window.m_statusBar);

    // The run controls wait for a project.
    QCOMPARE(window.m_pToolBarControl->windowTitle(), QStringLiteral("Control"));
    // Connect and Start, and their All forms, stay disabled while no project is open.
    for (QAction* pAction : {window.m_pActionConnect, window.m_pActionStart, window.m_pActionConnectAll,
                             window.m_pActionStartAll})
        QVERIFY(!pAction->isEnabled());
    QCOMPARE(window.m_pActionConnectAll->text(), QStringLiteral("ConnectAll"));
    QCOMPARE(window.m_pActionStartAll->text(), QStringLiteral("StartAll"));

    QStringList lMenus;
    for (QAction* pAction : window.menuBar()->actions())
        lMenus.append(pAction->text());
    // The menu order is part of what is checked: the titles, ampersands included, must match one
    // for one.
    QCOMPARE(lMenus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Project"), QStringLiteral("&View"),
                                  QStringLiteral("Tools"), QStringLiteral("Settings"), QStringLiteral("&Help")}));
}

// The first window hides both panels, each shown by default, and writes its settings. The second
// window must then restore the hidden panels, the geometry, the editor and the library from the
// file alone.
void TestMainWindow::settingsSurviveTheNextStart()
{
    const QRect rect(70, 80, 640, 480);
    {
        MainWindow window({});
        window.slotShowControlToolbar();
        window.slotShowProjectExplorer();
        window.setGeometry(rect);
        g_strEditor = QStringLiteral("/usr/bin/editor");
        setLibPcapFileName(QStringLiteral("/opt/capture/libpcap.so.1"));
        window.writeSettings();
    }
    // Clearing the editor proves the second window reads it back from the settings rather than
    // finding it still in the global.
    g_strEditor.clear();
    QSettings settings = userSettings();
    QCOMPARE(settings.value(QStringLiteral("MainWindow/ShowToolbarControl")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("MainWindow/LibPcap")).toString(),
             QStringLiteral("/opt/capture/libpcap.so.1"));

    MainWindow window({});
    QVERIFY(window.m_pToolBarControl->isHidden());
    QVERIFY(window.m_pDockProjectExplorer->isHidden());
    QCOMPARE(window.geometry(), rect);
    QCOMPARE(g_strEditor, QStringLiteral("/usr/bin/editor"));
    QCOMPARE(getLibPcapFileName(), QStringLiteral("/opt/capture/libpcap.so.1"));
}

// isVisible is true only once the window itself is shown, hence show() here. One toggle hides each
// panel and a second toggle shows it again, and the stored values must then be true.
void TestMainWindow::togglingTwiceBringsThePanelBack()
{
    MainWindow window({});
    window.show();
    window.slotShowControlToolbar();
    window.slotShowProjectExplorer();
    QVERIFY(!window.m_pToolBarControl->isVisible());
    QVERIFY(!window.m_pDockProjectExplorer->isVisible());
    window.slotShowControlToolbar();
    window.slotShowProjectExplorer();
    QVERIFY(window.m_pToolBarControl->isVisible());
    QVERIFY(window.m_pDockProjectExplorer->isVisible());
    window.writeSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowToolbarControl")).toBool(), true);
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowProjectExplorer")).toBool(), true);
}

// The values are written through a default QSettings before the window exists, exactly as
// MainWindow would find them at startup.
void TestMainWindow::maximizedWindowComesBackMaximized()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("MainWindow/Maximized"), true);
        settings.setValue(QStringLiteral("MainWindow/Geometry"), QRect(10, 20, 640, 480));
    }
    MainWindow window({});
    QVERIFY(window.isMaximized());
    window.writeSettings();
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Maximized")).toBool(), true);
    // The geometry to come back to after un-maximizing, not the screen's.
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Geometry")).toRect(), QRect(10, 20, 640, 480));
}

// Closing the window must store its settings by itself, with no writeSettings call. Only the
// explorer was toggled, so it is stored as hidden.
void TestMainWindow::closeStoresTheSettings()
{
    MainWindow window({});
    window.show();
    window.slotShowProjectExplorer();
    QVERIFY(window.close());
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ShowProjectExplorer")).toBool(), false);
}

// Each trigger opens a new visible tester, so two triggers give two testers as children of the
// window.
void TestMainWindow::eachTesterTriggerOpensAnotherTester()
{
    MainWindow window({});
    auto* pAction = window.findChild<QAction*>(QStringLiteral("actionRegExp_Tester"));
    QVERIFY(pAction);
    pAction->trigger();
    pAction->trigger();
    const QList<DialogRegExpTester*> lTesters = window.findChildren<DialogRegExpTester*>();
    QCOMPARE(lTesters.size(), 2);
    QVERIFY(lTesters.at(0)->isVisible() && lTesters.at(1)->isVisible());
    QCOMPARE(lTesters.at(0)->windowTitle(), QStringLiteral("RegExp Tester"));

    // A closed tester is gone, not kept until the program ends.
    QPointer<DialogRegExpTester> pClosed(lTesters.at(0));
    pClosed->close();
    // QTRY_VERIFY keeps the event loop running, as a deferred deletion needs, until the QPointer
    // is cleared by the tester's destruction.
    QTRY_VERIFY(!pClosed);
}

// A space and a '#' in the program path must survive the trip: the caught URL is turned back with
// toLocalFile and must give the exact index page path.
void TestMainWindow::helpOpensTheIndexPageAsLocalFile()
{
    // Characters that a hand-made "file:///" URL would get wrong.
    const QString strSavedPath = g_strProgramPath;
    g_strProgramPath = m_pDir->filePath(QStringLiteral("my tools #2"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    MainWindow window({});
    window.slotOpenHelp();
    // The handler is removed right after the call and before any check can leave the test, so
    // later tests open no file URL through this catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.m_lUrls.size(), 1);
    QCOMPARE(catcher.m_lUrls.first().toLocalFile(), g_strProgramPath + QStringLiteral("/doc/html/index.html"));
    g_strProgramPath = strSavedPath;
}

// A chosen file replaces the stored choice, while an empty answer from the file dialog leaves the
// earlier choice in place; this holds for both the editor and the capture library.
void TestMainWindow::choosersKeepThePreviousChoiceOnCancel()
{
    const QString strEditor = m_pDir->filePath(QStringLiteral("myeditor"));
    QFile editor(strEditor);
    QVERIFY(editor.open(QIODevice::WriteOnly));
    editor.close();
    // The editor file is made executable for its owner, while the library file only has to exist.
    QVERIFY(editor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString strLibrary = m_pDir->filePath(QStringLiteral("libpcap.so.1"));
    QFile library(strLibrary);
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.close();

    MainWindow window({});
    answerFileDialog(strEditor);
    window.slotInstallExternalTextEditor();
    QCOMPARE(g_strEditor, strEditor);
    answerFileDialog(QString());
    window.slotInstallExternalTextEditor();
    QCOMPARE(g_strEditor, strEditor);

    answerFileDialog(strLibrary);
    window.slotShowDialogLibpcap();
    QCOMPARE(getLibPcapFileName(), strLibrary);
    answerFileDialog(QString());
    window.slotShowDialogLibpcap();
    QCOMPARE(getLibPcapFileName(), strLibrary);
}

void TestMainWindow::clockTicks()
{
    MainWindow window({});
    // The clock label must hold hh:mm:ss, e.g. "09:41:07".
    const QRegularExpression reTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY(reTime.match(window.m_labelRealtime.text()).hasMatch());
    const QString strFirst = window.m_labelRealtime.text();
    // The label must change within 10 s, which shows a timer updates it rather than the
    // constructor setting it once.
    QTRY_VERIFY_WITH_TIMEOUT(window.m_labelRealtime.text() != strFirst, 10000);
    QVERIFY(reTime.match(window.m_labelRealtime.text()).hasMatch());
}

// A suffix starting with "vop" in any case, or "tvp", makes a file <name>.vop next to the choice;
// any other choice, "notes.txt" included, becomes a directory holding <choice>.vop. The project
// name ends at the first dot of the last path part: "my.test.vop" gives my.vop and the name my.
void TestMainWindow::newProjectNames_data()
{
    QTest::addColumn<QString>("strChosen");
    QTest::addColumn<QString>("strFile");
    QTest::addColumn<QString>("strProjectName");

    QTest::newRow("project file") << "alpha.vop" << "alpha.vop" << "alpha";
    QTest::newRow("suffix in capitals") << "alpha.VOP" << "alpha.vop" << "alpha";
    QTest::newRow("suffix holding vop") << "archive.vopx" << "archive.vop" << "archive";
    QTest::newRow("older suffix") << "old.tvp" << "old.vop" << "old";
    QTest::newRow("name ends at the first dot") << "my.test.vop" << "my.vop" << "my";
    QTest::newRow("directory") << "beta" << "beta/beta.vop" << "beta";
    QTest::newRow("directory with a dot") << "notes.txt" << "notes.txt/notes.txt.vop" << "notes";
    QTest::newRow("nested directory") << "lab/rig" << "lab/rig/rig.vop" << "rig";
}

void TestMainWindow::newProjectNames()
{
    QFETCH(QString, strChosen);
    QFETCH(QString, strFile);
    QFETCH(QString, strProjectName);

    MainWindow window({});
    Project* pProject = window.createProject(m_pDir->filePath(strChosen));
    QVERIFY(pProject);
    const QString strExpected = m_pDir->filePath(strFile);
    QCOMPARE(pProject->m_strFileName, strExpected);
    QCOMPARE(Settings(strExpected).value(QStringLiteral("Project/ProjectName")).toString(), strProjectName);
    QCOMPARE(pProject->m_strProjectName, strProjectName);
    // The projects are closed here so that destroying the window has nothing left to ask about.
    QVERIFY(window.m_pProjectExplorer->closeProjects());
}

void TestMainWindow::newProjectThroughTheDialog()
{
    MainWindow window({});
    answerFileDialog(m_pDir->filePath(QStringLiteral("gamma")));
    window.m_pActionNew->trigger();
    // Choosing "gamma" in the dialog creates the directory form, gamma/gamma.vop, and opens it.
    QCOMPARE(projectFiles(window), QStringList{m_pDir->filePath(QStringLiteral("gamma/gamma.vop"))});

    // The same name again: refused with a warning, nothing else opened.
    QString strBoxText;
    closeNextMessageBox(&strBoxText);
    // A second project with the same name yields nullptr; the box's text is kept by
    // closeNextMessageBox, whose handler also closes it so the call can return.
    QVERIFY(!window.createProject(m_pDir->filePath(QStringLiteral("gamma"))));
    QCOMPARE(strBoxText, QStringLiteral("Project exists already"));
    QCOMPARE(window.m_pProjectExplorer->m_lProjects.size(), 1);
    QVERIFY(window.m_pProjectExplorer->closeProjects());
}

// A plain path opens a project, "--start:" also connects and starts it, and a file that does not
// exist gives no project, so only two are open.
void TestMainWindow::startListOpensProjects()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    const QString strBeta = makeProject(QStringLiteral("beta"));
    MainWindow window({strAlpha, QStringLiteral("--start:") + strBeta, m_pDir->filePath(QStringLiteral("missing.vop"))});

    QCOMPARE(projectFiles(window), QStringList({strAlpha, strBeta}));
    const QList<Project*> lProjects = window.m_pProjectExplorer->m_lProjects;
    QVERIFY(!lProjects.at(0)->m_bConnected);
    QVERIFY(lProjects.at(1)->m_bConnected && lProjects.at(1)->m_bStarted);
    // Each project's scene window becomes the active window as it opens, and with it its project the
    // current one: the last project opened, here connected and started.
    QCOMPARE(window.m_pCurrentProject, lProjects.at(1));
    QCOMPARE(window.m_pActionConnect->text(), QStringLiteral("Disconnect beta"));
    // Connect stays disabled while its project is started; it can be used again only after Stop.
    QVERIFY(!window.m_pActionConnect->isEnabled());
    QCOMPARE(window.m_pActionStart->text(), QStringLiteral("Stop beta"));
    QVERIFY(window.m_pActionConnectAll->isEnabled());
    QVERIFY(window.m_pProjectExplorer->closeProjects());
}

// The projects' windows close while the main window is half destroyed; UBSan and ASan watch this.
void TestMainWindow::destroyingTheWindowWithOpenProjects()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    const QString strBeta = makeProject(QStringLiteral("beta"));
    // The window is made on the heap, so delete runs its destructor while both projects are still
    // open, with no closeProjects call before it.
    auto* pWindow = new MainWindow({strAlpha, strBeta});
    QCOMPARE(pWindow->m_pProjectExplorer->m_lProjects.size(), 2);
    delete pWindow;
}

// The unnamed project made by slotNewProject is open with the others but is left out of the stored
// ProjectFile list, so --OpenLastProjects brings back only alpha and beta.
void TestMainWindow::lastProjectsComeBackWithoutUnnamedOnes()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    const QString strBeta = makeProject(QStringLiteral("beta"));
    {
        MainWindow window({strAlpha, strBeta});
        window.slotNewProject();
        QCOMPARE(window.m_pProjectExplorer->m_lProjects.size(), 3);
        // Nothing was changed: nothing is asked.
        QVERIFY(window.close());
        QCOMPARE(g_iSaveQuestions, 0);
        QVERIFY(window.m_pProjectExplorer->m_lProjects.isEmpty());
    }
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/ProjectFile")).toStringList(),
             QStringList({strAlpha, strBeta}));

    MainWindow window({QStringLiteral("--OpenLastProjects")});
    QCOMPARE(projectFiles(window), QStringList({strAlpha, strBeta}));
    QVERIFY(window.m_pActionConnectAll->isEnabled());
    // Reopened once per run.
    menuAction(window, "actionOpenLastProjects")->trigger();
    QCOMPARE(window.m_pProjectExplorer->m_lProjects.size(), 2);
    QVERIFY(window.close());
}

// The change to the project file makes the project count as changed, so every way of closing asks;
// Cancel must stop the close on each path.
void TestMainWindow::cancelledSaveQuestionKeepsTheWindowOpen()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    MainWindow window({strAlpha});
    const QByteArray baSaved = readAll(strAlpha);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Settings(strAlpha).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("Log"));

    // With Cancel, close() returns false, the window stays shown and the project stays open.
    g_lAnswers = {QMessageBox::Cancel};
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(projectFiles(window), QStringList{strAlpha});

    g_lAnswers = {QMessageBox::Cancel};
    menuAction(window, "actionExit")->trigger();
    QVERIFY(window.isVisible());
    QCOMPARE(projectFiles(window), QStringList{strAlpha});
    // Each close path, close() and the Exit action, asked exactly once.
    QCOMPARE(g_iSaveQuestions, 2);

    // Discard closes the project; the file must keep the bytes read before the change, and no file
    // ending in '~' may appear.
    g_lAnswers = {QMessageBox::Discard};
    QVERIFY(window.close());
    QVERIFY(window.m_pProjectExplorer->m_lProjects.isEmpty());
    QCOMPARE(readAll(strAlpha), baSaved);
    QVERIFY(!QFile::exists(strAlpha + QLatin1Char('~')));
}

void TestMainWindow::daemonEndLeavesTheProjectFileAlone()
{
    // Daemon mode is set before the window is built, so the window runs that way from the start.
    g_bDaemon = true;
    // Written by hand, with a comment and its own spacing: any rewrite of the file would show.
    const QString strAlpha = m_pDir->filePath(QStringLiteral("alpha.vop"));
    const QByteArray baContent = "; rig in lab 2\n[Project]\nProjectName = alpha\n\n[ComDevice1]\nDeviceName = can0\n";
    writeAll(strAlpha, baContent);
    MainWindow window({QStringLiteral("--start:") + strAlpha});
    QCOMPARE(projectFiles(window), QStringList{strAlpha});

    // Ending in daemon mode closes the project without a save question and must leave the file
    // byte for byte as it was written.
    window.slotExit();
    QVERIFY(window.m_pProjectExplorer->m_lProjects.isEmpty());
    QCOMPARE(g_iSaveQuestions, 0);
    QCOMPARE(readAll(strAlpha), baContent);
    QVERIFY(!QFile::exists(strAlpha + QLatin1Char('~')));
}

// Connect, Start and their All forms follow the current project: each trigger changes the
// project's state, and the actions' text and enabled state change with it.
void TestMainWindow::runControlsFollowTheCurrentProject()
{
    MainWindow window({makeProject(QStringLiteral("alpha"))});
    QAction* pConnect = window.m_pActionConnect;
    QAction* pStart = window.m_pActionStart;
    Project* pAlpha = window.m_pCurrentProject;
    QVERIFY(pAlpha);
    QCOMPARE(pConnect->text(), QStringLiteral("Connect alpha"));
    QVERIFY(pConnect->isEnabled() && !pStart->isEnabled());

    pConnect->trigger();
    QVERIFY(pAlpha->m_bConnected);
    QCOMPARE(pConnect->text(), QStringLiteral("Disconnect alpha"));
    QVERIFY(pConnect->isEnabled() && pStart->isEnabled());

    pStart->trigger();
    QVERIFY(pAlpha->m_bStarted);
    // Right after the trigger the action reads "Stop" without the project name, and Connect is
    // disabled; clicking the project in the explorer brings the name back.
    QCOMPARE(pStart->text(), QStringLiteral("Stop"));
    QVERIFY(!pConnect->isEnabled());
    window.slotProjectClicked(pAlpha);
    QCOMPARE(pStart->text(), QStringLiteral("Stop alpha"));
    QCOMPARE(pConnect->text(), QStringLiteral("Disconnect alpha"));
    QVERIFY(!pConnect->isEnabled() && pStart->isEnabled());

    pStart->trigger();
    QVERIFY(!pAlpha->m_bStarted);
    QCOMPARE(pStart->text(), QStringLiteral("Start"));
    QVERIFY(pConnect->isEnabled());

    // The last connected project disconnected: everything falls back to connect.
    window.m_pActionConnectAll->setEnabled(true);
    window.m_pActionConnectAll->trigger();
    QCOMPARE(window.m_pActionConnectAll->text(), QStringLiteral("DisconnectAll"));
    // Disconnecting alpha, the only connected project, puts ConnectAll back to "ConnectAll" and
    // disables StartAll.
    pConnect->trigger();
    QVERIFY(!pAlpha->m_bConnected);
    QCOMPARE(pConnect->text(), QStringLiteral("Connect alpha"));
    QVERIFY(!pStart->isEnabled());
    QCOMPARE(window.m_pActionConnectAll->text(), QStringLiteral("ConnectAll"));
    QVERIFY(!window.m_pActionStartAll->isEnabled());

    window.m_pActionConnectAll->trigger();
    QVERIFY(pAlpha->m_bConnected);
    window.m_pActionStartAll->trigger();
    QVERIFY(pAlpha->m_bStarted);
    QCOMPARE(window.m_pActionStartAll->text(), QStringLiteral("StopAll"));
    QVERIFY(!window.m_pActionConnectAll->isEnabled());
    // Stopping all enables ConnectAll again, which while running read and acted as disconnect all.
    window.m_pActionStartAll->trigger();
    QVERIFY(!pAlpha->m_bStarted);
    QVERIFY(window.m_pActionConnectAll->isEnabled());
    window.m_pActionConnectAll->trigger();
    QVERIFY(!pAlpha->m_bConnected);
    // The controls show what DisconnectAll has made of the current project.
    QCOMPARE(pConnect->text(), QStringLiteral("Connect alpha"));
    QVERIFY(pConnect->isEnabled() && !pStart->isEnabled());

    // With every project closed there is no current project, so the controls fall back to a bare
    // "Connect" and are disabled.
    QVERIFY(window.m_pProjectExplorer->closeProjects());
    QCOMPARE(window.m_pCurrentProject, nullptr);
    QCOMPARE(pConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!pConnect->isEnabled() && !pStart->isEnabled());
}

// The File menu acts on the current project: saving clears its changed state and shows a status
// message, and closing it asks nothing when nothing is unsaved.
void TestMainWindow::fileMenuSavesAndClosesTheCurrentProject()
{
    const QString strAlpha = makeProject(QStringLiteral("alpha"));
    const QString strBeta = makeProject(QStringLiteral("beta"));
    MainWindow window({strAlpha, strBeta});
    // The project whose window is active is the current one: alpha's scene window is brought forward.
    Project* pAlpha = window.m_pProjectExplorer->m_lProjects.first();
    QCOMPARE(pAlpha->m_strFileName, strAlpha);
    // Making alpha's scene window the active one in the MDI area is what makes alpha the current
    // project.
    qobject_cast<QMdiArea*>(window.centralWidget())->setActiveSubWindow(pAlpha->m_pConfigViewer->getSubWindow());
    QCOMPARE(window.m_pCurrentProject, pAlpha);

    Settings(strAlpha).setValue(QStringLiteral("LogViewer1/Title"), QStringLiteral("Log"));
    QVERIFY(pAlpha->changed());
    menuAction(window, "actionSaveProject")->trigger();
    QVERIFY(!pAlpha->changed());
    QCOMPARE(window.m_statusBar.currentMessage(), QStringLiteral("Project alpha saved"));

    // Closed without a question, and the one project left becomes the current one.
    menuAction(window, "actionCloseProject")->trigger();
    QCOMPARE(g_iSaveQuestions, 0);
    QCOMPARE(projectFiles(window), QStringList{strBeta});
    QCOMPARE(window.m_pCurrentProject, window.m_pProjectExplorer->m_lProjects.first());
    QCOMPARE(window.m_pActionConnect->text(), QStringLiteral("Connect beta"));
    QVERIFY(window.m_pActionConnectAll->isEnabled());

    // Closing all projects leaves none to connect, so ConnectAll becomes disabled.
    menuAction(window, "actionCloseAllProjects")->trigger();
    QVERIFY(window.m_pProjectExplorer->m_lProjects.isEmpty());
    QVERIFY(!window.m_pActionConnectAll->isEnabled());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
