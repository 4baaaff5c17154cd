// Conditions of a test: expression matching on payload and metadata, delays, watchdogs and time-outs, pause
// and resume, and what happens while the test object is not connected. Real test object, real script host.

#include "testrunhost.h"

#include <QtTest>

// Each slot builds its own TestRig, so conditions, events and traces never carry over from one
// slot to the next; only the application settings from initTestCase are shared.
class TstTestCondition : public QObject
{
    Q_OBJECT

private:
    // A connected object running one test that holds the condition fnMake creates.
    TestCondition* runWith(TestRig& rig, const std::function<TestCondition*(Test*)>& fnMake)
    {
        // Connecting comes first and start() comes last, so the condition fnMake adds is already
        // part of the test when the run begins; matching relies on this by expecting state 2
        // straight away.
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        // fnMake receives the new test and returns the condition it created on it; that pointer is
        // handed back unchanged for the caller's checks.
        TestCondition* pCondition = fnMake(pTest);
        rig.m_pObject->start();
        return pCondition;
    }

    // Filters the object's detailed event log by m_strTestName, which for condition events holds
    // the condition's name. Log order is kept, so last() is the newest event of that condition.
    static QList<DetailedEvent> eventsOf(const TestRig& rig, const QString& strCondition)
    {
        QList<DetailedEvent> lEvents;
        for (const DetailedEvent& e : rig.m_pObject->m_lDetailedEvents) {
            if (e.m_strTestName == strCondition)
                lEvents.append(e);
        }
        // Empty when no event carries the name; callers use last() only where an event is
        // expected.
        return lEvents;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set once for the whole run, so every QSettings the object under test opens uses the same
        // identity and the INI format.
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
    }

    // Columns: the passed and failed expressions, the payload and metadata of the one message
    // sent, and the expected state, captured text and event message. As the row names show, 4 is
    // passed, 5 failed and 2 still running.
    void matching_data()
    {
        QTest::addColumn<QString>("passed");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("message");

        // Payload "ERR OK" matches both expressions; the failed expression is checked first, so
        // the condition fails (5) with "ERR" captured.
        QTest::newRow("failure wins in one message")
            << "OK" << "ERR" << "ERR OK" << "" << 5 << "ERR" << "Found: \"ERR\" in \"ERR OK\"";
        // With one capture group the captured text is the group, not the whole match: "value=42"
        // gives "42".
        QTest::newRow("one group") << "value=(\\d+)" << "" << "value=42" << "" << 4 << "42"
                                   << "Found: \"42\" in \"value=42\"";
        // Several groups are concatenated with no separator: (a)(b) on "xaby" gives "ab".
        QTest::newRow("groups joined") << "(a)(b)" << "" << "xaby" << "" << 4 << "ab" << "Found: \"ab\" in \"xaby\"";
        // An empty payload leaves the decision to the metadata; the message quotes the text that
        // matched.
        QTest::newRow("metadata only") << "ready" << "" << "" << "state=ready" << 4 << "ready"
                                       << "Found: \"ready\" in \"state=ready\"";
        // Both texts match, but the payload is looked at first, so "1" from "v1" is captured
        // rather than "2".
        QTest::newRow("payload before metadata") << "v(\\d)" << "" << "v1" << "v2" << 4 << "1"
                                                 << "Found: \"1\" in \"v1\"";
        // The failure check covers the metadata before the pass check looks at the payload, so a
        // failure anywhere beats a pass.
        QTest::newRow("failed in metadata beats passed in payload")
            << "OK" << "ERR" << "OK" << "ERR 7" << 5 << "ERR" << "Found: \"ERR\" in \"ERR 7\"";
        // An empty passed expression does not stop the failed one from deciding.
        QTest::newRow("failed expression only") << "" << "ERR" << "an ERR here" << "" << 5 << "ERR"
                                                << "Found: \"ERR\" in \"an ERR here\"";
        // Nothing matches, so the condition keeps running (2) and no message is expected.
        QTest::newRow("no match") << "OK" << "ERR" << "nothing" << "meta" << 2 << "" << "";
        // Empty expressions match nothing, even a non-empty payload.
        QTest::newRow("no expressions") << "" << "" << "anything" << "" << 2 << "" << "";
        // "(" does not compile, so it matches nothing, not even the literal "(" in both texts.
        QTest::newRow("invalid expression never matches") << "(" << "" << "(" << "(" << 2 << "" << "";
        // A failed expression that does not compile is ignored, while a valid passed one still
        // decides.
        QTest::newRow("invalid failed, valid passed") << "OK" << "[" << "[ OK" << "" << 4 << "OK"
                                                      << "Found: \"OK\" in \"[ OK\"";
        // Matching is case-sensitive: "ok" does not match "OK".
        QTest::newRow("case-sensitive") << "ok" << "" << "OK" << "" << 2 << "" << "";
    }

