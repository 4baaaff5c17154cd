// The script watchdog on a real script host: what counts as a call's own time.

#include "machinehold.h"
#include "scripttestsupport.h"

#include "scripting/watchdog.h"

#include <QtTest>

#include <pthread.h>

class TestWatchdog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerMessageMetaType(); }
    void callHeldByTheMachineIsNoRunaway_data();
    void callHeldByTheMachineIsNoRunaway();
};

void TestWatchdog::callHeldByTheMachineIsNoRunaway_data()
{
    QTest::addColumn<int>("iIntervalMs");
    QTest::addColumn<int>("iHoldMs"); // past the interval and the answer time (half the interval)
    QTest::newRow("short interval") << 100 << 400;
    QTest::newRow("the default second") << 1000 << 1700;
}

// A call that the machine holds past the interval and the answer time (cores busy with others, a page fault) has
// not run that long: it goes on and returns its result. A runaway on the same host is still ended.
void TestWatchdog::callHeldByTheMachineIsNoRunaway()
{
    QFETCH(int, iIntervalMs);
    QFETCH(int, iHoldMs);
    ScriptRig rig;
    Script* pScript = rig.make("var n = 0;\n"
                               "function work() {\n"
                               "  var end = Date.now() + 50; while (Date.now() < end) n++;\n"
                               "  for (var i = 0; i < 2000; ++i) n++;\n"
                               "  return 'done';\n"
                               "}\n"
                               "function spin() { while (true) {} }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(iIntervalMs);
    pScript->callbackCreate(QStringLiteral("work"), QStringLiteral("work"));
    pScript->callbackCreate(QStringLiteral("spin"), QStringLiteral("spin"));
    {
        Watchdog& watchdog = pScript->m_watchdog;
        MachineHold hold(pthread_self(), [&watchdog]() { return watchdog.isArmed(); }, 1, iHoldMs);
        QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("work"))), 1);
        QCOMPARE(hold.held(), 1);
    }
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    pScript->processMessage(scriptTestMessage(QStringLiteral("spin")));
    QVERIFY(!rig.traces().isEmpty());
    QVERIFY2(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")),
             qPrintable(rig.traces().constFirst()));
}

QTEST_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
