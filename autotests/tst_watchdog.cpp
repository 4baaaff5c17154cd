// The script watchdog on a real script host: what counts as a call's own time.

#include "machinehold.h"
#include "scripttestsupport.h"

#include "scripting/watchdog.h"

#include <QtTest>

#include <atomic>
#include <thread>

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
    QTest::addColumn<bool>("bBusyThread"); // another thread of the program computes all the while
    QTest::newRow("short interval") << 100 << 400 << false;
    QTest::newRow("the default second") << 1000 << 1700 << false;
    QTest::newRow("short interval, beside a busy thread") << 100 << 400 << true;
    QTest::newRow("the default second, beside a busy thread") << 1000 << 1700 << true;
}

// A call that the machine holds past the interval and the answer time (cores busy with others, a page fault) has
// not run that long: it goes on and returns its result. A runaway on the same host is still ended, within ten
// intervals (1.5 on a quiet machine): the watchdog reads the CPU time of the script's thread, which a runaway
// spends, not that of its own thread or of the program (a busy thread beside the script's must not make a held
// call look like a runaway). Reading its own thread's time, the watchdog let a runaway of the default second run
// on for 17-25 s under the sanitizers.
void TestWatchdog::callHeldByTheMachineIsNoRunaway()
{
    QFETCH(int, iIntervalMs);
    QFETCH(int, iHoldMs);
    QFETCH(bool, bBusyThread);
    std::atomic<bool> bStopBusy{false};
    std::thread busy;
    if (bBusyThread) {
        busy = std::thread([&bStopBusy]() {
            while (!bStopBusy.load(std::memory_order_relaxed)) {
            }
        });
    }
    const auto stopBusy = qScopeGuard([&]() {
        bStopBusy = true;
        if (busy.joinable())
            busy.join();
    });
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
    QElapsedTimer clock;
    clock.start();
    pScript->processMessage(scriptTestMessage(QStringLiteral("spin")));
    const qint64 iSpinMs = clock.elapsed();
    qInfo().noquote() << QStringLiteral("the runaway ended after %1 ms").arg(iSpinMs);
    QVERIFY2(iSpinMs <= 10 * iIntervalMs, qPrintable(QString::number(iSpinMs)));
    QVERIFY(!rig.traces().isEmpty());
    QVERIFY2(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")),
             qPrintable(rig.traces().constFirst()));
}

QTEST_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
