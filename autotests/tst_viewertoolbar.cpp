// The tool bar of a viewer: configure and help of the object, then the window's actions, by default the four
// transport actions, or the list a kind passes. The window actions are connected by the names of their slots, so
// every action of every real window kind is triggered here and must reach its slot.

#include "scenefixture.h"
#include "testconfigitem.h"
#include "testfiles.h"

#include "scene/plaintextedit.h"
#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/childwindowplotter.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/viewertoolbar.h"

#include <QAction>
#include <QDirIterator>
#include <QMainWindow>
#include <QToolBar>
#include <QtTest>

#include <qcustomplot.h>

// Stands in for a viewer window with actions of its own.
class ActionWindow : public QObject
{
    Q_OBJECT

public:
    // Each slot call appends one word here, in call order, so actions() can check both which slots
    // the bar reached and their order.
    QStringList m_lCalls;

public Q_SLOTS:
    // The slot names must match the SLOT() strings in actions(), and each appended word must match
    // the lCalls column; if a name differs, that action's call never appears in m_lCalls and the
    // comparison fails.
    void slotPlay() { m_lCalls.append(QStringLiteral("play")); }
    void slotPause() { m_lCalls.append(QStringLiteral("pause")); }
    void slotStop() { m_lCalls.append(QStringLiteral("stop")); }
    void slotDelete() { m_lCalls.append(QStringLiteral("delete")); }
    void slotSnapshot() { m_lCalls.append(QStringLiteral("snapshot")); }
};

