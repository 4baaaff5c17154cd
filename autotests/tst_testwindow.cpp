// The test window on a real project: the rows the script's tests make, reconnection, detail dialogs from the
// tree, column widths, callbacks from other objects, the script's sends, the run state and the tool bar.
// Real test object, real script host, real tree.

#include "testwindowfixture.h"

#include "app/subwindow.h"
#include "scene/childwindowconfigviewer.h"
#include "tests/dialogtest.h"
#include "tests/dialogtestcondition.h"

#include <QAction>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The script every test loads. connect() builds the rows: a condition under Pass, a Parent, Child
// and Grand chain, a delay under Child and an unticked Off test. passIt and failIt settle their
// test at once, while idle leaves it waiting. cb appends its argument to called so that arriving
// callbacks can be counted, and three sends three messages in one call. marker is a global that
// the tests read back to see whether a reconnect reloaded the script.
const QByteArray g_baScript = R"(
var marker = "fresh";
var called = "";
function connect() {
    var pass = to.createTest("Pass", "idle", 5000);
    pass.createCondition(5000, "ok", "^ok$", "^bad$");
    to.createTest("Fail", "failIt", 5000);
    var parent = to.createTest("Parent", "", 5000);
    var child = to.createTest(parent, "Child", "idle", 5000);
    to.createTest(child, "Grand", "passIt", 5000);
    to.createTest("Off", "passIt", 5000).setActive(false);
    child.createDelay(10, "quiet", "^never$");
}
function start() { to.prepareRestart(); to.start(); }
function idle(i) {}
function passIt(i) { to.getTest(i).passed("fine"); }
function failIt(i) { to.getTest(i).failed("wrong"); }
function cb(a) { called += a; }
function three() { so.sendMessage("one"); so.sendMessage("two"); so.sendMessage("three"); }
)";

// Texts caught by recordWarnings while it is the installed message handler; init clears the list
// before each test function.
QStringList warnings;

// Message handler that keeps only QtWarningMsg texts and drops debug, info and critical ones;
// cleanup restores the default handler, so a test that fails midway cannot leave this one active.
void recordWarnings(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtWarningMsg)
        warnings.append(strMessage);
}

// "Name|Function|Result" of every row, children indented.
void collectRows(QTreeWidgetItem* pItem, int iDepth, QStringList& lRows)
{
    // For example, Grand sits under Child under Parent at depth 2, which gives four spaces and "
    // Grand|passIt|". An empty column still yields its separator, as in "Parent||".
    lRows.append(QString(iDepth * 2, u' ') + pItem->text(0) + u'|' + pItem->text(1) + u'|' + pItem->text(2));
    for (int i = 0; i < pItem->childCount(); ++i)
        collectRows(pItem->child(i), iDepth + 1, lRows);
}

QStringList rows(QTreeWidget* pTree)
{
    QStringList lRows;
    // The null check sits in the loop condition, so a missing tree gives an empty list instead of
    // a crash.
    for (int i = 0; pTree && i < pTree->topLevelItemCount(); ++i)
        collectRows(pTree->topLevelItem(i), 0, lRows);
    return lRows;
}

QStringList actionTexts(const QToolBar* pToolBar)
{
    QStringList lTexts;
    // Separators are skipped so that indices into the result count only real actions;
    // toolBarKeepsTheCreationTitle relies on this with at(2) and at(5).
    for (const QAction* pAction : pToolBar->actions()) {
        if (!pAction->isSeparator())
            lTexts.append(pAction->text());
    }
    return lTexts;
}

} // namespace

class TestTestWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the project, main window and files; init and cleanup reset it around each test
    // function.
    TestWindowFixture m_fixture;

    // Opens a fresh object on g_baScript; construction shows that its window exists but has no
    // script engine until the first connect.
    ConfigItemTestObject* open() { return m_fixture.openObject(g_baScript); }

    // Scans the object's test list rather than the tree, so it still finds a row after the row has
    // left its tree. It returns the row of the first test with that name, or nullptr if none
    // matches.
    static TreeWidgetItemTest* testRow(ConfigItemTestObject* pObject, const QString& strName)
    {
        for (Test* pTest : std::as_const(pObject->m_lTests)) {
            if (pTest->m_strTestName == strName)
                return pTest->m_pTreeWidgetItem;
        }
        return nullptr;
    }

    static void doubleClick(QTreeWidget* pTree, QTreeWidgetItem* pItem)
    {
        // Scrolling first puts the row's centre inside the viewport, where both mouse events land.
        pTree->scrollToItem(pItem);
        // A user's double click: its first press makes the row current, then the double click arrives.
        const QPoint pos = pTree->visualItemRect(pItem).center();
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseDClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    }

private Q_SLOTS:
    void initTestCase() { TestWindowFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        warnings.clear();
    }

    void cleanup()
    {
        // The message handler and g_bDaemon are process globals, so they are reset here before the
        // fixture's cleanup; cleanup also runs when a test fails early, which keeps one test from
        // leaking into the next.
        qInstallMessageHandler(nullptr);
        g_bDaemon = false;
        m_fixture.cleanup();
    }

    void construction()
    {
        ConfigItemTestObject* pObject = open();
        QVERIFY(pObject);
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        QVERIFY(pWindow);
        QCOMPARE(pWindow->m_pTo, pObject);
        QVERIFY(m_fixture.m_pProject->m_lTestObjects.contains(pWindow));
        QCOMPARE(pWindow->m_strTitle, QStringLiteral("Bench"));
        // Run state starts at 0; the later tests show it is 1 after connect and 2 once a series
        // ends or is stopped.
        QCOMPARE(pWindow->m_iRunState, 0);
        QVERIFY(pWindow->tree());
        QCOMPARE(pWindow->tree()->columnCount(), 3);
        QCOMPARE(pWindow->tree()->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(pWindow->tree()->headerItem()->text(1), QStringLiteral("Function"));
        QCOMPARE(pWindow->tree()->headerItem()->text(2), QStringLiteral("Result"));
        QCOMPARE(pWindow->tree()->topLevelItemCount(), 0);
        // Not loaded before the first connect.
        QVERIFY(!pWindow->script().m_pEngine);
        QVERIFY(pWindow->m_pToolBar);
        // The last four actions carry the window title as a prefix, fixed when the tool bar is
        // built.
        QCOMPARE(actionTexts(pWindow->m_pToolBar),
                 (QStringList{"Configure TestObject", "TestObject Help", "Bench: continue", "Bench: pause",
                              "Bench: stop", "Bench: generate HTML report"}));
    }

    void rowsAfterConnectAndStart()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // After connect the window is in run state 1, and the tree holds exactly the rows
        // connect() created, in creation order, with conditions and delays as children of their
        // test.
        TestWindowFixture::connectObject(pObject);
        QCOMPARE(pWindow->m_iRunState, 1);
        // A condition shows its pass and fail patterns in the Function and Result columns. The
        // delay "quiet" shows only its name, and Parent, which has no function, shows an empty
        // Function column.
        QCOMPARE(rows(pWindow->tree()), (QStringList{"Pass|idle|", "  ok|^ok$|^bad$", "Fail|failIt|", "Parent||",
                                                      "  Child|idle|", "    Grand|passIt|", "    quiet||",
                                                      "Off|passIt|"}));
        TreeWidgetItemTest* pPass = testRow(pObject, QStringLiteral("Pass"));
        QVERIFY(pPass);
        QVERIFY(!pPass->icon(0).isNull());
        QCOMPARE(pPass->checkState(0), Qt::Checked);
        QCOMPARE(testRow(pObject, QStringLiteral("Off"))->checkState(0), Qt::Unchecked);
        QVERIFY(!pPass->child(0)->icon(0).isNull());

        pObject->startSimulation();
        // getTest(0) is Pass, which after the start sits in state 2 while idle leaves it waiting
        // for its condition.
        QVERIFY(pObject->getTest(0)->getState() == 2);
        // "ok" matches the condition's pass pattern "^ok$", so Pass can settle and the series runs
        // on. The end of the series is asynchronous, so QTRY_COMPARE spins the event loop until
        // state 2.
        pObject->receiveMessage(Message(QStringLiteral("dut"), QString(), QDateTime::currentDateTime(),
                                        QStringLiteral("ok"), QString()));
        QTRY_COMPARE(pWindow->m_iRunState, 2);
        QCOMPARE(pWindow->m_pStatusBar->currentMessage(), QStringLiteral("Tests finished"));
        QCOMPARE(pPass->background(0).color(), Test::stateColour(4));
        QCOMPARE(pPass->background(2).color(), Test::stateColour(4));
        TreeWidgetItemTest* pFail = testRow(pObject, QStringLiteral("Fail"));
        QCOMPARE(pFail->background(0).color(), Test::stateColour(5));
        QCOMPARE(pFail->text(2), QStringLiteral("wrong"));
        QCOMPARE(testRow(pObject, QStringLiteral("Grand"))->background(0).color(), Test::stateColour(4));
        // child(1) of Child is the delay row "quiet", since child(0) is Grand; the delay is
        // coloured plain green, not with a stateColour value.
        QCOMPARE(testRow(pObject, QStringLiteral("Child"))->child(1)->background(0).color(), QColor(Qt::green));
        // The unticked test never ran.
        QCOMPARE(testRow(pObject, QStringLiteral("Off"))->background(0).style(), Qt::NoBrush);
        TestWindowFixture::disconnectObject(pObject);
    }

    void reconnectStartsAfresh()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        TestWindowFixture::connectObject(pObject);
        // Changes marker and adds a new global, extra, so that the reconnect below can show it
        // built a new script context instead of reusing this one.
        QVERIFY(!pWindow->script().m_pEngine->evaluate(QStringLiteral("marker = 'changed'; extra = 1;")).isError());
        // Opens the Pass detail dialog and sets a status text, giving the reconnect a dialog and a
        // message to clear.
        pWindow->tree()->setCurrentItem(testRow(pObject, QStringLiteral("Pass")));
        pWindow->treeWidgetDoubleClicked();
        QCOMPARE(pWindow->dialogs().size(), 1);
        const QPointer<QWidget> pDialog = pWindow->dialogs().first().data();
        pWindow->setStatusText(QStringLiteral("Tests finished"));

        TestWindowFixture::disconnectObject(pObject);
        // Tree, dialogs and script outlive the disconnect.
        QVERIFY(pDialog);
        QCOMPARE(pWindow->tree()->topLevelItemCount(), 4);
        // Reconnecting deletes the open dialogs, which nulls the QPointer, and clears the status
        // bar. It rebuilds the same four top-level rows and reloads the script, so marker is
        // "fresh" again and extra is undefined.
        TestWindowFixture::connectObject(pObject);
        QVERIFY(!pDialog);
        QVERIFY(pWindow->dialogs().isEmpty());
        QCOMPARE(pWindow->tree()->topLevelItemCount(), 4);
        QCOMPARE(pWindow->m_iRunState, 1);
        QCOMPARE(pWindow->m_pStatusBar->currentMessage(), QString());
        QCOMPARE(m_fixture.global(pObject, QStringLiteral("marker")).toString(), QStringLiteral("fresh"));
        QVERIFY(m_fixture.global(pObject, QStringLiteral("extra")).isUndefined());
    }

    void doubleClickOpensOneDialogPerRow_data()
    {
        QTest::addColumn<bool>("condition");
        // Runs the same checks once on Pass itself and once on the condition row beneath it.
        QTest::newRow("test row") << false;
        QTest::newRow("condition row") << true;
    }

    void doubleClickOpensOneDialogPerRow()
    {
        QFETCH(bool, condition);
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // The main window is shown and sized so the tree has a real viewport for the mouse events;
        // qWaitForWindowExposed below waits until it is on screen.
        m_fixture.m_pMainWindow->show();
        pWindow->showWindow();
        pWindow->getSubWindow()->resize(700, 400);
        TestWindowFixture::connectObject(pObject);
        QTreeWidget* pTree = pWindow->tree();
        QTreeWidgetItem* pRow = testRow(pObject, QStringLiteral("Pass"));
        if (condition)
            pRow = pRow->child(0);
        QVERIFY(QTest::qWaitForWindowExposed(pTree->window()));
        doubleClick(pTree, pRow);
        // One double click opens exactly one dialog. Its type matches the row, and the test or
        // condition keeps a pointer to that same dialog.
        QCOMPARE(pWindow->dialogs().size(), 1);
        QWidget* pDialog = pWindow->dialogs().first();
        QVERIFY(pDialog->isVisible());
        if (condition) {
            QVERIFY(qobject_cast<DialogTestCondition*>(pDialog));
            QCOMPARE(pObject->getTest(0)->m_lConditions.first()->m_pDialogTestCondition, pDialog);
        } else {
            QVERIFY(qobject_cast<DialogTest*>(pDialog));
            QCOMPARE(pObject->getTest(0)->m_pDialogTest, pDialog);
        }
        // After the dialog is hidden, a second double click must show the same dialog again
        // instead of adding another.
        pDialog->hide();
        doubleClick(pTree, pRow);
        QCOMPARE(pWindow->dialogs().size(), 1);
        QCOMPARE(pWindow->dialogs().first().data(), pDialog);
        QVERIFY(pDialog->isVisible());
        // Rows lead to no dialog when they are not rows of a test or condition.
        pTree->setCurrentItem(nullptr);
        pWindow->treeWidgetDoubleClicked();
        QCOMPARE(pWindow->dialogs().size(), 1);
    }

    void keyReleaseWithoutCurrentRow()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        TestWindowFixture::connectObject(pObject);
        TreeWidgetTestObject* pTree = pWindow->tree();
        // itemReleased fires once per key release. It carries the current row, or nullptr when
        // there is none, and any key counts, as A and Down both show.
        QSignalSpy spy(pTree, &TreeWidgetTestObject::itemReleased);
        pTree->setCurrentItem(nullptr);
        QTest::keyRelease(pTree, Qt::Key_A);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<QTreeWidgetItem*>(), nullptr);
        pTree->setCurrentItem(pTree->topLevelItem(1));
        QTest::keyRelease(pTree, Qt::Key_Down);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.last().first().value<QTreeWidgetItem*>(), pTree->topLevelItem(1));
    }

    void columnWidthsRoundTrip()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        QTreeWidget* pTree = pWindow->tree();
        // No stored widths: wide enough for a name, a function and a message, not 30 pixels.
        const int iChar = pTree->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        QVERIFY2(pTree->columnWidth(0) >= 20 * iChar, qPrintable(QString::number(pTree->columnWidth(0))));
        QVERIFY(pTree->columnWidth(1) >= 12 * iChar);
        pTree->setColumnWidth(0, 111);
        pTree->setColumnWidth(1, 122);
        pTree->setColumnWidth(2, 133);
        // Writes under the group TestObject1 of the project file. The block below limits the
        // Settings object's life, so its use has ended before connect reads the same file.
        pWindow->writeSettings();
        {
            Settings settings(m_fixture.projectFile());
            QCOMPARE(settings.value(QStringLiteral("TestObject1/Column0Width")).toInt(), 111);
            QCOMPARE(settings.value(QStringLiteral("TestObject1/Column1Width")).toInt(), 122);
            // The last column stretches over the room the others leave: its width is the window's, not the user's,
            // and is not written (the project would count as changed whenever the window was laid out).
            QVERIFY(!settings.contains(QStringLiteral("TestObject1/Column2Width")));
            // Removing the column 1 key tests the fallback to a default width, and the
            // hand-written column 2 key tests that this key is still read.
            settings.remove(QStringLiteral("TestObject1/Column1Width"));
            // A width an earlier version wrote is still read.
            settings.setValue(QStringLiteral("TestObject1/Column2Width"), 133);
        }
        // Changed by hand and not written: the next start takes what the file holds.
        pTree->setColumnWidth(0, 50);
        // Connect reads the stored widths back: 111 replaces the hand-set 50, column 1 falls back
        // to at least its 12-character default, and column 2 takes 133.
        TestWindowFixture::connectObject(pObject);
        QCOMPARE(pWindow->tree()->columnWidth(0), 111);
        QVERIFY(pWindow->tree()->columnWidth(1) >= 12 * iChar);
        QCOMPARE(pWindow->tree()->columnWidth(2), 133);
    }

    void callbacksOfOtherObjectsOnlyWhileConnected()
    {
        ConfigItemTestObject* pObject = open();
        // Another item of the project calls the script's cb. The call reaches the script only
        // between connectSignalFromDevice and disconnectSignalFromDevice, so called ends up
        // holding "b" alone.
        ConfigItem* pSource = m_fixture.item(TestWindowFixture::s_strSourceKey);
        QVERIFY(pSource);
        pObject->startDevice();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // startDevice by itself does not make the window ready for callbacks; the call with "a"
        // that follows is dropped.
        QVERIFY(!pWindow->isCallbackReady());
        pSource->callTargetCallBack(QStringLiteral("cb"), {QJSValue(QStringLiteral("a"))});
        QCOMPARE(m_fixture.global(pObject, QStringLiteral("called")).toString(), QString());
        pObject->connectSignalFromDevice();
        pSource->callTargetCallBack(QStringLiteral("cb"), {QJSValue(QStringLiteral("b"))});
        QCOMPARE(m_fixture.global(pObject, QStringLiteral("called")).toString(), QStringLiteral("b"));
        pObject->disconnectSignalFromDevice();
        pSource->callTargetCallBack(QStringLiteral("cb"), {QJSValue(QStringLiteral("c"))});
        QCOMPARE(m_fixture.global(pObject, QStringLiteral("called")).toString(), QStringLiteral("b"));
    }

    void scriptSendsArriveQueuedInOrder()
    {
        ConfigItemTestObject* pObject = open();
        // three() calls sendMessage three times. Nothing has arrived when callCallback returns;
        // all three messages arrive later, in send order, once the event loop runs.
        auto* pSource = m_fixture.testItem<IT_FILTEROBJECT>(TestWindowFixture::s_strSourceKey);
        TestWindowFixture::connectObject(pObject);
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        pWindow->callCallback(QStringLiteral("x"), QStringLiteral("three"), {}, {}, false);
        QVERIFY(pSource->m_lReceived.isEmpty());
        QTRY_COMPARE(pSource->m_lReceived,
                     (QStringList{"message:one", "message:two", "message:three"}));
    }

    void runStateFollowsTheStatusTexts()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // setStatusText derives the run state from the text. In the steps below, "Tests stopped"
        // and exactly "Tests finished" give 2, while the running texts, the longer finished text
        // and the lower-case one give 1.
        QCOMPARE(pWindow->m_iRunState, 0);
        TestWindowFixture::connectObject(pObject);
        QCOMPARE(pWindow->m_iRunState, 1);
        const QList<std::pair<QString, int>> lSteps{{QStringLiteral("Tests started"), 1},
                                                    {QStringLiteral("Tests stopped"), 2},
                                                    {QStringLiteral("Test 1 of 2 running"), 1},
                                                    {QStringLiteral("Tests finished"), 2},
                                                    {QStringLiteral("Tests finished: no test to run"), 1},
                                                    {QStringLiteral("tests finished"), 1}};
        for (const auto& [strText, iState] : lSteps) {
            pWindow->setStatusText(strText);
            QCOMPARE(pWindow->m_iRunState, iState);
            QCOMPARE(pWindow->m_pStatusBar->currentMessage(), strText);
        }
        // Stopping the series through the tool bar's action.
        pObject->startSimulation();
        pWindow->slotStop();
        QCOMPARE(pWindow->m_pStatusBar->currentMessage(), QStringLiteral("Tests stopped"));
        QCOMPARE(pWindow->m_iRunState, 2);
        // Continue after a stop ends the series at once; after a restart it runs again.
        pWindow->slotPlay();
        QCOMPARE(pWindow->m_pStatusBar->currentMessage(), QStringLiteral("Tests finished"));
        // prepareRestart resets the series, so the next continue runs it again and the run state
        // goes back to 1.
        pObject->prepareRestart();
        pWindow->slotPlay();
        QCOMPARE(pWindow->m_iRunState, 1);
    }

    void toolBarKeepsTheCreationTitle()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // setTitle updates m_strTitle, but the tool bar actions keep the text they were created
        // with.
        pObject->setTitle(QStringLiteral("Renamed"));
        QCOMPARE(pWindow->m_strTitle, QStringLiteral("Renamed"));
        QCOMPARE(actionTexts(pWindow->m_pToolBar).at(2), QStringLiteral("Bench: continue"));
        QCOMPARE(actionTexts(pWindow->m_pToolBar).at(5), QStringLiteral("Bench: generate HTML report"));
    }

    void reportTextsReachTheWindow()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // Markup in the name reaches reportText unchanged.
        pObject->setDutName(QStringLiteral("<b>dut</b>"));
        pObject->setTesterName(QStringLiteral("Ann"));
        QCOMPARE(pWindow->reportText(TestRunHost::DutName), QStringLiteral("<b>dut</b>"));
        QCOMPARE(pWindow->reportText(TestRunHost::TesterName), QStringLiteral("Ann"));
        // Not in state 2: nothing is written, nothing breaks.
        g_bDaemon = true;
        pWindow->generateHtmlReport();
        QVERIFY(pWindow->m_strReportFolder.isEmpty());
    }

    // A script may ask for one page at a time; a file marker on it is copied into the window's report folder
    // and linked, as in the full report.
    void pageSlotsUseTheReportFolder()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        QVERIFY(pWindow);
        const QString strShot = m_fixture.path(QStringLiteral("shot.png"));
        writeAll(strShot, "picture");
        DetailedEvent event;
        event.m_strTestName = QStringLiteral("Pass");
        event.m_strTestEvent = QStringLiteral("FileMarker");
        event.m_strEventMessage = QStringLiteral("shot");
        event.m_strAttachment = strShot;
        event.m_iState = 12;
        pObject->m_lDetailedEvents.append(event);
        // The folder is set directly, so the page slots can be called without generating a full
        // report first.
        const QString strFolder = m_fixture.path(QStringLiteral("Bench/20240503140509"));
        QVERIFY(QDir().mkpath(strFolder));
        pWindow->m_strReportFolder = strFolder;

        // Each slot is invoked by name through the meta-object and gets the title and a template
        // holding only the %GENERATEDCONTENT% placeholder. Each page must link and show the copied
        // image by its bare file name.
        for (const char* pszSlot : {"generatePageSummary", "generatePageTests", "generatePageDetails"}) {
            QString strPage;
            QVERIFY(QMetaObject::invokeMethod(pWindow, pszSlot, Q_RETURN_ARG(QString, strPage),
                                              Q_ARG(QString, QStringLiteral("Bench")),
                                              Q_ARG(QString, QStringLiteral("%GENERATEDCONTENT%"))));
            QVERIFY2(strPage.contains(QStringLiteral("<p>shot: shot.png: <a href=\"shot.png\"><img src=\"shot.png\"")),
                     pszSlot);
        }
        // The attachment is copied into the report folder with its content unchanged.
        QCOMPARE(readAll(strFolder + QStringLiteral("/shot.png")), QByteArray("picture"));
    }

    void unreadableScriptIsNamed()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        // With tests.js gone, connect cannot open the script. It must give exactly one warning
        // naming the file, name it in the status bar too, and build no rows.
        QVERIFY(QFile::remove(m_fixture.path(QStringLiteral("tests.js"))));
        qInstallMessageHandler(recordWarnings);
        TestWindowFixture::connectObject(pObject);
        qInstallMessageHandler(nullptr);
        QVERIFY2(warnings.size() == 1 && warnings.first().contains(QStringLiteral("tests.js")),
                 qPrintable(warnings.join(u'\n')));
        QVERIFY(pWindow->m_pStatusBar->currentMessage().contains(QStringLiteral("tests.js")));
        QCOMPARE(pWindow->tree()->topLevelItemCount(), 0);
        // A script that opens but breaks is the script host's to report, not a missing file.
        writeAll(m_fixture.path(QStringLiteral("tests.js")), "function connect( {");
        warnings.clear();
        qInstallMessageHandler(recordWarnings);
        TestWindowFixture::connectObject(pObject);
        qInstallMessageHandler(nullptr);
        QVERIFY(!pWindow->m_pStatusBar->currentMessage().contains(QStringLiteral("Cannot open")));
    }

    // The project may close the window before the object: the rows stay with their tests, and the object's
    // deletion later deletes each row once (ASan watches).
    void windowClosedBeforeTheObject()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        TestWindowFixture::connectObject(pObject);
        pWindow->tree()->setCurrentItem(testRow(pObject, QStringLiteral("Pass")));
        pWindow->treeWidgetDoubleClicked();
        // Pass has its detail dialog open before the window closes.
        Test* pPass = pObject->getTest(0);
        QVERIFY(pPass->m_pDialogTest);
        // A prompt open meanwhile goes with the window.
        const QPointer<QObject> pPrompt = pObject->createCustomDialog(pPass, QStringLiteral("Still there?"));
        QVERIFY(pPrompt);
        // Closing the window deletes its dialogs and the prompt, clears the object's window
        // pointer and the test's dialog pointer, and leaves each row alive outside any tree; Pass
        // keeps its condition row.
        m_fixture.m_pProject->slotCloseChildWindow(pWindow);
        QVERIFY(!pPrompt);
        // Once there is no window, createCustomDialog returns null instead of a dialog.
        QVERIFY(!pObject->createCustomDialog(pPass, QStringLiteral("No window")));
        QVERIFY(!pObject->m_pChildWindow);
        QVERIFY(!pPass->m_pDialogTest);
        QVERIFY(pPass->m_pTreeWidgetItem);
        QCOMPARE(pPass->m_pTreeWidgetItem->treeWidget(), nullptr);
        QCOMPARE(pPass->m_pTreeWidgetItem->childCount(), 1);
        // The object goes on without a window.
        pObject->startSimulation();
        pObject->stop();
        m_fixture.m_pProject.reset();
    }

    // Closing a project with a filled window and open dialogs deletes every row and dialog once.
    void projectClosedWithFilledWindow()
    {
        ConfigItemTestObject* pObject = open();
        ChildWindowTestObject* pWindow = TestWindowFixture::window(pObject);
        TestWindowFixture::connectObject(pObject);
        pObject->startSimulation();
        // Opens the condition dialog and the test dialog of Pass during a running series, so the
        // project reset below tears down both with the tree full.
        pWindow->tree()->setCurrentItem(testRow(pObject, QStringLiteral("Pass"))->child(0));
        pWindow->treeWidgetDoubleClicked();
        pWindow->tree()->setCurrentItem(testRow(pObject, QStringLiteral("Pass")));
        pWindow->treeWidgetDoubleClicked();
        QCOMPARE(pWindow->dialogs().size(), 2);
        m_fixture.m_pProject.reset();
    }
};

// QTEST_MAIN builds the application object and runs each private slot as a test function, calling
// initTestCase once first and init and cleanup around every test function.
QTEST_MAIN(TestTestWindow)
#include "tst_testwindow.moc"
