// The window base keeps its frame's state in the window's group of the project file and writes it at every
// change; frames live in the main window's MDI area or float, and the project keeps its windows in lists.

#include "testchildwindow.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/projectexplorer.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "app/treewidgetitem.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configitem.h"

#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

class TestChildWindow_ : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newWindowWritesItsKeys();
    void daemonWritesNoWindowKeys();
    void hideShowDetachAttachAreWrittenAtOnce();
    void storedStateIsAppliedAtConstruction_data();
    void storedStateIsAppliedAtConstruction();
    void readingWithoutApplyingKeepsTheFrame();
    void newKeyMovesTheWindow();
    void widgetsStandAboveTheStatusBar();
    void closingTheFrameOnlyHidesIt();
    void projectKeepsItsWindows();
    void projectNameReachesFrameTitles();
    void closeRequestDeletesTheWindow();
    void onlyTheExactActiveStateMakesAWindowActive();
    void activatingTheFrameActivatesTheWindow_data();
    void activatingTheFrameActivatesTheWindow();
    void mainWindowTitleFollowsTheActiveFrame();
    void focusSelectsTheWindowsRowAlone();

private:
    // The project file sits inside the per-test directory. key() builds a new Settings on it for
    // every read, so each check sees the file after the writes made so far.
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("beta.vop")); }
    QVariant key(const QString& strKey) const { return Settings(projectFile()).value(strKey); }

    // All three are owned per test: init creates them, and cleanup releases them as project, then
    // main window, then directory.
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<MainWindow> m_pMainWindow;
    std::unique_ptr<Project> m_pProject;
};

void TestChildWindow_::initTestCase()
{
    // The application name set here is the bare main window title that
    // mainWindowTitleFollowsTheActiveFrame expects.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    // The INI format is made the default so that the user-scope path redirected in init applies to
    // every default-constructed QSettings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestChildWindow_::init()
{
    // A new directory per test means no test sees a project file or user settings that another
    // test left behind.
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    // This sends user-scope INI settings into the temporary directory, so the main window's own
    // settings stay out of the real user configuration.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    {
        // The block ends the Settings object before the project is built on the file, so the
        // project name is written by then.
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("beta"));
    }
    m_pMainWindow = std::make_unique<MainWindow>(QStringList());
    m_pMainWindow->show();
    // Both questions get fixed answers, so no dialog waits for input: the project never restores,
    // and the explorer discards unsaved changes when it closes projects.
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
        return QMessageBox::Discard;
    };
    m_pProject = std::make_unique<Project>(projectFile(), m_pMainWindow.get(), nullptr);
}

void TestChildWindow_::cleanup()
{
    // The project goes before the main window it was built with. Projects opened through the
    // explorer are closed while the main window still exists.
    m_pProject.reset();
    // Projects a test opened through the project explorer, also when it failed half-way.
    QVERIFY(m_pMainWindow->m_pProjectExplorer->closeProjects());
    m_pMainWindow.reset();
    m_pDir.reset();
}

void TestChildWindow_::newWindowWritesItsKeys()
{
    // A window with no stored group takes its key as title. It gets a visible 100x100 frame at the
    // origin in the main window's MDI area and writes Title, Active, Hidden, Detached and Geometry
    // at once. The frame title joins project name and title, as in "beta: LogViewer1".
    TestChildWindow window(m_pProject.get(), QStringLiteral("LogViewer1"));
    QCOMPARE(window.m_strTitle, QStringLiteral("LogViewer1"));
    QCOMPARE(window.m_strProjectName, QStringLiteral("beta"));
    QCOMPARE(window.getSubWindow()->windowTitle(), QStringLiteral("beta: LogViewer1"));
    QCOMPARE(window.getSubWindow()->geometry(), QRect(0, 0, 100, 100));
    QCOMPARE(window.getSubWindow()->mdiArea(), m_pMainWindow->centralWidget());
    QVERIFY(window.getSubWindow()->isVisible());

    QCOMPARE(key(QStringLiteral("LogViewer1/Title")).toString(), QStringLiteral("LogViewer1"));
    QCOMPARE(key(QStringLiteral("LogViewer1/Active")).toBool(), true);
    QCOMPARE(key(QStringLiteral("LogViewer1/Hidden")).toBool(), false);
    QCOMPARE(key(QStringLiteral("LogViewer1/Detached")).toBool(), false);
    QCOMPARE(key(QStringLiteral("LogViewer1/Geometry")).toRect(), QRect(0, 0, 100, 100));
}