namespace {

// What a triggered action must have done.
enum class Effect { Playing = 1, Paused = 2, Stopped = 3, Cleared, Snapshot, TestsResumed, TestsPaused, TestsStopped,
                    // Playing, Paused and Stopped are given 1, 2 and 3 because the test compares
                    // the window's m_iState with static_cast<int>(eEffect), so Paused expects 2.
                    // The remaining effects take 4 onward and are never compared as numbers.
                    Report };

// The objects of the kinds with window actions, each with its own item key.
struct RealKind
{
    // pszKey finds the item in the project, pszType and pszGroup are written into the project
    // file, and pszTitle starts each expected action text, e.g. "Plot" + ": snapshot".
    const char* pszKey;
    const char* pszType;
    const char* pszGroup;
    const char* pszTitle;
};

// everyWindowActionReachesItsSlot_data pairs g_aKinds[0] to g_aKinds[4] with action lists by
// index, so reordering this table gives kinds the wrong actions. openProject selects by key, so
// every key must be distinct.
const RealKind g_aKinds[] = {
    {"ConfigItem1", "LogViewerObject", "LogViewer1", "Log"},
    {"ConfigItem2", "TraceViewerObject", "TraceViewer1", "Trace"},
    {"ConfigItem3", "PlotterObject", "PlotterObject1", "Plot"},
    {"ConfigItem4", "TerminalObject", "TerminalObject1", "Term"},
    {"ConfigItem5", "TestObject", "TestObject1", "Bench"},
};

// Resolves a path two directories above the test data directory, e.g. "templates/TestReport.html"
// becomes <data>/../../templates/TestReport.html.
QString sourceFile(const QString& strRelative)
{
    return QDir(QStringLiteral(VORANTIS_TEST_DATA)).filePath(QStringLiteral("../../") + strRelative);
}

// Counts only the .png files directly inside strFolder. A folder that does not exist yet gives 0,
// which is the state the snapshot row starts from.
int pngCount(const QString& strFolder)
{
    int iCount = 0;
    QDirIterator it(strFolder, {QStringLiteral("*.png")}, QDir::Files);
    for (; it.hasNext(); it.next())
        ++iCount;
    return iCount;
}

// Only the event names are kept, in order, so the test rows can compare them with plain string
// lists.
QStringList eventNames(const ConfigItemTestObject* pObject)
{
    QStringList lNames;
    for (const DetailedEvent& event : pObject->m_lDetailedEvents)
        lNames.append(event.m_strTestEvent);
    return lNames;
}

// The state a transport action sets, for the kinds that keep one.
int* transportState(ChildWindow* pWindow)
{
    // The test gets a pointer so it can set the state before the trigger and read it afterwards.
    // Terminal and test windows give null, and the transport rows fail on that null through
    // QVERIFY.
    if (auto* pLog = qobject_cast<ChildWindowLogViewer*>(pWindow))
        return &pLog->m_iState;
    if (auto* pTrace = qobject_cast<ChildWindowTraceViewer*>(pWindow))
        return &pTrace->m_iState;
    if (auto* pPlotter = qobject_cast<ChildWindowPlotter*>(pWindow))
        return &pPlotter->m_iState;
    return nullptr;
}

// Only log, trace and terminal windows have a text view. Plotters and test windows give null,
// which sends fillView and isViewEmpty to their plot branch.
PlainTextEdit* textView(ChildWindow* pWindow)
{
    if (auto* pLog = qobject_cast<ChildWindowLogViewer*>(pWindow))
        return pLog->m_pPlainTextEdit;
    if (auto* pTrace = qobject_cast<ChildWindowTraceViewer*>(pWindow))
        return pTrace->m_pPlainTextEdit;
    if (auto* pTerminal = qobject_cast<ChildWindowTerminalObject*>(pWindow))
        return pTerminal->m_pPlainTextEdit;
    return nullptr;
}

// Something for clear to take away: a line of text, or a point of the plotter.
bool fillView(ChildWindow* pWindow)
{
    // Text windows get one line, so an empty view afterwards proves that clear removed it.
    if (PlainTextEdit* pView = textView(pWindow)) {
        pView->setPlainText(QStringLiteral("shown before"));
        return true;
    }
    // Any window that has no text view and is not a plotter cannot be filled, so the Cleared row
    // fails here instead of passing on nothing.
    auto* pPlotter = qobject_cast<ChildWindowPlotter*>(pWindow);
    if (!pPlotter)
        return false;
    // As when the project connects: the variable gets its graph.
    pPlotter->readSettings();
    QCustomPlot* pPlot = pPlotter->m_pCustomPlot;
    // No graph means the project settings produced no variable. Returning false stops an already
    // empty plot from passing the clear check.
    if (pPlot->graphCount() == 0)
        return false;
    // One point on the first graph is enough to make the view non-empty.
    pPlot->graph(0)->addData(1.0, 2.0);
    return true;
}

// Precondition: the window is a text window or a plotter. Callers only get here after fillView has
// returned true.
bool isViewEmpty(ChildWindow* pWindow)
{
    if (PlainTextEdit* pView = textView(pWindow))
        return pView->toPlainText().isEmpty();
    QCustomPlot* pPlot = qobject_cast<ChildWindowPlotter*>(pWindow)->m_pCustomPlot;
    // The view counts as empty only when every graph is empty, not just the graph that fillView
    // filled.
    for (int i = 0; i < pPlot->graphCount(); ++i) {
        if (!pPlot->graph(i)->data()->isEmpty())
            return false;
    }
    return true;
}

} // namespace

// This lets QTest::addColumn<Effect> and QFETCH carry Effect values in the data table.
Q_DECLARE_METATYPE(Effect)

class TestViewerToolBar : public QObject
{
    Q_OBJECT

private:
    // One fixture serves every row. init() and cleanup() reset it around each row.
    SceneFixture m_fixture;

