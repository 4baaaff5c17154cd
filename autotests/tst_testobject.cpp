// The test object: series of runs with repeat counts, the series events and run records, stop, pause, resume
// and restart, routing of traffic to tests and script, reconnection, and the script interface of "to".
// Real test object, real script host.

#include "devicetestsupport.h"
#include "testfiles.h"
#include "usbscreenshot.h"
#include "testrunhost.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "scene/childwindowconfigviewer.h"
#include "tests/childwindowtestobject.h"
#include "tests/treewidgettestobject.h"

#include <QAction>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// Script loaded into every rig; each test names one of these functions, which gets the test's
// index i. pass and fail report a verdict through to.getTest(i). idle never reports, so its test
// ends only by time-out, stop or a direct call. stopAt4 counts calls across runs and stops on the
// fourth. testsFinished appends "total/failed;", so a second series call shows up as a second
// entry. boom, again, halt and selfLink feed carelessScripts. processMessage records every
// argument list it gets in seen.
const QByteArray g_baScript = R"(
var finished = "";
var runs = 0;
var seen = "";
function pass(i) { to.getTest(i).passed("ok"); }
function fail(i) { to.getTest(i).failed("bad"); }
function idle(i) {}
function stopAt4(i) { runs++; if (runs == 4) to.stop(); else to.getTest(i).passed("ok"); }
function testsFinished(totalRuns, failedRuns) { finished += totalRuns + "/" + failedRuns + ";"; }
function boom(i) { throw new Error("broken test script"); }
function again(i) { to.start(); to.getTest(i).passed("ok"); }
function halt(i) { to.stop(); }
function selfLink(i) { var t = to.getTest(i); r = [t.addLink(t, "L"), t.getParent() ? 1 : 0, t.addChild(t)].join(","); }
function processMessage(a, b, c, d) { seen += "[" + Array.prototype.slice.call(arguments).join("|") + "]"; }
)";

// Builds one entry in the form compared against the rig's events: "event|message|state". For
// example, ev("Tests started") gives "Tests started||0", because the message defaults to empty and
// the state to 0.
QString ev(const QString& strEvent, const QString& strMessage = QString(), int iState = 0)
{
    return QStringLiteral("%1|%2|%3").arg(strEvent, strMessage).arg(iState);
}

// Event for the start of run n of r. For example, running(2, 3) gives "Test 2 of 3 running|Test
// run 2|0". For an endless series, r is the reported 0xFFFFFFFF.
QString running(uint n, uint r)
{
    return ev(QStringLiteral("Test %1 of %2 running").arg(n).arg(r), QStringLiteral("Test run %1").arg(n));
}

// Result event of a passed run. It carries state 4, the same state the cases below expect of a
// passed test.
QString passedRun(uint n)
{
    return ev(QStringLiteral("Test run %1 passed").arg(n), QStringLiteral("All tests passed"), 4);
}

} // namespace

// Each test function gets a fresh rig from init and loses it in cleanup, so no test, run record or
// script global carries over between cases.
class TstTestObject : public QObject
{
    Q_OBJECT

private:
    // Owned here. The accessors below dereference it, so they are only valid between init and
    // cleanup.
    std::unique_ptr<TestRig> m_pRig;