// Nobody can move, hide or rename a window of a daemon; the project file stays as it was opened.
void TestChildWindow_::daemonWritesNoWindowKeys()
{
    // If the file cannot be opened the snapshot is empty, and the final comparison then expects an
    // empty read.
    const QByteArray baBefore = [this] {
        QFile file(projectFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // g_bDaemon is global, so it is set only around the window's lifetime and cleared before the
    // checks. Later tests then run as a normal application.
    g_bDaemon = true;
    {
        TestChildWindow window(m_pProject.get(), QStringLiteral("LogViewer1"));
        window.hideWindow();
        window.detach();
        window.writeSettings(QStringLiteral("LogViewer2"));
        // The key still changes in memory; only the file is left untouched.
        QCOMPARE(window.m_strSettingsKey, QStringLiteral("LogViewer2"));
    }
    g_bDaemon = false;
    QFile file(projectFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), baBefore);
}

void TestChildWindow_::hideShowDetachAttachAreWrittenAtOnce()
{
    TestChildWindow window(m_pProject.get(), QStringLiteral("Plotter1"));
    SubWindow* pFrame = window.getSubWindow();

    // Each of hide, show, detach and attach updates its key in the file straight away, with no
    // explicit save in between.
    window.hideWindow();
    QVERIFY(!pFrame->isVisible());
    QCOMPARE(key(QStringLiteral("Plotter1/Hidden")).toBool(), true);

    window.showWindow();
    QVERIFY(pFrame->isVisible());
    QCOMPARE(key(QStringLiteral("Plotter1/Hidden")).toBool(), false);

    window.hideWindow();
    // Detaching a hidden window shows it again as a top-level frame outside the MDI area, so
    // Hidden is written back as false together with Detached true.
    window.detach();
    QVERIFY(pFrame->isWindow());
    QVERIFY(!pFrame->mdiArea());
    QVERIFY(!qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget())->subWindowList().contains(pFrame));
    QVERIFY(pFrame->isVisible());
    QCOMPARE(key(QStringLiteral("Plotter1/Detached")).toBool(), true);
    QCOMPARE(key(QStringLiteral("Plotter1/Hidden")).toBool(), false);

    window.hideWindow();
    // Attaching puts the frame back into the MDI area's list and again shows a hidden window,
    // clearing Hidden.
    window.attach();
    QVERIFY(!pFrame->isWindow());
    QVERIFY(qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget())->subWindowList().contains(pFrame));
    QVERIFY(pFrame->isVisible());
    QCOMPARE(key(QStringLiteral("Plotter1/Detached")).toBool(), false);
    QCOMPARE(key(QStringLiteral("Plotter1/Hidden")).toBool(), false);

    // moveSubWindow stores the frame's current geometry. The position is wherever the frame stands
    // after attach, and the size is the one set just before.
    pFrame->resize(300, 200);
    window.moveSubWindow();
    QCOMPARE(key(QStringLiteral("Plotter1/Geometry")).toRect(), QRect(20, 35, 300, 200));
}

// All four combinations of the Hidden and Detached keys are covered, so that neither flag hides
// the effect of the other.
void TestChildWindow_::storedStateIsAppliedAtConstruction_data()
{
    QTest::addColumn<bool>("bHidden");
    QTest::addColumn<bool>("bDetached");

    QTest::newRow("attached, shown") << false << false;
    QTest::newRow("attached, hidden") << true << false;
    QTest::newRow("detached, shown") << false << true;
    QTest::newRow("detached, hidden") << true << true;
}