    void matching()
    {
        QFETCH(QString, passed);
        QFETCH(QString, failed);
        QFETCH(QString, payload);
        QFETCH(QString, metadata);
        QFETCH(int, state);
        QFETCH(QString, captured);
        QFETCH(QString, message);

        TestRig rig;
        TestCondition* pCondition = runWith(rig, [&](Test* pTest) {
            return pTest->createCondition(0, QStringLiteral("c"), passed, failed);
        });
        // Starting the run puts the condition into running state 2 before any message arrives.
        QCOMPARE(pCondition->getState(), 2);
        // One message with the row's payload and metadata; all checks below run right after it,
        // with no waiting.
        rig.send(payload, metadata);
        QCOMPARE(pCondition->getState(), state);
        QCOMPARE(pCondition->getCapturedText(), captured);
        const QList<DetailedEvent> lEvents = eventsOf(rig, QStringLiteral("c"));
        // The condition's newest event carries the same state as getState().
        QCOMPARE(lEvents.last().m_iState, state);
        // Only a decided condition has a message and hands its verdict to the test.
        if (state != 2) {
            QCOMPARE(lEvents.last().m_strEventMessage, message);
            // The test follows its only condition.
            QCOMPARE(rig.m_pObject->getTest(0)->getState(), state);
            // The expected trace is built from the last event's own test-event text and message,
            // so the format "TestCondition: name: event: message" is checked without spelling out
            // the event text.
            QVERIFY(rig.traces().contains(QStringLiteral("TestCondition: c: %1: %2")
                                              .arg(lEvents.last().m_strTestEvent, message)));
        }
        // A decided condition looks at no further message.
        if (state != 2) {
            // This text matches several rows' expressions, such as ERR, OK, value=1, ab and ready,
            // yet the state must not change.
            rig.send(QStringLiteral("ERR OK value=1 ab ready"), QStringLiteral("state=ready"));
            QCOMPARE(pCondition->getState(), state);
        }
    }

