// The test tree: verdicts from conditions and children, repetition and retry, the repeat delay, children
// started one after another or side by side, links and moves, traces. Real test object, real script host.

#include "testrunhost.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Script shared by several tests. pass and fail record the call time in starts, then give
// to.getTest(i) a verdict. flaky counts its calls in n, which each TestRig starts afresh. It fails
// on calls 1 and 2 and passes from call 3 on. idle records the call time but gives no verdict, so
// the test stays open until the C++ side or a time-out ends it.
const QByteArray g_baVerdicts = R"(
var n = 0;
var starts = [];
function pass(i) { starts.push(Date.now()); to.getTest(i).passed("ok"); }
function fail(i) { starts.push(Date.now()); to.getTest(i).failed("bad"); }
function flaky(i) { n++; if (n < 3) to.getTest(i).failed("no " + n); else to.getTest(i).passed("yes"); }
function idle(i) { starts.push(Date.now()); }
)";

// Joins each test's m_iState as a decimal number. Three children in states 2, 1 and 1 give "211".
// The comparisons below read one character per test, which holds only while every state is a
// single digit.
QString statesOf(const QList<Test*>& lTests)
{
    QString str;
    for (const Test* pTest : lTests)
        str += QString::number(pTest->m_iState);
    return str;
}

} // namespace

class TstTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fixed application identity and the INI format, so every test in this run reads and
        // writes QSettings in one place. initTestCase runs before any test function builds a
        // TestRig.
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
    }

    // Each row names one condition or delay per comma-separated kind, in index order. The actions
    // are applied one after another once the test runs.
    void conditionVerdicts_data()
    {
        // kinds: c condition, t fault-tolerant condition, d delay, D fault-tolerant delay; actions: index and
        // + or - (script verdict) or = (the delay's time-out).
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("one passes") << "c" << "0+" << 4 << "All conditions passed";
        QTest::newRow("one fails") << "c" << "0-" << 5 << "1 condition failed";
        // Only one of two conditions has a verdict, so the test is still running and shows its run
        // text.
        QTest::newRow("one of two passed") << "c,c" << "0+" << 2 << "Test run 1";
        QTest::newRow("failure ends at once") << "c,c" << "1-" << 5 << "1 condition failed";
        // The failure of a fault-tolerant condition does not end the test while another condition
        // is open. The test ends only when the last one resolves, as the next row shows: 0 fails,
        // 1 passes, and the verdict is still a failure.
        QTest::newRow("tolerated waits") << "t,c" << "0-" << 2 << "Test run 1";
        QTest::newRow("tolerated fails at the end") << "t,c" << "0-,1+" << 5 << "1 condition failed";
        QTest::newRow("two tolerated") << "t,t" << "0-,1-" << 5 << "2 conditions failed";
        QTest::newRow("tolerated and failure") << "t,c" << "0-,1-" << 5 << "2 conditions failed";
        // While delay c0 is still busy, the failing condition c1 leaves the test running. Only the
        // delay's own pass lets the held failure through, as in the next row.
        QTest::newRow("running delay holds a failure") << "d,c" << "1-" << 2 << "Test run 1";
        QTest::newRow("failure after the delay") << "d,c" << "1-,0+" << 5 << "1 condition failed";
        QTest::newRow("pass after the delay") << "d,c" << "1+,0+" << 4 << "All conditions passed";
        // Calling the time-out slot on a fault-tolerant delay counts as a pass, while a script
        // failure of the same delay fails the test.
        QTest::newRow("fault-tolerant delay ran out") << "D,c" << "1+,0=" << 4 << "All conditions passed";
        QTest::newRow("fault-tolerant delay failed") << "D,c" << "1+,0-" << 5 << "1 condition failed";
    }

    // Conditions are named c0, c1 and so on by index. An action's first character picks the
    // condition and its last picks what happens to it.
    void conditionVerdicts()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, actions);
        QFETCH(int, state);
        QFETCH(QString, message);
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        const QStringList lKinds = kinds.split(QLatin1Char(','));
        for (int i = 0; i < lKinds.size(); ++i) {
            const QString strName = QStringLiteral("c%1").arg(i);
            // The case-insensitive compare sends both d and D to createDelay. Fault tolerance is
            // then set only for the exact uppercase D, as it is only for lowercase t among
            // conditions.
            if (lKinds.at(i).compare(QLatin1String("d"), Qt::CaseInsensitive) == 0)
                pTest->createDelay(0, strName, QStringLiteral("busy"))->setFaultTolerance(lKinds.at(i) == QLatin1String("D"));
            else
                pTest->createCondition(0, strName)->setFaultTolerance(lKinds.at(i) == QLatin1String("t"));
        }
        pTest->run();
        for (const QString& strAction : actions.split(QLatin1Char(','))) {
            // left(1) reads a single digit, so rows can address only conditions 0 to 9.
            TestCondition* pCondition = pTest->getCondition(strAction.left(1).toInt());
            if (strAction.endsWith(QLatin1Char('=')))
                pCondition->slotConditionTimeout();
            else
                pCondition->setState(strAction.endsWith(QLatin1Char('+')), QStringLiteral("by script"));
        }
        QCOMPARE(pTest->getState(), state);
        QCOMPARE(pTest->m_strMessage, message);
        // The row shows the verdict: red with white text for a failure.
        QTreeWidgetItem* pRow = pTest->m_pTreeWidgetItem;
        QCOMPARE(pRow->text(2), message);
        // Colors are checked only for failed verdicts. For other states only the message text in
        // column 2 is compared.
        if (state == 5) {
            QCOMPARE(pRow->background(1).color(), QColor(Qt::red));
            QCOMPARE(pRow->foreground(2).color(), QColor(Qt::white));
        }
    }

    // The children column gives the three children's states after all actions, in statesOf's
    // one-digit form.
    void childVerdicts_data()
    {
        // Three children of one parent; tolerant: which children are fault tolerant; actions: child and verdict.
        QTest::addColumn<bool>("childFaultTolerant");
        QTest::addColumn<QString>("tolerant");
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("children"); // states afterwards

        QTest::newRow("all pass") << false << "000" << true << "0+,1+,2+" << 4 << "All sub tests passed" << "444";
        QTest::newRow("second fails") << false << "000" << true << "0+,1-" << 5 << "1 sub test failed" << "451";
        // Non-blocking children all start together. When child 1 fails, the parent fails at once
        // and the two children still running end in state 9.
        QTest::newRow("side by side, second fails")
            << false << "000" << false << "1-" << 5 << "1 sub test failed" << "959";
        // With child fault tolerance on the parent, a failing child does not stop the series:
        // child 2 still starts and passes, and the parent fails only at the end.
        QTest::newRow("child fault tolerance waits")
            << true << "000" << true << "0+,1-,2+" << 5 << "1 sub test failed" << "454";
        QTest::newRow("child fault tolerance, all pass")
            << true << "000" << true << "0+,1+,2+" << 4 << "3 sub tests passed" << "444";
        // A tolerated failure of child 1 lets blocking child 2 start, and the parent keeps
        // running, since child 2 has no verdict yet.
        QTest::newRow("tolerated child goes on") << false << "010" << true << "0+,1-" << 2 << "Test run 1" << "452";
        QTest::newRow("tolerated child accepted at the end")
            << false << "010" << true << "0+,1-,2+" << 4 << "1 sub test failed, but accepted" << "454";
        QTest::newRow("two tolerated") << false << "011" << true << "0+,1-,2-" << 4
                                       << "2 sub tests failed, but accepted" << "455";
        // Tolerance is per child: child 2 is not tolerant, so its failure fails the parent, even
        // though child 1's failure was accepted.
        QTest::newRow("tolerated, then a real failure")
            << false << "010" << true << "0+,1-,2-" << 5 << "1 sub test failed" << "455";
        QTest::newRow("side by side, tolerated") << false << "100" << false << "0-,1+,2+" << 4
                                                 << "1 sub test failed, but accepted" << "544";
    }

    // Children C0 to C2 are created under one parent. tolerant holds one '0' or '1' per child, and
    // blocking applies to all three.
    void childVerdicts()
    {
        QFETCH(bool, childFaultTolerant);
        QFETCH(QString, tolerant);
        QFETCH(bool, blocking);
        QFETCH(QString, actions);
        QFETCH(int, state);
        QFETCH(QString, message);
        QFETCH(QString, children);
        TestRig rig;
        rig.connect();
        Test* pParent = rig.m_pObject->createTest(QStringLiteral("P"), QString());
        pParent->setChildFaultTolerance(childFaultTolerant);
        QList<Test*> lChildren;
        for (int i = 0; i < 3; ++i) {
            Test* pChild = rig.m_pObject->createTest(pParent, QStringLiteral("C%1").arg(i), QString());
            pChild->setFaultTolerance(tolerant.at(i) == QLatin1Char('1'))->setBlockingMode(blocking);
            lChildren.append(pChild);
        }
        pParent->run();
        // A blocking series starts only the first child while the other two wait. Non-blocking
        // children start together.
        QCOMPARE(statesOf(lChildren), blocking ? QStringLiteral("211") : QStringLiteral("222"));
        for (const QString& strAction : actions.split(QLatin1Char(','))) {
            Test* pChild = lChildren.at(strAction.left(1).toInt());
            // A child must be running when its verdict comes. The action order therefore also
            // checks that each next blocking child was started by its predecessor's verdict.
            QCOMPARE(pChild->getState(), 2);
            if (strAction.endsWith(QLatin1Char('+')))
                pChild->passed(QStringLiteral("ok"));
            else
                pChild->failed(QStringLiteral("bad"));
        }
        QCOMPARE(pParent->getState(), state);
        QCOMPARE(pParent->m_strMessage, message);
        QCOMPARE(statesOf(lChildren), children);
        // Every verdict of a child is recorded in the parent's run records, and the parent's own.
        int iVerdicts = state == 2 ? 0 : 1;
        for (const Test* pChild : lChildren)
            iVerdicts += pChild->m_lTestRuns.size();
        QCOMPARE(pParent->m_lTestRuns.size(), iVerdicts);
        QVERIFY(rig.m_pObject->runRecordsValid());
    }

    // A tolerated child failure ends the children but not the parent, which still waits for its
    // own condition. The condition passes only when the matching text arrives.
    void toleratedChildWaitsForConditions()
    {
        TestRig rig;
        rig.connect();
        Test* pParent = rig.m_pObject->createTest(QStringLiteral("P"), QString());
        TestCondition* pCondition = pParent->createCondition(0, QStringLiteral("c"), QStringLiteral("OK"));
        Test* pChild = rig.m_pObject->createTest(pParent, QStringLiteral("C"), QString());
        pChild->setFaultTolerance(true);
        // Started through the object rather than through the test, so the object picks the
        // top-level test to run.
        rig.m_pObject->start();
        pChild->failed(QStringLiteral("bad"));
        QCOMPARE(pParent->getState(), 2);
        // An event reads as message, detail and state joined by '|'. The parent reports that its
        // children are done while it stays in state 2.
        QCOMPARE(rig.events().last(),
                 QStringLiteral("1 sub test failed, but accepted|All sub tests passed but still conditions open|2"));
        rig.send(QStringLiteral("OK"));
        QCOMPARE(pCondition->getState(), 4);
        QCOMPARE(pParent->getState(), 4);
    }

    // An unchecked child is left out of its parent's run. It neither runs nor changes state, and
    // the suite's verdict rests on the one remaining case.
    void uncheckedChildAndTrace()
    {
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pSuite = rig.m_pObject->createTest(QStringLiteral("Suite"), QString());
        Test* pSkipped = rig.m_pObject->createTest(pSuite, QStringLiteral("Skipped"), QStringLiteral("fail"));
        Test* pCase = rig.m_pObject->createTest(pSuite, QStringLiteral("Case"), QStringLiteral("pass"));
        pSkipped->m_pTreeWidgetItem->setCheckState(0, Qt::Unchecked);
        pSuite->run();
        QCOMPARE(pSkipped->getState(), 0);
        QCOMPARE(pSkipped->m_uRuns, 0u);
        QCOMPARE(pCase->getState(), 4);
        QCOMPARE(pSuite->getState(), 4);
        // Traces name a child by the dotted path from its top-level ancestor, so the case reads
        // Suite.Case and the suite just Suite.
        QVERIFY(rig.traces().contains(QStringLiteral("Suite.Case: Test passed")));
        QVERIFY(rig.traces().contains(QStringLiteral("Suite: Test passed")));
        // Every command whose payload starts with a trace of this suite must carry the trace
        // metadata.
        for (const Message& m : rig.m_lCommands) {
            if (m.m_strPayload.startsWith(QLatin1String("Suite")))
                QCOMPARE(m.m_strMetadata, QStringLiteral("trace, donotcut"));
        }
        // The row shows the verdict.
        QCOMPARE(pCase->m_pTreeWidgetItem->text(2), QStringLiteral("ok"));
        QCOMPARE(pCase->m_pTreeWidgetItem->background(0).color(), QColor(Qt::green));
        // setActive returns the test itself, so calls can chain, and it checks the row's box
        // again.
        QCOMPARE(pSkipped->setActive(true), pSkipped);
        QCOMPARE(pSkipped->m_pTreeWidgetItem->checkState(0), Qt::Checked);
    }

    // Repeat runs the test count times whatever the verdicts. Retry runs it once plus up to count
    // more times, stopping at the first pass. So "retry 2, always failing" runs 1 + 2 = 3 times,
    // and "flaky" fails twice and passes on run 3, giving "554".
    void repeatAndRetry_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<uint>("count");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("verdicts");
        QTest::newRow("repeat 3") << "pass" << false << 3u << 3 << 4 << "444";
        QTest::newRow("repeat a failing test") << "fail" << false << 2u << 2 << 5 << "55";
        QTest::newRow("retry 2: fail, fail, pass") << "flaky" << true << 2u << 3 << 4 << "554";
        QTest::newRow("retry 2, always failing") << "fail" << true << 2u << 3 << 5 << "555";
        QTest::newRow("retry stops at the first pass") << "pass" << true << 5u << 1 << 4 << "4";
    }

    void repeatAndRetry()
    {
        QFETCH(QString, function);
        QFETCH(bool, retry);
        QFETCH(uint, count);
        QFETCH(int, runs);
        QFETCH(int, state);
        QFETCH(QString, verdicts);
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), function);
        // The setters return the test on success and null when they refuse, so the QVERIFY checks
        // that the count was accepted.
        QVERIFY(retry ? pTest->setRetryCount(count) : pTest->setRepeatCount(count));
        QSignalSpy spy(pTest, &Test::signalTestState);
        pTest->run();
        // A whole series reports its state signal once. The short wait afterwards checks that no
        // late signal follows from a leftover run.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(1).toInt(), state);
        QCOMPARE(static_cast<int>(pTest->m_uRuns), runs);
        QString strVerdicts;
        QStringList lRunTexts;
        // Detailed events in states 4 to 7 are the per-run verdicts. State 2 events carry each
        // run's "Test run k" text, so the last one names the final run number.
        for (const DetailedEvent& e : rig.m_pObject->m_lDetailedEvents) {
            if (e.m_iState >= 4 && e.m_iState <= 7)
                strVerdicts += QString::number(e.m_iState);
            if (e.m_iState == 2)
                lRunTexts.append(e.m_strEventMessage);
        }
        QCOMPARE(strVerdicts, verdicts);
        QCOMPARE(lRunTexts.size(), runs);
        QCOMPARE(lRunTexts.last(), QStringLiteral("Test run %1").arg(runs));
        QCOMPARE(pTest->m_lTestRuns.size(), runs);
        if (!retry)
            QCOMPARE(pTest->getRemainingCount(), 0u);
    }

    // Counts of zero are refused with null and leave the earlier count in place. The repeat count
    // stays at the 2 passed to createTest.
    void refusedCounts()
    {
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString(), 0, 2);
        QCOMPARE(pTest->setRepeatCount(0), nullptr);
        QCOMPARE(pTest->setRepeatCount(0, 10), nullptr);
        QCOMPARE(pTest->setRetryCount(0), nullptr);
        QCOMPARE(pTest->setRetryCount(0, 10), nullptr);
        QCOMPARE(pTest->getRepeatCount(), 2u);
        // With 0 as the third createTest argument, the remaining time reads as the largest 32-bit
        // unsigned value.
        QCOMPARE(pTest->getRemainingTime(), 4294967295u);
    }

    // Both runs pass inside the script function, so the time goes into the delay. It follows each
    // run, the last one included, before the report: 2 × 150 ms gives at least 300 ms, checked
    // with 1 ms slack for the millisecond clocks.
    void repeatDelay()
    {
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QStringLiteral("pass"));
        pTest->setRepeatCount(2, 150);
        QSignalSpy spy(pTest, &Test::signalTestState);
        QElapsedTimer clock;
        clock.start();
        pTest->run();
        // The first run has already passed inside run(), and the test is waiting out the delay.
        QCOMPARE(pTest->getState(), 1); // waiting for its second run
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
        const qint64 iReport = clock.elapsed();
        // The script's starts array holds one call time per run.
        const QStringList lStarts = rig.global(QStringLiteral("starts")).split(QLatin1Char(','));
        QCOMPARE(lStarts.size(), 2);
        QVERIFY2(lStarts.at(1).toLongLong() - lStarts.at(0).toLongLong() >= 149, qPrintable(lStarts.join(' ')));
        QVERIFY2(iReport >= 299, qPrintable(QString::number(iReport)));
        QCOMPARE(spy.first().at(1).toInt(), 4);
    }

    // With a repeat count of 1 the only run is over and the test waits out its delay before the
    // report. With 2 it waits between the runs.
    void stopDuringRepeatDelay_data()
    {
        QTest::addColumn<bool>("beforeReport"); // else: between the runs
        QTest::addColumn<bool>("reconnect");    // else: stop()
        QTest::newRow("stop before the report") << true << false;
        QTest::newRow("stop between runs") << false << false;
        QTest::newRow("reconnect before the report") << true << true;
        QTest::newRow("reconnect between runs") << false << true;
    }

    // The test is stopped or reconnected while waiting out its 100 ms delay. The 300 ms wait
    // afterwards lets any delay timer left running fire, so the checks see whether it still acted.
    void stopDuringRepeatDelay()
    {
        QFETCH(bool, beforeReport);
        QFETCH(bool, reconnect);
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QStringLiteral("pass"));
        pTest->setRepeatCount(beforeReport ? 1 : 2, 100);
        rig.m_pObject->start();
        QVERIFY(pTest->isBusy());
        const QStringList lSeries = rig.events(true);
        if (reconnect) {
            // startDevice deletes every test, so nothing may be running afterwards. The delay
            // timer must not reach the deleted test.
            rig.m_pObject->startDevice();
            QVERIFY(rig.m_pObject->m_lTests.isEmpty());
            QCOMPARE(rig.m_pObject->getRunningTest(), nullptr);
        } else {
            rig.m_pObject->stop();
            QCOMPARE(pTest->getState(), 8);
        }
        QTest::qWait(300);
        if (!reconnect) {
            QCOMPARE(pTest->getState(), 8);
            QCOMPARE(pTest->m_uRuns, 1u);
            // The only event after the stop is the stop itself, with no second run and no report.
            QCOMPARE(rig.events(true), lSeries + QStringList{QStringLiteral("Tests stopped||0")});
        }
        QVERIFY(!rig.traces().contains(QStringLiteral("Tests finished")));
        QVERIFY(rig.m_pObject->runRecordsValid());
    }

    // Slow passes inside its function and then waits out a 100 ms delay. Bad's idle function gives
    // no verdict until the C++ side fails it.
    void parentEndCancelsRepeatDelay()
    {
        // A non-blocking child waiting out its delay is taken back when its sibling fails the parent.
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pParent = rig.m_pObject->createTest(QStringLiteral("P"), QString());
        Test* pSlow = rig.m_pObject->createTest(pParent, QStringLiteral("Slow"), QStringLiteral("pass"));
        pSlow->setBlockingMode(false)->setRepeatCount(1, 100);
        Test* pBad = rig.m_pObject->createTest(pParent, QStringLiteral("Bad"), QStringLiteral("idle"));
        pParent->run();
        QVERIFY(pSlow->isBusy());
        pBad->failed(QStringLiteral("bad"));
        QCOMPARE(pParent->getState(), 5);
        QVERIFY(!pSlow->isBusy());
        // Waiting past Slow's delay checks that its end no longer changes the parent's verdict or
        // message.
        QTest::qWait(200);
        QCOMPARE(pParent->getState(), 5);
        QCOMPARE(pParent->m_strMessage, QStringLiteral("1 sub test failed"));
    }

    // The idle function gives no verdict, so only the 1500 ms time-out can end the test. Pausing
    // after about 50 ms freezes the elapsed time while the test is paused.
    void timeoutAndPause()
    {
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QStringLiteral("idle"), 1500);
        pTest->run();
        QTest::qWait(50);
        pTest->pause();
        const uint uTime = pTest->getTime();
        QVERIFY(uTime >= 40 && uTime < 1500);
        QTest::qWait(200);
        QCOMPARE(pTest->getState(), 3);
        pTest->resume();
        // Resuming restarts the timer with the time left. If the pause caught 52 ms, the timer
        // restarts at 1448 ms.
        QCOMPARE(pTest->m_timer.interval(), static_cast<int>(1500 - uTime));
        QTRY_COMPARE_WITH_TIMEOUT(pTest->getState(), 7, 5000);
        // The time-out message names the full 1500 ms, not the time left after the pause, and
        // appears exactly once.
        QCOMPARE(rig.events().filter(QStringLiteral("Test failed due to timeout after 1500 ms")).size(), 1);
    }

    // A verdict given inside the function call ends the test before its 50 ms time-out can start
    // counting. Nothing fires afterwards, the elapsed time stays 0, and no test is left running.
    void passInsideFunction()
    {
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QStringLiteral("pass"), 50);
        pTest->run();
        QCOMPARE(pTest->getState(), 4);
        QTest::qWait(100);
        QCOMPARE(pTest->getState(), 4);
        QCOMPARE(pTest->getTime(), 0u);
        QCOMPARE(rig.m_pObject->getRunningTest(), nullptr);
    }

    // Children passing inside their own function: each verdict asks for the next child while that child's run
    // is still on the stack. Three thousand of them must not nest three thousand runs deep.
    void manyChildrenPassingInsideTheirFunction()
    {
        TestRig rig;
        rig.connect(g_baVerdicts);
        Test* pSuite = rig.m_pObject->createTest(QStringLiteral("Suite"), QString());
        QList<Test*> lChildren;
        for (int i = 0; i < 3000; ++i)
            lChildren.append(rig.m_pObject->createTest(pSuite, QStringLiteral("C%1").arg(i), QStringLiteral("pass")));
        // The unchecked child in the middle has to be skipped within the same chain without
        // breaking it. It stays in state 0 while all the others pass.
        lChildren.at(1500)->m_pTreeWidgetItem->setCheckState(0, Qt::Unchecked);
        pSuite->run();
        QCOMPARE(pSuite->getState(), 4);
        for (int i = 0; i < lChildren.size(); ++i)
            QCOMPARE(lChildren.at(i)->getState(), i == 1500 ? 0 : 4);
    }

    // A link copies the target's function, callback, children and conditions under the holder. The
    // copied condition keeps its timeout and fail pattern.
    void links()
    {
        TestRig rig;
        rig.connect();
        Test* pHolder = rig.m_pObject->createTest(QStringLiteral("Holder"), QString());
        Test* pTarget = rig.m_pObject->createTest(QStringLiteral("Target"), QStringLiteral("fn"));
        pTarget->setCallback(QStringLiteral("cb"));
        rig.m_pObject->createTest(pTarget, QStringLiteral("A"), QStringLiteral("fa"));
        rig.m_pObject->createTest(pTarget, QStringLiteral("B"), QStringLiteral("fb"));
        pTarget->createCondition(100, QStringLiteral("c"), QStringLiteral("OK"), QStringLiteral("ERR"));
        Test* pLink = pHolder->addLink(pTarget, QStringLiteral("L"));
        QVERIFY(pLink);
        QCOMPARE(pLink->getParent(), pHolder);
        QCOMPARE(pLink->getCallback(), QStringLiteral("cb"));
        QCOMPARE(pLink->getFunction(), QStringLiteral("fn"));
        QCOMPARE(pLink->getChildCount(), 2u);
        QCOMPARE(pLink->getChild(1)->getTestName(), QStringLiteral("B"));
        QCOMPARE(pLink->getCondition(0)->m_strConditionName, QStringLiteral("c"));
        QCOMPARE(pLink->getCondition(0)->m_strFailed, QStringLiteral("ERR"));
        QCOMPARE(pLink->getCondition(0)->m_uTimeout, 100u);
        // Holder, Target, A and B make four tests. The link and its two copied children bring the
        // list to seven, at indexes 4 to 6.
        QCOMPARE(rig.m_pObject->m_lTests.size(), 7);
        QCOMPARE(pLink->index(), 4);
        QCOMPARE(pLink->getChild(0)->index(), 5);
        QCOMPARE(pLink->getChild(1)->index(), 6);
        // Rows: italic, under the holder's row, with the copied condition's row.
        QTreeWidgetItem* pRow = pLink->m_pTreeWidgetItem;
        QCOMPARE(pRow->parent(), pHolder->m_pTreeWidgetItem);
        QVERIFY(pRow->font(0).italic() && pRow->font(1).italic());
        QVERIFY(pLink->getChild(0)->m_pTreeWidgetItem->font(0).italic());
        // The link's row holds its two copied child rows and one row for the copied condition.
        QCOMPARE(pRow->childCount(), 3);
        QCOMPARE(pRow->checkState(0), Qt::Checked);
        // An independent copy: running the link leaves the target alone.
        pLink->run();
        QCOMPARE(pLink->getState(), 2);
        QCOMPARE(pTarget->getState(), 1);
        pLink->processMessage(Message(QStringLiteral("dut"), QString(), QDateTime::currentDateTime(),
                                      QStringLiteral("ERR"), QString()));
        QCOMPARE(pLink->getCondition(0)->getState(), 5);
        QCOMPARE(pTarget->getCondition(0)->getState(), 1);
    }

    // Every row is a request that must be refused. Receiver and target name tests built in
    // refusedLinksAndChildren, and the empty name gives a null target.
    void refusedLinksAndChildren_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("link"); // else addChild
        QTest::newRow("link null") << "A" << "" << true;
        QTest::newRow("link itself") << "A" << "A" << true;
        QTest::newRow("link an ancestor") << "A1" << "A" << true;
        QTest::newRow("link a grand ancestor") << "A11" << "A" << true;
        QTest::newRow("link a foreign test") << "A" << "X" << true;
        QTest::newRow("child null") << "A" << "" << false;
        QTest::newRow("child itself") << "A" << "A" << false;
        QTest::newRow("child an ancestor") << "A11" << "A" << false;
        QTest::newRow("child a current child") << "A" << "A1" << false;
        QTest::newRow("child a foreign test") << "A" << "X" << false;
        QTest::newRow("child a running test") << "A" << "R" << false;
    }

    // The second rig supplies X, which belongs to another object. R is running when the request is
    // made.
    void refusedLinksAndChildren()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, target);
        QFETCH(bool, link);
        TestRig rig;
        rig.connect();
        TestRig other;
        other.connect();
        QMap<QString, Test*> tests;
        ConfigItemTestObject* pObject = rig.m_pObject;
        tests[QStringLiteral("A")] = pObject->createTest(QStringLiteral("A"), QString());
        tests[QStringLiteral("A1")] = pObject->createTest(tests[QStringLiteral("A")], QStringLiteral("A1"), QString());
        tests[QStringLiteral("A11")] =
            pObject->createTest(tests[QStringLiteral("A1")], QStringLiteral("A11"), QString());
        tests[QStringLiteral("R")] = pObject->createTest(QStringLiteral("R"), QString());
        tests[QStringLiteral("X")] = other.m_pObject->createTest(QStringLiteral("X"), QString());
        tests[QStringLiteral("R")]->run();
        const int iTests = pObject->m_lTests.size();
        const QList<Test*> lTop = pObject->m_lTopLevelTests;
        Test* pReceiver = tests.value(receiver);
        // QMap::value returns a null pointer for the empty name, which no test is stored under.
        Test* pTarget = tests.value(target);
        const QList<Test*> lChildren = pReceiver->m_lChildren;
        if (link)
            QCOMPARE(pReceiver->addLink(pTarget, QStringLiteral("L")), nullptr);
        else
            pReceiver->addChild(pTarget);
        // A refused request changes neither this object's test list, its top-level list nor the
        // receiver's children, and leaves the other object's single test where it was.
        QCOMPARE(pObject->m_lTests.size(), iTests);
        QCOMPARE(pObject->m_lTopLevelTests, lTop);
        QCOMPARE(pReceiver->m_lChildren, lChildren);
        QCOMPARE(other.m_pObject->m_lTopLevelTests.size(), 1);
    }

    // addChild moves a test: B leaves the top level with its row, and B1 leaves B for A. Each test
    // keeps exactly one parent.
    void addChildMoves()
    {
        TestRig rig;
        rig.connect();
        ConfigItemTestObject* pObject = rig.m_pObject;
        Test* pA = pObject->createTest(QStringLiteral("A"), QString());
        Test* pB = pObject->createTest(QStringLiteral("B"), QString());
        Test* pB1 = pObject->createTest(pB, QStringLiteral("B1"), QString());
        pA->addChild(pB);
        QCOMPARE(pObject->m_lTopLevelTests, QList<Test*>{pA});
        QCOMPARE(pB->getParent(), pA);
        QCOMPARE(pB->m_pTreeWidgetItem->parent(), pA->m_pTreeWidgetItem);
        QCOMPARE(rig.m_pHost->m_tree.topLevelItemCount(), 1);
        pA->addChild(pB1);
        QCOMPARE(pB->getChildCount(), 0u);
        QCOMPARE(pA->getChildCount(), 2u);
        QCOMPARE(pB1->m_pTreeWidgetItem->parent(), pA->m_pTreeWidgetItem);
        // One owner each: deleting everything frees each test once (ASan watches).
        pObject->startDevice();
        QVERIFY(pObject->m_lTests.isEmpty());
    }

    // A null result is marked by index -1. The names are split with empty parts skipped, so ""
    // creates no conditions.
    void getConditionByName_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("index"); // -1: null
        QTest::newRow("first") << "a,b,c" << "a" << 0;
        QTest::newRow("middle") << "a,b,c" << "b" << 1;
        QTest::newRow("last") << "a,b,c" << "c" << 2;
        QTest::newRow("first of equal names") << "a,b,b" << "b" << 1;
        QTest::newRow("missing") << "a,b" << "z" << -1;
        QTest::newRow("case-sensitive") << "a" << "A" << -1;
        QTest::newRow("none") << "" << "a" << -1;
    }

    void getConditionByName()
    {
        QFETCH(QString, names);
        QFETCH(QString, wanted);
        QFETCH(int, index);
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        for (const QString& strName : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
            pTest->createCondition(0, strName);
        // getCondition by name returns the first condition whose name matches case-sensitively,
        // compared against the pointer found by index.
        QCOMPARE(pTest->getCondition(wanted), index < 0 ? nullptr : pTest->getCondition(index));
    }

    // The setters chain because each returns the test. Array join in the script turns a missing
    // parameter and the null child and parent into empty fields, hence the trailing commas.
    void markersAndParameters()
    {
        TestRig rig;
        rig.connect(R"(
function connect() {
    var t = to.createTest("T", "");
    t.storeMarker("here");
    t.storeFileMarker("shot", "a.png");
    t.setParameter("n", 42).setParameter("s", "x");
    r = [t.getParameter("n"), t.getParameter("s"), t.getParameter("none"), t.setTestInfo("i").getTestInfo(),
         t.setTimeout(5).getTimeout(), t.setFunction("f").getFunction(), t.getChild(0), t.getParent()].join(",");
}
)");
        QCOMPARE(rig.global(QStringLiteral("r")), QStringLiteral("42,x,,i,5,f,,"));
        const QStringList lEvents = rig.events();
        // The two markers become events in states 11 and 12. The file marker's file name is kept
        // as the attachment of the second detailed event.
        QCOMPARE(lEvents, (QStringList{QStringLiteral("Marker|here|11"), QStringLiteral("FileMarker|shot|12")}));
        QCOMPARE(rig.m_pObject->m_lDetailedEvents.at(1).m_strAttachment, QStringLiteral("a.png"));
    }

    // The closed dialog's answers are matched against the condition. The second answer fits ^Yes$,
    // and the test passes with its only condition.
    void promptAnswersReachConditions()
    {
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        TestCondition* pCondition = pTest->createCondition(0, QStringLiteral("c"), QStringLiteral("^Yes$"));
        pTest->run();
        pTest->slotDialogClosed({QStringLiteral("No"), QStringLiteral("Yes")});
        QCOMPARE(pCondition->getState(), 4);
        QCOMPARE(pTest->getState(), 4);
    }
};

QTEST_MAIN(TstTest)
#include "tst_test.moc"