void TestChildWindow_::storedStateIsAppliedAtConstruction()
{
    QFETCH(bool, bHidden);
    QFETCH(bool, bDetached);
    // A geometry that differs from the 0,0,100,100 default shows that the stored rectangle is
    // applied rather than the default one.
    const QRect rect(30, 40, 250, 150);
    {
        Settings settings(projectFile());
        settings.beginGroup(QStringLiteral("Terminal1"));
        settings.setValue(QStringLiteral("Title"), QStringLiteral("Console"));
        settings.setValue(QStringLiteral("Hidden"), bHidden);
        settings.setValue(QStringLiteral("Detached"), bDetached);
        settings.setValue(QStringLiteral("Geometry"), rect);
    }
    TestChildWindow window(m_pProject.get(), QStringLiteral("Terminal1"));
    SubWindow* pFrame = window.getSubWindow();
    // A stored Title overrides the key, which serves as title only when no title is stored.
    QCOMPARE(window.m_strTitle, QStringLiteral("Console"));
    QCOMPARE(pFrame->windowTitle(), QStringLiteral("beta: Console"));
    QCOMPARE(pFrame->isVisible(), !bHidden);
    QCOMPARE(window.m_bHidden, bHidden);
    // A detached window's frame is a top-level widget; an attached one lives inside the MDI area.
    QCOMPARE(pFrame->isWindow(), bDetached);
    QCOMPARE(pFrame->geometry(), rect);
    // Construction writes Hidden back unchanged, so reading a group never flips the stored
    // visibility.
    QCOMPARE(key(QStringLiteral("Terminal1/Hidden")).toBool(), bHidden);
}

void TestChildWindow_::readingWithoutApplyingKeepsTheFrame()
{
    TestChildWindow window(m_pProject.get(), QStringLiteral("Trace1"));
    SubWindow* pFrame = window.getSubWindow();
    pFrame->setGeometry(5, 6, 200, 120);
    window.writeSettings(QString());
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("Trace1/Title"), QStringLiteral("Bus trace"));
        settings.setValue(QStringLiteral("Trace1/Hidden"), true);
        settings.setValue(QStringLiteral("Trace1/Geometry"), QRect(50, 60, 70, 80));
    }
    // readSettings takes the title and hidden flag into the object and renews the frame title. The
    // frame's visibility and geometry stay as they were, 5,6,200,120 rather than the stored
    // 50,60,70,80.
    window.readSettings();
    QCOMPARE(window.m_strTitle, QStringLiteral("Bus trace"));
    QCOMPARE(pFrame->windowTitle(), QStringLiteral("beta: Bus trace"));
    QVERIFY(window.m_bHidden);
    QVERIFY(pFrame->isVisible());
    QCOMPARE(pFrame->geometry(), QRect(5, 6, 200, 120));
}

void TestChildWindow_::newKeyMovesTheWindow()
{
    TestChildWindow window(m_pProject.get(), QStringLiteral("LogViewer1"));
    // After a new key, every later write goes to that group. The old group keeps the values it
    // held last, here Hidden false.
    window.writeSettings(QStringLiteral("LogViewer2"));
    QCOMPARE(window.m_strSettingsKey, QStringLiteral("LogViewer2"));
    window.hideWindow();
    QCOMPARE(key(QStringLiteral("LogViewer2/Hidden")).toBool(), true);
    QCOMPARE(key(QStringLiteral("LogViewer1/Hidden")).toBool(), false);
}