    // A 400 ms delay on "busy": three rounds of 100 ms each send a matching and a non-matching
    // message while the delay stays running. With no more messages it then ends as passed by
    // time-out (6).
    void delayRestartedByMatches()
    {
        TestRig rig;
        TestCondition* pDelay = runWith(rig, [](Test* pTest) {
            return pTest->createDelay(400, QStringLiteral("d"), QStringLiteral("busy"));
        });
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(100);
            QCOMPARE(pDelay->getState(), 2);
            rig.send(QStringLiteral("still busy"));
            rig.send(QStringLiteral("other"));
        }
        // The event text reports the configured 400 ms, and the event message is the delay's
        // expression.
        QTRY_COMPARE_WITH_TIMEOUT(pDelay->getState(), 6, 2000);
        const DetailedEvent last = eventsOf(rig, QStringLiteral("d")).last();
        QCOMPARE(last.m_strTestEvent, QStringLiteral("Delay passed due to timeout after 400 ms"));
        QCOMPARE(last.m_strEventMessage, QStringLiteral("busy"));
        // With the delay as its only condition, the test passes (4).
        QCOMPARE(rig.m_pObject->getTest(0)->getState(), 4);
    }

    // A test holding a delay and a normal condition keeps running until the delay ends, even after
    // the other condition has passed.
    void delayHoldsOtherConditions()
    {
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        TestCondition* pDelay = pTest->createDelay(100, QStringLiteral("d"), QStringLiteral("busy"));
        TestCondition* pOk = pTest->createCondition(0, QStringLiteral("ok"), QStringLiteral("OK"));
        // Both conditions are created before start, so both take part in the run.
        rig.m_pObject->start();
        rig.send(QStringLiteral("OK"));
        QCOMPARE(pOk->getState(), 4);
        // "ok" has passed, but the test is still running because the delay has not ended yet.
        QCOMPARE(pTest->getState(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(pDelay->getState(), 6, 2000);
        // The test passes only once the delay has passed by time-out.
        QCOMPARE(pTest->getState(), 4);
    }

    // A 400 ms watchdog on "alive": a match 100 ms in keeps it running, and with no further
    // message it fails by time-out (7).
    void watchdog()
    {
        TestRig rig;
        TestCondition* pWatchDog = runWith(rig, [](Test* pTest) {
            return pTest->createWatchDog(400, QStringLiteral("w"), QStringLiteral("alive"));
        });
        QTest::qWait(100);
        // The payload is empty; the watchdog's expression is found in the metadata.
        rig.send(QString(), QStringLiteral("alive"));
        QTest::qWait(100);
        // 200 ms in, the watchdog is still running.
        QCOMPARE(pWatchDog->getState(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(pWatchDog->getState(), 7, 2000);
        const DetailedEvent last = eventsOf(rig, QStringLiteral("w")).last();
        QCOMPARE(last.m_strTestEvent, QStringLiteral("WatchDog failed due to timeout after 400 ms"));
        QCOMPARE(last.m_strEventMessage, QStringLiteral("alive"));
        // The watchdog's failure fails the test (5), and the test message counts the failed
        // conditions.
        QCOMPARE(rig.m_pObject->getTest(0)->getState(), 5);
        QCOMPARE(rig.m_pObject->getTest(0)->m_strMessage, QStringLiteral("1 condition failed"));
    }

    // Only the event message varies: it is the passed and failed expressions joined by " vs. ",
    // with empty parts kept, so two empty expressions give " vs. ".
    void plainTimeout_data()
    {
        QTest::addColumn<QString>("passed");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("message");
        QTest::newRow("no expressions") << "" << "" << " vs. ";
        QTest::newRow("both") << "OK" << "ERR" << "OK vs. ERR";
        QTest::newRow("passed only") << "OK" << "" << "OK vs. ";
    }

    void plainTimeout()
    {
        QFETCH(QString, passed);
        QFETCH(QString, failed);
        QFETCH(QString, message);
        TestRig rig;
        TestCondition* pCondition = runWith(rig, [&](Test* pTest) {
            // A 60 ms time-out with nothing sent must end as failed by time-out (7).
            return pTest->createCondition(60, QStringLiteral("c"), passed, failed);
        });
        QTRY_COMPARE_WITH_TIMEOUT(pCondition->getState(), 7, 2000);
        const DetailedEvent last = eventsOf(rig, QStringLiteral("c")).last();
        QCOMPARE(last.m_strTestEvent, QStringLiteral("Condition failed due to timeout after 60 ms"));
        QCOMPARE(last.m_strEventMessage, message);
        // getTime() is the run time in ms; it is checked against 50 rather than 60, which leaves
        // room for a timer that fires slightly early.
        QVERIFY(pCondition->getTime() >= 50);
    }

    // Pausing after about 60 ms sets condition and test to 3 and freezes getTime(). Resume re-arms
    // the timer with only what is left: after 60 ms of running, 1500 − 60 = 1440 ms.
    void remainingTimeAfterPause()
    {
        TestRig rig;
        TestCondition* pCondition = runWith(rig, [](Test* pTest) {
            return pTest->createCondition(1500, QStringLiteral("c"), QStringLiteral("OK"));
        });
        Test* pTest = rig.m_pObject->getTest(0);
        QTest::qWait(60);
        rig.m_pObject->pause();
        QCOMPARE(pCondition->getState(), 3);
        QCOMPARE(pTest->getState(), 3);
        const uint uTime = pCondition->getTime();
        // Staying below 1500 shows that the clock stopped before the time-out.
        QVERIFY(uTime >= 50 && uTime < 1500);
        QTest::qWait(300);
        QCOMPARE(pCondition->getState(), 3);
        // 300 ms of pause add nothing to the running time.
        QCOMPARE(pCondition->getTime(), uTime);
        rig.m_pObject->resume();
        QCOMPARE(pCondition->getState(), 2);
        QVERIFY(pCondition->m_timer.isActive());
        // The re-armed interval is exactly the time left, not the full 1500 ms.
        QCOMPARE(pCondition->m_timer.interval(), static_cast<int>(1500 - uTime));
        QTRY_COMPARE_WITH_TIMEOUT(pCondition->getState(), 7, 5000);
    }

    void pauseAfterExpiry()
    {
        // The time ran out before the queued time-out came; a pause in between must not leave a time-out
        // "in the future" of four billion milliseconds.
        TestRig rig;
        TestCondition* pCondition = runWith(rig, [](Test* pTest) {
            return pTest->createCondition(5, QStringLiteral("c"), QStringLiteral("OK"));
        });
        Test* pTest = rig.m_pObject->getTest(0);
        // qSleep blocks the event loop, so the 5 ms timer's time-out stays queued while 30 ms
        // pass.
        QTest::qSleep(30);
        pTest->pause();
        // The elapsed time already exceeds the 5 ms limit when the pause comes.
        QVERIFY(pCondition->getTime() > 5);
        pTest->resume();
        // With no time left, resume arms a zero interval, so the time-out fires on the next turn
        // of the event loop.
        QCOMPARE(pCondition->m_timer.interval(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pCondition->getState(), 7, 1000);
        // The test fails along with its only condition.
        QCOMPARE(pTest->getState(), 5);
    }

    // After stopDevice, script verdicts and a direct time-out call are all ignored: the condition
    // stays running, no event is logged and the test keeps state 2.
    void notConnected()
    {
        TestRig rig;
        TestCondition* pCondition = runWith(rig, [](Test* pTest) {
            return pTest->createCondition(0, QStringLiteral("c"), QStringLiteral("OK"));
        });
        rig.m_pObject->stopDevice();
        // The count is taken after stopDevice, so only what the three calls below would add is
        // compared.
        const qsizetype iEvents = rig.m_pObject->m_lDetailedEvents.size();
        pCondition->setState(true, QStringLiteral("by script"));
        pCondition->setState(false, QStringLiteral("by script"));
        pCondition->slotConditionTimeout();
        QCOMPARE(pCondition->getState(), 2);
        QCOMPARE(rig.m_pObject->m_lDetailedEvents.size(), iEvents);
        QCOMPARE(rig.m_pObject->getTest(0)->getState(), 2);
    }

    // Unlike a message (see matching), a script verdict still changes a decided condition: pass,
    // then fail, leaves it failed (5) and logs both.
    void twoScriptVerdicts()
    {
        TestRig rig;
        TestCondition* pCondition = runWith(rig, [](Test* pTest) {
            return pTest->createCondition(0, QStringLiteral("c"), QStringLiteral("OK"));
        });
        pCondition->setState(true, QStringLiteral("first"));
        pCondition->setState(false, QStringLiteral("second"));
        QCOMPARE(pCondition->getState(), 5);
        const QList<DetailedEvent> lEvents = eventsOf(rig, QStringLiteral("c"));
        QCOMPARE(lEvents.size(), 3); // running, passed, failed
        QCOMPARE(lEvents.at(1).m_iState, qint8(4));
        QCOMPARE(lEvents.at(1).m_strEventMessage, QStringLiteral("first"));
        QCOMPARE(lEvents.at(2).m_iState, qint8(5));
        QCOMPARE(lEvents.at(2).m_strEventMessage, QStringLiteral("second"));
        // The first verdict decided the test; the second finds it no longer running.
        QCOMPARE(rig.m_pObject->getTest(0)->getState(), 4);
    }

    void neverStartedScriptVerdict()
    {
        // A verdict before the condition ever ran adds no time from a clock that never started.
        TestRig rig;
        rig.connect();
        Test* pTest = rig.m_pObject->createTest(QStringLiteral("T"), QString());
        // A condition with a name and no expressions; the run is never started.
        TestCondition* pCondition = pTest->createCondition(0, QStringLiteral("c"));
        pCondition->setState(true, QStringLiteral("early"));
        QCOMPARE(pCondition->getTime(), 0u);
        // The verdict is still accepted, and the condition passes without ever having run.
        QCOMPARE(pCondition->getState(), 4);
    }

    // Each setter returns the condition itself, so calls can chain; the script checks this with
    // ===. The script joins every result into the global r.
    void scriptInterface()
    {
        TestRig rig;
        rig.connect(R"(
function connect() {
    var t = to.createTest("T", "");
    var c = t.createCondition(0, "c", "OK");
    var w = t.createWatchDog(0, "w", "alive");
    var p = t.createCondition(0, "p");
    r = [c.setExpression("A", "B") === c, c.setExpression("Z") === c, p.setWatchdogExpression("x") === p,
         w.setWatchdogExpression("beat") === w, c.setFaultTolerance(true) === c, c.setCallback("cb") === c,
         c.getCallback(), c.getState(), t.getCondition("w") === w, t.getCondition("none"),
         t.getCondition(2) === p, t.getCondition(3)].join(",");
}
)");
        // The script host must have opened for connect() to run and for r to exist.
        QVERIFY(rig.m_pHost->m_bOpened);
        // In order: six setters returning their condition, the callback name, state 1 before
        // start, lookup by name, an unknown name giving an empty entry, lookup by index 2, and
        // index 3, past the three conditions, giving an empty entry.
        QCOMPARE(rig.global(QStringLiteral("r")), QStringLiteral("true,true,true,true,true,true,cb,1,true,,true,"));
        Test* pTest = rig.m_pObject->getTest(0);
        // setExpression("Z") with one argument replaces both expressions, leaving the failed one
        // empty.
        QCOMPARE(pTest->getCondition(0)->m_strPassed, QStringLiteral("Z"));
        QCOMPARE(pTest->getCondition(0)->m_strFailed, QString());
        // On a watchdog, setWatchdogExpression replaces the pattern given at creation.
        QCOMPARE(pTest->getCondition(1)->m_reWatchDog.pattern(), QStringLiteral("beat"));
        // On a plain condition, setWatchdogExpression leaves m_bWatchDog false.
        QVERIFY(!pTest->getCondition(2)->m_bWatchDog);
    }
};

QTEST_MAIN(TstTestCondition)
#include "tst_testcondition.moc"