    // The object of the kind with item key strKey, alone on a real project.
    void openProject(const QString& strKey)
    {
        // Only the kind whose key matches is written, so the project holds a single item.
        for (const RealKind& kind : g_aKinds) {
            if (strKey != QLatin1String(kind.pszKey))
                continue;
            const QString strGroup = QLatin1String(kind.pszGroup);
            writeItem(m_fixture.projectFile(), QLatin1String(kind.pszKey), QLatin1String(kind.pszTitle),
                      QLatin1String(kind.pszType), {}, QPointF(), true, strGroup);
            // The data rows expect every action text to begin with this title.
            Settings(m_fixture.projectFile())
                .setValue(strGroup + QStringLiteral("/Title"), QLatin1String(kind.pszTitle));
        }
        // The plotter draws one variable, so that clear has points to take away.
        {
            // The plotter group is written whatever the key. The braces end this Settings before
            // the project is opened.
            Settings settings(m_fixture.projectFile());
            settings.beginGroup(QStringLiteral("PlotterObject1"));
            settings.setValue(QStringLiteral("VariableName0"), QStringLiteral("T"));
            settings.setValue(QStringLiteral("VariableExpression0"), QStringLiteral("T=([0-9.-]+)"));
            settings.setValue(QStringLiteral("VariableYRangeMin0"), QStringLiteral("0"));
            settings.setValue(QStringLiteral("VariableYRangeMax0"), QStringLiteral("30"));
        }
        // The project opens only after its file has been fully written.
        m_fixture.openProject();
    }

    // The report reads its template and logo from the program directory.
    void installReportTemplate() const
    {
        const QDir programDir(g_strProgramPath);
        // On failure QVERIFY returns from this function, and the test row fails before any files
        // are copied.
        QVERIFY(programDir.mkpath(QStringLiteral("templates")) && programDir.mkpath(QStringLiteral("images")));
        // Both files are copied from the source tree into the program directory for each Report
        // row.
        for (const QString& strFile :
             {QStringLiteral("templates/TestReport.html"), QStringLiteral("images/Vorantis.png")})
            writeAll(programDir.filePath(strFile), readAll(sourceFile(strFile)));
    }
    // Separators become "-", so a whole bar can be compared with one expected list.
    static QStringList texts(const QToolBar* pToolBar)
    {
        QStringList lTexts;
        for (QAction* pAction : pToolBar->actions())
            lTexts.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        return lTexts;
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        // The viewer kinds are the real ones.
        m_fixture.m_lKinds.clear();
    }

    // The Report row sets g_bDaemon. Resetting it here keeps it from carrying into later rows.
    void cleanup()
    {
        g_bDaemon = false;
        m_fixture.cleanup();
    }

    void actions_data()
    {
        QTest::addColumn<bool>("bOwnList");
        QTest::addColumn<QStringList>("lTexts");
        QTest::addColumn<QStringList>("lCalls");
        // Every bar starts with these four entries, and the bar adds its prefix, here "P1", before
        // each window action's text.
        const QStringList lHead = {QStringLiteral("Configure Plotter"), QStringLiteral("-"),
                                   QStringLiteral("Plotter Help"), QStringLiteral("-")};
        QTest::newRow("transport actions")
            << false
            << lHead + QStringList{QStringLiteral("P1: continue"), QStringLiteral("P1: pause"), QStringLiteral("P1: stop"),
                                   QStringLiteral("P1: clear")}
            << QStringList{QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("stop"),
                           QStringLiteral("delete")};
        QTest::newRow("the kind's own list")
            << true << lHead + QStringList{QStringLiteral("P1: snapshot"), QStringLiteral("P1: stop")}
            << QStringList{QStringLiteral("snapshot"), QStringLiteral("stop")};
    }

    void actions()
    {
        QFETCH(bool, bOwnList);
        QFETCH(QStringList, lTexts);
        QFETCH(QStringList, lCalls);
        TestConfigItem<IT_PLOTTER> item(nullptr, nullptr, QString(), QStringLiteral("ConfigItem1"));
        QMainWindow mainWindow;
        ActionWindow window;
        const QList<ViewerToolBarAction> lActions =
            bOwnList ? QList<ViewerToolBarAction>{{QStringLiteral(": snapshot"), QStringLiteral("./images/camera.png"),
                                                   SLOT(slotSnapshot())},
                                                  {QStringLiteral(": stop"), QStringLiteral("./images/stop.png"),
                                                   SLOT(slotStop())}}
                     : ViewerToolBar::transportActions();
        QToolBar* pToolBar = ViewerToolBar::create(&mainWindow, &item, &mainWindow, QStringLiteral("Plotter"),
                                                   QStringLiteral("P1"), &window, lActions);
        QCOMPARE(texts(pToolBar), lTexts);
        QVERIFY(pToolBar->isHidden());
        // mid(4) skips the configure, separator, help and separator entries, so only the window
        // actions are triggered, in bar order.
        for (QAction* pAction : pToolBar->actions().mid(4))
            pAction->trigger();
        // The calls must arrive in the same order as the actions on the bar.
        QCOMPARE(window.m_lCalls, lCalls);
    }