void TestChildWindow_::widgetsStandAboveTheStatusBar()
{
    TestChildWindow window(m_pProject.get(), QStringLiteral("Ui1"));
    auto* pA = new QLabel(QStringLiteral("a"));
    auto* pB = new QLabel(QStringLiteral("b"));
    auto* pC = new QLabel(QStringLiteral("c"));
    // Each added widget is inserted above the status bar, so the bar stays last in the layout. A
    // null widget is ignored, which leaves the bar at index 3 after three labels. m_pWidget is the
    // last widget added.
    window.addWidget(pA);
    window.addWidget(pB);
    window.addWidget(pC);
    window.addWidget(nullptr);
    QCOMPARE(window.m_pLayout->indexOf(pA), 0);
    QCOMPARE(window.m_pLayout->indexOf(pB), 1);
    QCOMPARE(window.m_pLayout->indexOf(pC), 2);
    QCOMPARE(window.m_pLayout->indexOf(window.m_pStatusBar), 3);
    QCOMPARE(window.m_pWidget, pC);

    // A main widget replaces the content; the content still goes when the window does (checked by ASan).
    auto* pMain = new QLabel(QStringLiteral("main"));
    // The window is hidden first to show that setMainWidget also makes the frame visible again and
    // clears m_bHidden.
    window.hideWindow();
    window.setMainWidget(pMain);
    QCOMPARE(window.getSubWindow()->widget(), pMain);
    QVERIFY(window.getSubWindow()->isVisible());
    QVERIFY(!window.m_bHidden);
}

void TestChildWindow_::closingTheFrameOnlyHidesIt()
{
    auto* pWindow = new TestChildWindow(m_pProject.get(), QStringLiteral("Test1"));
    // The QPointer turns null if the window is deleted, which shows whether closing the frame
    // destroyed it.
    QPointer<ChildWindow> pGuard(pWindow);
    auto* pLabel = new QLabel(QStringLiteral("kept"));
    pWindow->addWidget(pLabel);
    QVERIFY(pWindow->getSubWindow()->close());
    // Events are processed so that a deletion posted during close would already have happened
    // before the check.
    QCoreApplication::processEvents();
    QVERIFY(pGuard);
    QVERIFY(!pWindow->getSubWindow()->isVisible());
    QVERIFY(!pWindow->m_bHidden);
    // Closing by the frame hides only the frame: neither m_bHidden nor the Hidden key records it.
    // A reopened frame still holds its content.
    QCOMPARE(key(QStringLiteral("Test1/Hidden")).toBool(), false);
    pWindow->getSubWindow()->show();
    QCOMPARE(pWindow->m_pLayout->indexOf(pLabel), 0);
    delete pWindow;
}