    ConfigItemTestObject* object() const { return m_pRig->m_pObject; }
    // Default time-out 0. The script function is looked up by name in the rig's script when the
    // test runs.
    Test* create(const QString& strName, const QString& strFunction, uint uTimeout = 0)
    {
        return object()->createTest(strName, strFunction, uTimeout);
    }
    // Counts the run records of whole runs, which carry test index -1, as opposed to records of
    // single tests. For example, three passed runs of one test give 3.
    int seriesRuns() const
    {
        int n = 0;
        for (const TestRun& run : object()->m_lTestRuns)
            n += run.m_iTestIndex == -1 ? 1 : 0;
        return n;
    }
    // True only when the last host status is "Tests finished". A stop leaves "Tests stopped"
    // there, so a stopped series never counts as ended. The emptiness check guards last().
    bool ended() const { return !m_pRig->m_pHost->m_lStatus.isEmpty() && m_pRig->m_pHost->m_lStatus.last() == "Tests finished"; }

private Q_SLOTS:
    // Runs once before any rig exists, so every QSettings access of the code under test uses INI
    // files under these names.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
    }

    void init()
    {
        m_pRig = std::make_unique<TestRig>();
        // Loads the shared script. The case fails at once if the host did not open.
        m_pRig->connect(g_baScript);
        QVERIFY(m_pRig->m_pHost->m_bOpened);
    }

    void cleanup()
    {
        // Whatever a case did, the run records point into the current lists.
        QVERIFY(object()->runRecordsValid());
        // Must follow the check, because object() dereferences the rig that reset destroys.
        m_pRig.reset();
    }

    // A repeat count of 0 means endless. stopAt4 stops inside run 4, so only three runs complete.
    void series_data()
    {
        QTest::addColumn<uint>("repeat");
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("once") << 1u << "pass" << 1 << false;
        QTest::newRow("three times") << 3u << "pass" << 3 << false;
        QTest::newRow("endless, stopped in run 4") << 0u << "stopAt4" << 3 << true;
    }

    void series()
    {
        QFETCH(uint, repeat);
        QFETCH(QString, function);
        QFETCH(int, runs);
        QFETCH(bool, stopped);
        create(QStringLiteral("T"), function);
        object()->setRepeatCount(repeat);
        const uint uR = object()->getRepeatCount();
        // Expects 0 to be reported as 0xFFFFFFFF, the endless count that also appears in the
        // running events.
        QCOMPARE(uR, repeat == 0 ? 0xFFFFFFFFu : repeat);
        object()->start();
        // A stopped series never satisfies ended(), so the stopped status is accepted as well.
        QTRY_VERIFY_WITH_TIMEOUT(ended() || m_pRig->m_pHost->m_lStatus.last() == "Tests stopped", 3000);
        QStringList lExpected{ev(QStringLiteral("Tests started"))};
        for (int n = 1; n <= runs; ++n)
            lExpected << running(n, uR) << passedRun(n);
        // When stopped, run 4 has already emitted its running event, but it gets no result event.
        if (stopped)
            lExpected << running(runs + 1, uR) << ev(QStringLiteral("Tests stopped"));
        else
            lExpected << ev(QStringLiteral("Tests finished"));
        QCOMPARE(m_pRig->events(true), lExpected);
        QCOMPARE(seriesRuns(), runs);
        // A started run counts as used even when it is stopped. Three passed runs out of 3 leave
        // 0. The endless case leaves 0xFFFFFFFF - 4.
        QCOMPARE(object()->getRemainingCount(), uR - uint(stopped ? runs + 1 : runs));
        // testsFinished runs only when the series ends by itself, so a stopped series leaves
        // finished empty.
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), stopped ? QString() : QStringLiteral("%1/0;").arg(runs));
        QCOMPARE(m_pRig->traces().contains(QStringLiteral("Tests finished")), !stopped);
        QCOMPARE(m_pRig->m_pHost->m_lRunTexts.size(), 4);
        // The fourth run text holds the number of started runs: 4 in the stopped case.
        QCOMPARE(m_pRig->m_pHost->m_lRunTexts.at(3), QString::number(stopped ? runs + 1 : runs));
        // Each run record of the series points at its result event.
        for (const TestRun& run : object()->m_lTestRuns) {
            // m_iEventIndex indexes m_lDetailedEvents. The record's state must match that event,
            // and a whole-run record (index below 0) must point at an event with no test.
            const DetailedEvent& e = object()->m_lDetailedEvents.at(run.m_iEventIndex);
            QCOMPARE(int(e.m_iState), run.m_iState);
            QCOMPARE(e.m_pTest, run.m_iTestIndex < 0 ? nullptr : object()->getTest(run.m_iTestIndex));
        }
    }

    // Two failing tests in one run count as one failed run. The run event names both, with state
    // 5.
    void failedRunsCountRuns()
    {
        create(QStringLiteral("A"), QStringLiteral("fail"));
        create(QStringLiteral("B"), QStringLiteral("fail"));
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        QVERIFY(m_pRig->events(true).contains(ev(QStringLiteral("Test run 1 failed"), QStringLiteral("2 tests failed"), 5)));
        QCOMPARE(object()->m_uFailedRuns, 1u);
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), QStringLiteral("1/1;"));
    }

    // T7 idles past its 30 ms time-out. T8 and T9 have their state set to 8 and 9 before start.
    // The run must still be reported failed with exactly one failed test.
    void whichStatesFail()
    {
        Test* pTimeout = create(QStringLiteral("T7"), QStringLiteral("idle"), 30);
        create(QStringLiteral("T8"), QStringLiteral("fail"))->m_iState = 8;
        create(QStringLiteral("T9"), QStringLiteral("fail"))->m_iState = 9;
        create(QStringLiteral("TP"), QStringLiteral("pass"));
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        QCOMPARE(pTimeout->getState(), 7);
        QVERIFY(m_pRig->events(true).contains(ev(QStringLiteral("Test run 1 failed"), QStringLiteral("1 test failed"), 5)));
    }

    void sideBySideAndBlocking_data()
    {
        QTest::addColumn<bool>("bBlocking");
        QTest::newRow("all side by side") << false;
        QTest::newRow("B blocking") << true;
    }

    // A, B and C never report by themselves, so each step is driven by hand. A blocking B keeps C
    // waiting in state 1 until B reports. Without blocking, all three run at once. The run must
    // not end while C still runs.
    void sideBySideAndBlocking()
    {
        QFETCH(bool, bBlocking);
        Test* pA = create(QStringLiteral("A"), QStringLiteral("idle"))->setBlockingMode(false);
        Test* pB = create(QStringLiteral("B"), QStringLiteral("idle"))->setBlockingMode(bBlocking);
        Test* pC = create(QStringLiteral("C"), QStringLiteral("idle"))->setBlockingMode(false);
        object()->start();
        QCOMPARE(pA->getState(), 2);
        QCOMPARE(pB->getState(), 2);
        QCOMPARE(pC->getState(), bBlocking ? 1 : 2);
        pB->passed(QStringLiteral("ok"));
        QCOMPARE(pC->getState(), 2);
        pA->passed(QStringLiteral("ok"));
        QVERIFY(!ended());
        pC->passed(QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
    }

    // A passes at once and starts B. B idles until passed by hand, then C passes, across three
    // repeats.
    void stopThenStart()
    {
        create(QStringLiteral("A"), QStringLiteral("pass"));
        Test* pB = create(QStringLiteral("B"), QStringLiteral("idle"));
        Test* pC = create(QStringLiteral("C"), QStringLiteral("pass"));
        object()->setRepeatCount(3);
        object()->start();
        pB->passed(QStringLiteral("ok"));
        // B was started by A's report, so its own report comes from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(object()->m_uRunCount, 2u, 3000);
        // By now run 2 is under way and B is running again.
        QTRY_COMPARE_WITH_TIMEOUT(pB->getState(), 2, 3000);
        // Stop marks the running B with state 8 and leaves C, which had not started, at 1. No
        // testsFinished trace appears.
        object()->stop();
        QCOMPARE(pB->getState(), 8);
        QCOMPARE(pC->getState(), 1);
        QCOMPARE(m_pRig->events(true).last(), ev(QStringLiteral("Tests stopped")));
        QVERIFY(!m_pRig->traces().contains(QStringLiteral("Tests finished")));
        // Gives the event loop time. Nothing queued before the stop may start C afterwards.
        QTest::qWait(50);
        QCOMPARE(pC->getState(), 1);
        // start after a stop continues the interrupted run instead of opening a new series. C
        // passes immediately, only one "Tests started" exists, and B keeps its stopped state.
        object()->start();
        QCOMPARE(pC->getState(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        const QStringList lEvents = m_pRig->events(true);
        QCOMPARE(lEvents.count(ev(QStringLiteral("Tests started"))), 1);
        QCOMPARE(lEvents.mid(lEvents.size() - 3), (QStringList{running(3, 3), passedRun(3), ev(QStringLiteral("Tests finished"))}));
        QCOMPARE(pB->getState(), 8);
        // The stopped run is not counted as failed: 3 runs, 0 failed.
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), QStringLiteral("3/0;"));
    }

    void startAfterTheEndAndRestart()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("pass"));
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        const uint uRuns = pTest->m_uRuns;
        // start on a finished series runs nothing. It only reports "max repeat count reached",
        // leaves the run count of the test as it was, and does not call testsFinished again.
        object()->start();
        QCOMPARE(m_pRig->events(true).last(), ev(QStringLiteral("Tests finished"), QStringLiteral("max repeat count reached")));
        QVERIFY(m_pRig->traces().contains(QStringLiteral("Tests finished: max repeat count reached")));
        QCOMPARE(pTest->m_uRuns, uRuns);
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), QStringLiteral("1/0;"));
        // prepareRestart resets the run count to 0 and the test to state 1. The next start then
        // runs a full series and calls testsFinished a second time.
        object()->prepareRestart();
        QCOMPARE(object()->m_uRunCount, 0u);
        QCOMPARE(pTest->getState(), 1);
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        QCOMPARE(m_pRig->events(true), (QStringList{ev(QStringLiteral("Tests started")), running(1, 1), passedRun(1),
                                                    ev(QStringLiteral("Tests finished"))}));
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), QStringLiteral("1/0;1/0;"));
    }

    void prepareRestartWhileRunning()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"));
        object()->start();
        // prepareRestart during a run changes nothing: run 1 and the running test stay as they
        // are. The final stop ends the series before cleanup.
        object()->prepareRestart();
        QCOMPARE(object()->m_uRunCount, 1u);
        QCOMPARE(pTest->getState(), 2);
        object()->stop();
    }

    void pauseAndResumeWithNothingActive()
    {
        create(QStringLiteral("A"), QStringLiteral("pass"));
        // Pause with nothing active only emits "Tests paused". Resume then acts as a start.
        object()->pause();
        QCOMPARE(m_pRig->events(true), QStringList{ev(QStringLiteral("Tests paused"))});
        object()->resume();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        QCOMPARE(m_pRig->events(true).first(), ev(QStringLiteral("Tests started")));
    }

    void pauseAndResumeActive()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"));
        object()->start();
        // Pause moves the running test to state 3, and resume moves it back to 2. mid(2) skips the
        // started and running events of the run.
        object()->pause();
        QCOMPARE(pTest->getState(), 3);
        object()->resume();
        QCOMPARE(pTest->getState(), 2);
        QCOMPARE(m_pRig->events(true).mid(2), (QStringList{ev(QStringLiteral("Tests paused")), ev(QStringLiteral("Tests resumed"))}));
        pTest->passed(QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
    }

    void emptyRun_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no tests") << "";
        QTest::newRow("unticked") << "unticked";
        QTest::newRow("invisible") << "invisible";
        QTest::newRow("repeat count 0 at creation") << "zero";
        QTest::newRow("not connected") << "disconnected";
    }

    // Five ways of having nothing to run: no test, a test set inactive, an invisible test, a
    // repeat count of 0 given at creation, and a stopped device. Each one starts run 1 of 1,
    // finishes it with "no test to run", calls testsFinished with 0/0 and writes no whole-run
    // record.
    void emptyRun()
    {
        QFETCH(QString, setup);
        if (setup == QLatin1String("unticked"))
            create(QStringLiteral("A"), QStringLiteral("pass"))->setActive(false);
        else if (setup == QLatin1String("invisible"))
            object()->createInvisibleTest(QStringLiteral("A"), QStringLiteral("pass"));
        else if (setup == QLatin1String("zero"))
            object()->createTest(QStringLiteral("A"), QStringLiteral("pass"), 0, 0);
        else if (setup == QLatin1String("disconnected")) {
            create(QStringLiteral("A"), QStringLiteral("pass"));
            object()->stopDevice();
        }
        object()->start();
        QCOMPARE(m_pRig->events(true), (QStringList{ev(QStringLiteral("Tests started")), running(1, 1),
                                                    ev(QStringLiteral("Tests finished"), QStringLiteral("no test to run"))}));
        QVERIFY(m_pRig->traces().contains(QStringLiteral("Tests finished: no test to run")));
        QCOMPARE(object()->m_uRunCount, 0u);
        QVERIFY(object()->m_lActiveTests.isEmpty());
        QCOMPARE(m_pRig->global(QStringLiteral("finished")), QStringLiteral("0/0;"));
        QCOMPARE(seriesRuns(), 0);
    }

    void startDeviceDuringRun()
    {
        // The test time-out of 50 ms and the condition time-out of 30 ms are both armed when
        // startDevice runs.
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"), 50);
        pTest->createCondition(30, QStringLiteral("c"));
        object()->setRepeatCount(3);
        object()->start();
        QCOMPARE(object()->getRunningTest(), pTest);
        // startDevice during a run drops every test, run record, detailed event and tree item, and
        // resets the run count.
        object()->startDevice();
        QCOMPARE(object()->getRunningTest(), nullptr);
        QVERIFY(object()->m_lTests.isEmpty());
        QVERIFY(object()->m_lTopLevelTests.isEmpty());
        QVERIFY(object()->m_lActiveTests.isEmpty());
        QVERIFY(object()->m_lDetailedEvents.isEmpty());
        QVERIFY(object()->m_lTestRuns.isEmpty());
        QCOMPARE(object()->m_uRunCount, 0u);
        QCOMPARE(m_pRig->m_pHost->m_tree.topLevelItemCount(), 0);
        // 100 ms outlasts both time-outs. If either were still delivered, it would add a detailed
        // event.
        QTest::qWait(100); // queued time-outs of the deleted test must not arrive anywhere
        QVERIFY(object()->m_lDetailedEvents.isEmpty());
    }

    // Scripts that go wrong or call back into the run: the test ends as it should and nothing hangs.
    void carelessScripts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<int>("state");
        // A throwing or missing test function ends the test in state 7, the state of the timed-out
        // test in whichStatesFail. A start inside a running test does not disturb it, so it passes
        // with 4. A stop from the verdict's callback leaves the stopped state 8 even though the
        // test passed. A test linking and adopting itself ends in 7.
        QTest::newRow("function throws") << "boom" << "" << 7;
        QTest::newRow("function missing") << "nope" << "" << 7;
        QTest::newRow("start inside a test") << "again" << "" << 4;
        QTest::newRow("stop in the verdict's callback") << "pass" << "halt" << 8;
        QTest::newRow("links and adopts itself") << "selfLink" << "" << 7;
    }

    void carelessScripts()
    {
        QFETCH(QString, function);
        QFETCH(QString, callback);
        QFETCH(int, state);
        Test* pTest = create(QStringLiteral("A"), function, 50);
        pTest->setCallback(callback);
        object()->start();
        // The extra wait checks that the state reached is final beyond the 50 ms time-out, that no
        // test was added and that nothing is left active.
        QTRY_COMPARE_WITH_TIMEOUT(pTest->getState(), state, 3000);
        QTest::qWait(100);
        QCOMPARE(pTest->getState(), state);
        QCOMPARE(object()->m_lTests.size(), 1);
        QVERIFY(object()->m_lActiveTests.isEmpty());
    }

    void routing()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"));
        TestCondition* pCondition = pTest->createCondition(0, QStringLiteral("c"), QStringLiteral("OK"));
        object()->start();
        const QDateTime t = QDateTime::currentDateTime();
        // receiveCommand evaluates the message text as script, so cmd becomes a script global.
        object()->receiveCommand(Message(QStringLiteral("s"), QString(), t, QStringLiteral("cmd = 'OK';"), QStringLiteral("script")));
        QCOMPARE(m_pRig->global(QStringLiteral("cmd")), QStringLiteral("OK"));
        // A response reaches the script's processMessage but does not fulfil the condition, which
        // stays at 2.
        object()->receiveResponse(Message(QStringLiteral("s"), QString(), t, QStringLiteral("OK"), QStringLiteral("resp")));
        QCOMPARE(pCondition->getState(), 2);
        QVERIFY(m_pRig->global(QStringLiteral("seen")).contains(QStringLiteral("OK")));
        // A message fulfils the condition (4) and, being its only condition, passes the test. Two
        // of the three routed messages end up in the host's script message list.
        object()->receiveMessage(Message(QStringLiteral("s"), QString(), t, QStringLiteral("OK"), QStringLiteral("msg")));
        QCOMPARE(pCondition->getState(), 4);
        QCOMPARE(pTest->getState(), 4);
        QCOMPARE(m_pRig->m_pHost->m_lScriptMessages.size(), 2);
    }

    void inactiveObject()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"));
        TestCondition* pCondition = pTest->createCondition(0, QStringLiteral("c"), QStringLiteral("OK"));
        object()->start();
        // While inactive, the object ignores a matching message: the condition stays at 2 and the
        // script gets nothing. startDevice also keeps the tests.
        object()->m_bActive = false;
        object()->receiveMessage(Message(QStringLiteral("s"), QString(), QDateTime::currentDateTime(), QStringLiteral("OK"), QString()));
        QCOMPARE(pCondition->getState(), 2);
        QVERIFY(m_pRig->m_pHost->m_lScriptMessages.isEmpty());
        object()->startDevice();
        QCOMPARE(object()->m_lTests.size(), 1);
        // Restores the active flag and stops the run, so cleanup finds a finished state.
        object()->m_bActive = true;
        object()->stop();
    }

    void scriptInterface()
    {
        // Tests are appended in creation order a, b, c, d, e, i, j, so to.getTestName(3) is "d".
        // Index -1 and index 99 give empty parts in the joined result. The remaining count is
        // still 4 because nothing has run. A new condition reports state 1. The setters return
        // their test for chaining, and a has the two children d and e.
        const QJSValue result = m_pRig->eval(QStringLiteral(R"(
var a = to.createTest("a", "f");
var b = to.createTest("b", "f", 100);
var c = to.createTest("c", "f", 100, 3);
var d = to.createTest(a, "d", "g");
var e = to.createTest(a, "e", "g", 5, 2);
var i = to.createInvisibleTest("i", "f");
var j = to.createInvisibleTest("j", "f", 7, 4);
var cond2 = a.createCondition(10, "c2");
var cond3 = a.createCondition(10, "c3", "OK");
var cond4 = a.createCondition(10, "c4", "OK", "ERR");
var delay = a.createDelay(10, "d", "x");
var wd = a.createWatchDog(10, "w", "y");
to.setRepeatCount(4);
to.setTestName("suite"); to.setDutName("box"); to.setTesterName("me");
[to.getTest(0) === a, b.getTimeout(), c.getRepeatCount(), d.getParent() === a, e.getTimeout(),
 e.getRepeatCount(), to.getTestName(3), to.getTestName(-1), to.getTest(99), to.getRepeatCount(),
 to.getRemainingCount(), cond3.getState(), cond4 === a.getCondition("c4"), j.getTimeout(),
 a.setRepeatCount(2) === a, a.setRepeatCount(2, 10) === a, a.setRetryCount(1) === a, a.setRetryCount(1, 5) === a,
 a.getRepeatCount(), to.getTestName(), to.getDutName(), to.getRunningTest(), a.getChildCount()].join(",");
)"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(result.toString(),
                 QStringLiteral("true,100,3,true,5,2,d,,,4,4,1,true,7,true,true,true,true,2,suite,box,,2"));
        // Seven tests in all. Five are top level (a, b, c, i, j), but only three show in the tree,
        // because the invisible tests (getTest(5) is i) get no tree item.
        QCOMPARE(object()->m_lTests.size(), 7);
        QCOMPARE(object()->m_lTopLevelTests.size(), 5);
        QCOMPARE(object()->getTest(5)->m_pTreeWidgetItem, nullptr);
        QCOMPARE(m_pRig->m_pHost->m_tree.topLevelItemCount(), 3);
        QCOMPARE(m_pRig->m_pHost->m_aReport[TestRunHost::TestName], QStringLiteral("suite"));
        QCOMPARE(m_pRig->m_pHost->m_aReport[TestRunHost::TesterName], QStringLiteral("me"));
        // Conditions are indexed in creation order: c2, c3 and c4 are 0 to 2, the delay is 3 and
        // the watchdog is 4.
        QCOMPARE(object()->getTest(0)->getCondition(4)->m_bWatchDog, true);
        QVERIFY(object()->getTest(0)->getCondition(3)->m_bDelay);
        // Tests belong to the program: collecting garbage deletes none.
        m_pRig->m_pHost->m_script.m_pEngine->collectGarbage();
        // Delivers any deferred deletes that garbage collection might have queued, so a test
        // deleted that way would be gone before the name check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(object()->getTest(0)->getTestName(), QStringLiteral("a"));
    }

    void foreignParentMakesTopLevel()
    {
        // A second rig with its own object. Its test is a parent from outside this object.
        TestRig other;
        other.connect();
        Test* pForeign = other.m_pObject->createTest(QStringLiteral("X"), QString());
        // A parent owned by another object is ignored. The new test becomes top level and the
        // foreign test gains no child.
        Test* pTest = object()->createTest(pForeign, QStringLiteral("Y"), QString());
        QCOMPARE(pTest->getParent(), nullptr);
        QCOMPARE(object()->m_lTopLevelTests.size(), 1);
        QCOMPARE(pForeign->getChildCount(), 0u);
    }

    void customDialogsGoWithTheRun()
    {
        Test* pTest = create(QStringLiteral("A"), QStringLiteral("idle"));
        object()->start();
        QPointer<QObject> pDialog = object()->createCustomDialog(pTest, QStringLiteral("Ask"));
        QVERIFY(pDialog);
        QCOMPARE(pDialog->objectName(), QStringLiteral("Ask"));
        // Stopping the run destroys the dialog at once. The QPointer is null without running the
        // event loop.
        object()->stop();
        QVERIFY(!pDialog);
    }

    void toolBar()
    {
        QToolBar* pToolBar = object()->m_pToolBar;
        QVERIFY(pToolBar);
        QStringList lTexts;
        // Separators are skipped here, but actions() still contains them, so the indexes used
        // below count them.
        for (QAction* pAction : pToolBar->actions()) {
            if (!pAction->isSeparator())
                lTexts.append(pAction->text());
        }
        QCOMPARE(lTexts, (QStringList{QStringLiteral("Configure TestObject"), QStringLiteral("TestObject Help"),
                                      QStringLiteral("Tester: continue"), QStringLiteral("Tester: pause"),
                                      QStringLiteral("Tester: stop"), QStringLiteral("Tester: generate HTML report")}));
        create(QStringLiteral("A"), QStringLiteral("pass"));
        // Index 4 of actions() is "Tester: continue". With nothing active, it starts a series. The
        // last action produces one report at the host.
        pToolBar->actions().at(4)->trigger(); // continue with nothing active starts
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
        pToolBar->actions().last()->trigger();
        QCOMPARE(m_pRig->m_pHost->m_iReports, 1);
    }

    // A real project: a child process answers lines on the scene, and the test script's commands to it end in
    // a passed, a failed and a timed-out test.
    void endToEndWithAProcess()
    {
        // Everything the project needs is written into a temporary directory. User-scope settings
        // are redirected there, and the current directory moves to the program's directory until
        // the end of the case.
        QTemporaryDir dir;
        const QString strSavedCurrent = QDir::currentPath();
        g_strProgramPath = QFileInfo(QStringLiteral(VORANTIS_BINARY)).absolutePath();
        QVERIFY(QDir::setCurrent(g_strProgramPath));
        g_bDaemon = false;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        // Both question hooks return at once, so opening and closing the project never wait on a
        // dialog.
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
            return QMessageBox::Discard;
        };
        const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
        // The child process answers "OK pong" to ping and "ERR broken" to bad, and says nothing to
        // anything else. Mute therefore ends by its 300 ms time-out with state 7, while Ping
        // passes capturing "pong" and Bad fails capturing "broken": finished becomes "1/1".
        const QString strChild = writeScript(dir.path(), QStringLiteral("dut.sh"),
                                             "while read -r line; do\n"
                                             "  case \"$line\" in\n"
                                             "    ping) echo \"OK pong\" ;;\n"
                                             "    bad) echo \"ERR broken\" ;;\n"
                                             "  esac\n"
                                             "done\n");
        writeAll(dir.filePath(QStringLiteral("tests.js")), R"js(
var finished = "";
function start() {
    to.createTest("Ping", "ping", 10000).createCondition(10000, "answer", "OK (\\w+)", "ERR");
    to.createTest("Bad", "bad", 10000).createCondition(10000, "answer", "OK", "ERR (\\w+)");
    to.createTest("Mute", "mute", 300).createCondition(0, "answer", "OK", "ERR");
    to.start();
}
function ping(i) { so.sendMessage("ping"); }
function bad(i) { so.sendMessage("bad"); }
function mute(i) { so.sendMessage("mute"); }
function testsFinished(totalRuns, failedRuns) { finished = totalRuns + "/" + failedRuns; }
)js");
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
        // The device and the test object name each other as targets, so commands go to the process
        // and its lines come back to the tests.
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Dut")},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Tester")},
                    {QStringLiteral("ItemType"), QStringLiteral("TestObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("TestObject1")},
                    {QStringLiteral("Position"), QPointF(220, 0)},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem1")})}});
        writeGroup(strFile, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("Title"), QStringLiteral("Dut")},
                    {QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), strChild},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("BinaryMode"), false},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")}});
        writeGroup(strFile, QStringLiteral("TestObject1"), {{QStringLiteral("ScriptFileName"), QStringLiteral("tests.js")}});

        {
            // The scope destroys the main window and its project before the current directory is
            // restored.
            MainWindow mainWindow{QStringList()};
            Project* pProject = mainWindow.m_pProjectExplorer->openProject(strFile);
            QVERIFY(pProject);
            ConfigItemTestObject* pObject = nullptr;
            for (ConfigItem* pItem : std::as_const(pProject->m_pConfigViewer->m_lConfigItems)) {
                if (auto* pTestObject = qobject_cast<ConfigItemTestObject*>(pItem))
                    pObject = pTestObject;
            }
            QVERIFY(pObject);
            QCOMPARE(pObject->m_strPicture, QStringLiteral("./images/testobject.png"));
            // Clicked, the object shows its own tool bar in the main window.
            QCOMPARE(pObject->m_pToolBar->parentWidget(), &mainWindow);
            mainWindow.resize(1280, 720);
            mainWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
            pObject->showToolBar(true);
            saveScreenshot(&mainWindow, QStringLiteral("testobject"));
            QVERIFY(pObject->m_pToolBar->isVisible());
            auto* pWindow = dynamic_cast<ChildWindowTestObject*>(pObject->m_pChildWindow);
            QVERIFY(pWindow);
            // Connecting the project opens the process and creates the script engine. Starting the
            // project then runs start() in tests.js.
            QVERIFY(mainWindow.m_pProjectExplorer->connectProject(pProject) >= 1);
            QVERIFY(pWindow->script().m_pEngine);
            mainWindow.m_pProjectExplorer->startProject(pProject);
            // Mute's time-out and the process start-up take time, hence the long wait for the
            // status bar.
            QTRY_COMPARE_WITH_TIMEOUT(pWindow->m_pStatusBar->currentMessage(), QStringLiteral("Tests finished"),
                                      20000);
            QCOMPARE(pObject->m_lTests.size(), 3);
            QCOMPARE(pObject->getTest(0)->getState(), 4);
            QCOMPARE(pObject->getTest(0)->getCondition(0)->getCapturedText(), QStringLiteral("pong"));
            QCOMPARE(pObject->getTest(1)->getState(), 5);
            QCOMPARE(pObject->getTest(1)->getCondition(0)->getCapturedText(), QStringLiteral("broken"));
            QCOMPARE(pObject->getTest(2)->getState(), 7);
            QCOMPARE(pWindow->script().m_pEngine->globalObject().property(QStringLiteral("finished")).toString(),
                     QStringLiteral("1/1"));
            QVERIFY(pObject->runRecordsValid());
            QCOMPARE(pWindow->tree()->topLevelItemCount(), 3);
            // Stop, disconnect and close in this order. Closing succeeds because the save hook
            // discards.
            mainWindow.m_pProjectExplorer->stopProject(pProject);
            mainWindow.m_pProjectExplorer->disconnectProject(pProject);
            QVERIFY(mainWindow.m_pProjectExplorer->closeProjects());
        }
        QVERIFY(QDir::setCurrent(strSavedCurrent));
    }
};

QTEST_MAIN(TstTestObject)
#include "tst_testobject.moc"