    void withoutWindowNoWindowActions()
    {
        TestConfigItem<IT_LOGVIEWER> item(nullptr, nullptr, QString(), QStringLiteral("ConfigItem1"));
        QToolBar* pToolBar = ViewerToolBar::create(nullptr, &item, nullptr, QStringLiteral("LogViewer"),
                                                   QStringLiteral("L"), nullptr);
        // With no window there are only three entries and no separator after help.
        QCOMPARE(texts(pToolBar), QStringList({QStringLiteral("Configure LogViewer"), QStringLiteral("-"),
                                               QStringLiteral("LogViewer Help")}));
        delete pToolBar;
    }

    // Each action of the window's bar and of the object's bar, by its text, and what its slot does.
    void everyWindowActionReachesItsSlot_data()
    {
        QTest::addColumn<QString>("strKey");
        QTest::addColumn<bool>("bObjectBar");
        QTest::addColumn<QString>("strText");
        QTest::addColumn<Effect>("eEffect");
        const QList<QPair<QString, Effect>> lTransport = {{QStringLiteral(": continue"), Effect::Playing},
                                                          {QStringLiteral(": pause"), Effect::Paused},
                                                          {QStringLiteral(": stop"), Effect::Stopped},
                                                          {QStringLiteral(": clear"), Effect::Cleared}};
        const QList<QPair<QString, Effect>> lTest = {{QStringLiteral(": continue"), Effect::TestsResumed},
                                                     {QStringLiteral(": pause"), Effect::TestsPaused},
                                                     {QStringLiteral(": stop"), Effect::TestsStopped},
                                                     {QStringLiteral(": generate HTML report"), Effect::Report}};
        // kind refers to an element of the static g_aKinds table, so the reference outlives the
        // loop. bObjectBarToo adds rows for the item's own bar as well.
        struct Bars
        {
            const RealKind& kind;
            QList<QPair<QString, Effect>> lActions;
            bool bObjectBarToo;
        };
        // The plotter adds snapshot to the transport actions, and the terminal has only clear, on
        // its window bar. In total this makes 8 + 8 + 10 + 1 + 8 = 35 rows.
        const QList<Bars> lBars = {
            {g_aKinds[0], lTransport, true},
            {g_aKinds[1], lTransport, true},
            {g_aKinds[2], lTransport + QList<QPair<QString, Effect>>{{QStringLiteral(": snapshot"), Effect::Snapshot}},
             true},
            {g_aKinds[3], {{QStringLiteral(": clear"), Effect::Cleared}}, false},
            {g_aKinds[4], lTest, true},
        };
        for (const Bars& bars : lBars) {
            for (bool bObjectBar : {false, true}) {
                if (bObjectBar && !bars.bObjectBarToo)
                    continue;
                for (const auto& action : bars.lActions) {
                    const QString strText = QLatin1String(bars.kind.pszTitle) + action.first;
                    // Row names read, for example, "PlotterObject object: Plot: snapshot".
                    QTest::addRow("%s %s: %s", bars.kind.pszType, bObjectBar ? "object" : "window",
                                  qPrintable(strText))
                        << QString::fromLatin1(bars.kind.pszKey) << bObjectBar << strText << action.second;
                }
            }
        }
    }