void TestChildWindow_::projectKeepsItsWindows()
{
    QTreeWidget tree;
    // The project row carries the project, and the project hangs the rows of its windows under it.
    auto* pProjectRow = new TreeWidgetItem({QStringLiteral("beta"), QStringLiteral("Project"), projectFile()},
                                           m_pProject.get(), nullptr, QStringLiteral("./images/connect.png"));
    tree.addTopLevelItem(pProjectRow);
    // Opening the scene window adds its row to the project row first, so later windows follow it.
    QVERIFY(m_pProject->openConfigViewer(pProjectRow));

    auto* pLog = new TestChildWindow(m_pProject.get(), QStringLiteral("LogViewer1"));
    auto* pPlot = new TestChildWindow(m_pProject.get(), QStringLiteral("PlotterObject1"));
    QCOMPARE(m_pProject->addChildWindow(Project::WindowKind::LogViewer, pLog, QStringLiteral("CAN log")), pLog);
    QCOMPARE(m_pProject->addChildWindow(Project::WindowKind::Plotter, pPlot, QStringLiteral("Speed")), pPlot);
    // A null window is rejected: the call returns null and adds neither a list entry nor a row,
    // which leaves three child rows.
    QCOMPARE(m_pProject->addChildWindow(Project::WindowKind::Plotter, nullptr, QStringLiteral("none")), nullptr);
    QCOMPARE(m_pProject->m_lLogViewers, QList<ChildWindow*>{pLog});
    QCOMPARE(m_pProject->m_lPlotters, QList<ChildWindow*>{pPlot});

    // The scene window's row comes first.
    QCOMPARE(pProjectRow->childCount(), 3);
    QCOMPARE(pProjectRow->child(0)->text(1), QStringLiteral("ConfigViewer"));
    // Row 2 belongs to the second window added. Its type column holds "PlotterObject" for the key
    // "PlotterObject1", and the row and the window point at each other.
    auto* pRow = dynamic_cast<TreeWidgetItem*>(pProjectRow->child(2));
    QVERIFY(pRow);
    QCOMPARE(pRow->text(0), QStringLiteral("Speed"));
    QCOMPARE(pRow->text(1), QStringLiteral("PlotterObject"));
    QCOMPARE(pRow->m_pProject, m_pProject.get());
    QCOMPARE(pRow->m_pSubWindow, pPlot->getSubWindow());
    QCOMPARE(pPlot->m_pTreeWidgetItem, pRow);
    QCOMPARE(pPlot->getSubWindow()->windowTitle(), QStringLiteral("beta: Speed"));

    // hideWindows and showWindows walk the project's lists and write each window's Hidden key.
    m_pProject->hideWindows();
    QCOMPARE(key(QStringLiteral("LogViewer1/Hidden")).toBool(), true);
    QCOMPARE(key(QStringLiteral("PlotterObject1/Hidden")).toBool(), true);
    QVERIFY(!pLog->getSubWindow()->isVisible());
    m_pProject->showWindows();
    QCOMPARE(key(QStringLiteral("PlotterObject1/Hidden")).toBool(), false);
    QVERIFY(pPlot->getSubWindow()->isVisible());

    // A window deleted by its scene object leaves the list at once, so the project never walks a dead one.
    delete pLog;
    QVERIFY(m_pProject->m_lLogViewers.isEmpty());
    // Only the plotter is still listed after the log viewer's deletion, so this pass touches only
    // that window.
    m_pProject->hideWindows();
    QCOMPARE(key(QStringLiteral("PlotterObject1/Hidden")).toBool(), true);
    delete pPlot;
    QVERIFY(m_pProject->m_lPlotters.isEmpty());
}

void TestChildWindow_::projectNameReachesFrameTitles()
{
    auto* pWindow = new TestChildWindow(m_pProject.get(), QStringLiteral("Ui1"));
    m_pProject->addChildWindow(Project::WindowKind::UserInterface, pWindow, QStringLiteral("Panel"));
    // Renaming the project reaches the frame titles and the frame's own project name for every
    // window the project lists.
    m_pProject->setProjectName(QStringLiteral("gamma"));
    QCOMPARE(pWindow->getSubWindow()->windowTitle(), QStringLiteral("gamma: Panel"));
    QCOMPARE(pWindow->getSubWindow()->getProjectName(), QStringLiteral("gamma"));

    // The sub directory is never created. The test only checks that the window takes over the new
    // file and its directory.
    const QString strNewFile = m_pDir->filePath(QStringLiteral("sub/gamma.vop"));
    m_pProject->setFileName(strNewFile);
    QCOMPARE(pWindow->m_strSettingsFile, strNewFile);
    QCOMPARE(pWindow->m_dirProjectPath.absolutePath(), m_pDir->filePath(QStringLiteral("sub")));
    delete pWindow;
}

void TestChildWindow_::closeRequestDeletesTheWindow()
{
    QTreeWidget tree;
    auto* pProjectRow = new TreeWidgetItem({QStringLiteral("beta")}, m_pProject.get(), nullptr, QString());
    tree.addTopLevelItem(pProjectRow);
    m_pProject->openConfigViewer(pProjectRow);

    auto* pWindow = new TestChildWindow(m_pProject.get(), QStringLiteral("TerminalObject1"));
    m_pProject->addChildWindow(Project::WindowKind::TerminalObject, pWindow, QStringLiteral("Shell"));
    QPointer<ChildWindow> pGuard(pWindow);
    // The signal reaches the project through a queued connection, so the window still exists right
    // after emit. It is deleted once the event loop runs.
    emit pWindow->signalCloseChildWindow(pWindow);
    QVERIFY(pGuard); // queued: the emitter returns first
    QTRY_VERIFY(!pGuard);
    QVERIFY(m_pProject->m_lTerminalObjects.isEmpty());
    // The window's list entry and its tree row are gone; only the scene window's row remains.
    QCOMPARE(pProjectRow->childCount(), 1); // the scene window's

    // A window the project does not list is left alone.
    TestChildWindow stranger(m_pProject.get(), QStringLiteral("TerminalObject2"));
    // Neither an unlisted window nor null changes the project. The stranger is destroyed by its
    // scope as usual.
    m_pProject->slotCloseChildWindow(&stranger);
    m_pProject->slotCloseChildWindow(nullptr);
}

void TestChildWindow_::onlyTheExactActiveStateMakesAWindowActive()
{
    TestChildWindow first(m_pProject.get(), QStringLiteral("LogViewer1"));
    TestChildWindow second(m_pProject.get(), QStringLiteral("LogViewer2"));

    // Only a new state of exactly WindowActive makes a window the global active one and shows its
    // tool bar once.
    first.windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
    QCOMPARE(g_pActiveChildWindow, &first);
    QCOMPARE(first.m_iShowToolBarCalls, 1);

    // Active combined with Maximized is not the exact state, so the first window stays active and
    // the second window's tool bar is never asked to show.
    second.windowStateChanged(Qt::WindowNoState, Qt::WindowActive | Qt::WindowMaximized);
    QCOMPARE(g_pActiveChildWindow, &first);
    QCOMPARE(second.m_iShowToolBarCalls, 0);

    // The remembered window shows its tool bar on every later change, also when it loses the active state.
    first.windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
    QCOMPARE(first.m_iShowToolBarCalls, 2);
    QVERIFY(first.m_bToolBarShown);
}

void TestChildWindow_::activatingTheFrameActivatesTheWindow_data()
{
    // There is one row per item type, so that activation works the same for every kind of window a
    // scene item can open.
    QTest::addColumn<QString>("strType");
    QTest::newRow("log viewer") << QStringLiteral("LogViewerObject");
    QTest::newRow("trace viewer") << QStringLiteral("TraceViewerObject");
    QTest::newRow("terminal") << QStringLiteral("TerminalObject");
    QTest::newRow("plotter") << QStringLiteral("PlotterObject");
    QTest::newRow("translator") << QStringLiteral("TranslatorObject");
    QTest::newRow("test") << QStringLiteral("TestObject");
    QTest::newRow("panel") << QStringLiteral("UserInterfaceObject");
}

// The user activates a window by its frame: the window becomes the active one, shows its tool bar and makes
// its project the one the main window's run controls act on, whatever its kind.
void TestChildWindow_::activatingTheFrameActivatesTheWindow()
{
    QFETCH(QString, strType);
    const QString strViewerFile = m_pDir->filePath(QStringLiteral("viewer.vop"));
    const QString strOtherFile = m_pDir->filePath(QStringLiteral("other.vop"));
    {
        Settings settings(strViewerFile);
        settings.setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("viewer"));
        // The viewer project holds a single scene item of the tested type. Opening the project
        // builds that item's window.
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), strType);
        settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("Window1"));
        settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Window"));
    }
    // The other project has only a name. Its scene window provides the frame that is active before
    // the tested one.
    Settings(strOtherFile).setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("other"));
    ProjectExplorer* pExplorer = m_pMainWindow->m_pProjectExplorer;
    Project* pViewerProject = pExplorer->openProject(strViewerFile);
    QVERIFY(pViewerProject && pViewerProject->m_pConfigViewer);
    QCOMPARE(pViewerProject->m_pConfigViewer->m_lConfigItems.size(), 1);
    ChildWindow* pWindow = pViewerProject->m_pConfigViewer->m_lConfigItems.first()->m_pChildWindow;
    QVERIFY(pWindow && pWindow->m_pToolBar);
    Project* pOther = pExplorer->openProject(strOtherFile);
    QVERIFY(pOther && pOther->m_pConfigViewer);

    // Another project's frame is the active one, the window's tool bar is out of sight.
    auto* pArea = qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget());
    // The area is cleared first so that the next call is a real change of the active frame and its
    // activation handling runs.
    pArea->setActiveSubWindow(nullptr);
    pArea->setActiveSubWindow(pOther->m_pConfigViewer->getSubWindow());
    // QTRY is used because the active child window is set through activation events that arrive
    // later.
    QTRY_COMPARE(g_pActiveChildWindow, pOther->m_pConfigViewer);
    QCOMPARE(m_pMainWindow->m_pCurrentProject, pOther);
    // The tool bar is hidden here so that the later check shows that activation itself made it
    // visible again.
    pWindow->showToolBar(false);

    pArea->setActiveSubWindow(pWindow->getSubWindow());
    QTRY_COMPARE(g_pActiveChildWindow, pWindow);
    QVERIFY(!pWindow->m_pToolBar->isHidden());
    QCOMPARE(m_pMainWindow->m_pCurrentProject, pViewerProject);
}