    void everyWindowActionReachesItsSlot()
    {
        QFETCH(QString, strKey);
        QFETCH(bool, bObjectBar);
        QFETCH(QString, strText);
        QFETCH(Effect, eEffect);
        openProject(strKey);
        ConfigItem* pItem = m_fixture.item(strKey);
        QVERIFY(pItem);
        ChildWindow* pWindow = pItem->m_pChildWindow;
        QVERIFY(pWindow);
        // bObjectBar chooses the item's own bar, otherwise the window's bar.
        QToolBar* pToolBar = bObjectBar ? pItem->m_pToolBar : pWindow->getToolBar();
        QVERIFY(pToolBar);
        QAction* pAction = nullptr;
        // Every action is checked with no break, so if two actions share a text, the last one is
        // used.
        for (QAction* pCandidate : pToolBar->actions()) {
            if (pCandidate->text() == strText)
                pAction = pCandidate;
        }
        QVERIFY2(pAction, qPrintable(strText));

        // Each check starts from a state the action must change.
        int* pState = transportState(pWindow);
        // Both casts give null for every kind except the test object. The rows that need them
        // check for that.
        auto* pTestObject = qobject_cast<ConfigItemTestObject*>(pItem);
        auto* pTestWindow = qobject_cast<ChildWindowTestObject*>(pWindow);
        // The snapshot row expects exactly one new .png in the fixture directory's "Plot" folder.
        const QString strSnapshots = m_fixture.m_pDir->filePath(QLatin1String("Plot"));
        switch (eEffect) {
        case Effect::Playing:
        case Effect::Paused:
        case Effect::Stopped:
            // Starting from 0 means that any of 1, 2 or 3 afterwards shows the action changed the
            // state.
            QVERIFY(pState);
            *pState = 0;
            break;
        case Effect::Cleared:
            QVERIFY(fillView(pWindow));
            QVERIFY(!isViewEmpty(pWindow));
            break;
        case Effect::Snapshot:
            QCOMPARE(pngCount(strSnapshots), 0);
            break;
        case Effect::TestsResumed:
        case Effect::TestsPaused:
        case Effect::TestsStopped:
            QVERIFY(pTestObject);
            // Clearing the events means the checks afterwards see only what this trigger logged.
            pTestObject->m_lDetailedEvents.clear();
            break;
        case Effect::Report:
            QVERIFY(pTestWindow);
            installReportTemplate();
            g_bDaemon = true; // no browser
            pTestWindow->m_iRunState = 2;
            break;
        }

        // The checks run straight after trigger() with no waiting.
        pAction->trigger();

        switch (eEffect) {
        case Effect::Playing:
        case Effect::Paused:
        case Effect::Stopped:
            // For example, pause must leave m_iState at 2.
            QCOMPARE(*pState, static_cast<int>(eEffect));
            break;
        case Effect::Cleared:
            QVERIFY(isViewEmpty(pWindow));
            break;
        case Effect::Snapshot:
            QCOMPARE(pngCount(strSnapshots), 1);
            break;
        case Effect::TestsResumed:
            // Resuming may log further events, so only the first one, "Tests started", is checked.
            QVERIFY2(eventNames(pTestObject).startsWith(QStringLiteral("Tests started")),
                     qPrintable(eventNames(pTestObject).join(u',')));
            break;
        case Effect::TestsPaused:
            // Pause and stop must each log exactly one event.
            QCOMPARE(eventNames(pTestObject), QStringList{QStringLiteral("Tests paused")});
            break;
        case Effect::TestsStopped:
            QCOMPARE(eventNames(pTestObject), QStringList{QStringLiteral("Tests stopped")});
            break;
        case Effect::Report:
            // The report must set its folder and that folder must exist as a directory.
            QVERIFY(!pTestWindow->m_strReportFolder.isEmpty());
            QVERIFY(QFileInfo(pTestWindow->m_strReportFolder).isDir());
            break;
        }
    }
};

// The moc include below is needed because the test classes use Q_OBJECT in this .cpp file.
QTEST_MAIN(TestViewerToolBar)
#include "tst_viewertoolbar.moc"