void TestChildWindow_::mainWindowTitleFollowsTheActiveFrame()
{
    QCOMPARE(m_pMainWindow->windowTitle(), QStringLiteral("Vorantis"));
    TestChildWindow window(m_pProject.get(), QStringLiteral("LogViewer1"));
    QMdiArea* pArea = qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget());
    pArea->setActiveSubWindow(window.getSubWindow());
    // While a child window's frame is active, the title is the application name, a colon and the
    // frame's project name. With no active frame it is the bare application name.
    QTRY_COMPARE(m_pMainWindow->windowTitle(), QStringLiteral("Vorantis: beta"));
    pArea->setActiveSubWindow(nullptr);
    QTRY_COMPARE(m_pMainWindow->windowTitle(), QStringLiteral("Vorantis"));

    // A sub-window of another kind, or one without a window, gives the bare title.
    QMdiSubWindow* pOther = pArea->addSubWindow(new QLabel(QStringLiteral("other")));
    pOther->show();
    // The slot is called directly, so the title changes without waiting for activation events.
    m_pMainWindow->slotSubWindowActivated(window.getSubWindow());
    QCOMPARE(m_pMainWindow->windowTitle(), QStringLiteral("Vorantis: beta"));
    m_pMainWindow->slotSubWindowActivated(pOther);
    QCOMPARE(m_pMainWindow->windowTitle(), QStringLiteral("Vorantis"));
    // A SubWindow built without a window reports an empty project name, which is the other case
    // that gives the bare title.
    SubWindow empty(QStringLiteral("empty"), nullptr);
    QVERIFY(empty.getProjectName().isEmpty());
    // Deleting the sub-window also deletes the QLabel it holds as its widget.
    delete pOther;
}

void TestChildWindow_::focusSelectsTheWindowsRowAlone()
{
    QTreeWidget tree;
    // Extended selection allows several rows to be selected, so the test can prove that focus
    // clears all the others.
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* pProjectRow = new TreeWidgetItem({QStringLiteral("beta")}, m_pProject.get(), nullptr, QString());
    tree.addTopLevelItem(pProjectRow);
    m_pProject->openConfigViewer(pProjectRow);
    auto* pA = new TestChildWindow(m_pProject.get(), QStringLiteral("LogViewer1"));
    auto* pB = new TestChildWindow(m_pProject.get(), QStringLiteral("LogViewer2"));
    m_pProject->addChildWindow(Project::WindowKind::LogViewer, pA, QStringLiteral("A"));
    m_pProject->addChildWindow(Project::WindowKind::LogViewer, pB, QStringLiteral("B"));
    // With the project row and A's row selected, focusing B must leave B's row as the only
    // selection.
    pProjectRow->setSelected(true);
    pA->m_pTreeWidgetItem->setSelected(true);

    pB->focusIn();
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*>{pB->m_pTreeWidgetItem});
    delete pA;
    delete pB;
}

QTEST_MAIN(TestChildWindow_)
#include "tst_childwindow.moc"
