// A script call that runs long: the watchdog ends runaways wherever they run and reports them; a call that sleeps
// (or holds a dialog or menu open) keeps the watchdog quiet while what arrives meanwhile waits within the receive
// budget; and a stop ends sleeping calls, with the work that waited for them run after they returned.

#include "scripttestsupport.h"

#include "scripting/scriptincludefiles.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "app/runningscriptcalls.h"
#include "devices/receivebudget.h"

class TestScriptWatchdog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerMessageMetaType(); }

    void runawayEndsWithTimeout_data();
    void runawayEndsWithTimeout();
    void triggerAndSleepKeepWatchdogQuiet_data();
    void triggerAndSleepKeepWatchdogQuiet();
    void loopAfterNestedCallStillEnds();
    void messagesWaitWhileTheCallSleeps();
    void floodWhileTheCallSleepsKeepsTheBudget();
    void signalHandlersAreWatchedAndReported();
    void watchdogFiringDuringOpenLeavesNoHandlerUnwatched();
    void failingSignalHandlerIsReportedWithItsOwnNameAndLine_data();
    void failingSignalHandlerIsReportedWithItsOwnNameAndLine();
    void stoppedCallEndsItsSleepAndDeferredWorkRunsAfter();
    void stoppedHostTakesNoInputUntilTheCommandRan();
    void promiseReactionsAreWatchedAndReported_data();
    void promiseReactionsAreWatchedAndReported();
    void dialogOpenedByTheCallIsASleep();
    void timersThatMakeTimersStopAtOnce();
    void waitingInputRunsBeforeNewerInput();
    void timerExpiryWhileTheCallSleeps_data();
    void timerExpiryWhileTheCallSleeps();
    void singleShotFallingDueWhileTheBudgetIsFullStillRuns();
    void inputPostedFromAnotherThreadDuringAStopIsKeptOut();
    void menuHeldOpenDuringASleepIsNotTheScripts();
    void dropsAreTracedAtMostOncePerSecond();
    void watchdogStopNamesTheFileAndLineOfTheFunction();
    void callsEndingAtTheIntervalNeverLeaveNextCallInterrupted();
    void negativeSleepWaitsNothing();
    void sleepEndsWhenItsThreadIsAskedToStop();
};

// ---- watchdog --------------------------------------------------------------------------------------------------

void TestScriptWatchdog::runawayEndsWithTimeout_data()
{
    QTest::addColumn<QString>("strWhere");
    QTest::newRow("top level") << "top";
    QTest::newRow("callback") << "callback";
    QTest::newRow("timer") << "timer";
    QTest::newRow("processMessage") << "processMessage";
}

void TestScriptWatchdog::runawayEndsWithTimeout()
{
    QFETCH(QString, strWhere);
    ScriptRig rig;
    Script* pScript = rig.make(QByteArray("function spin() { while (true) {} }\n"
                                          "function processMessage() { while (true) {} }\n"
                                          "function ok() { return 42; }\n") +
                               (strWhere == QLatin1String("top") ? "spin();\n" : "\n"));
    pScript->m_watchdog.setInterval(200);
    const bool bOpened = pScript->open(nullptr, QString());
    if (strWhere == QLatin1String("top")) {
        QVERIFY(!bOpened);
    } else if (strWhere == QLatin1String("callback")) {
        pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("spin"));
        pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    } else if (strWhere == QLatin1String("timer")) {
        pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("spin"), QString()), 0);
        QTRY_VERIFY(!rig.traces().isEmpty());
    } else {
        pScript->processMessage(scriptTestMessage(QStringLiteral("any")));
    }
    const QStringList lTraces = rig.traces();
    QVERIFY(!lTraces.isEmpty());
    QVERIFY2(lTraces.constFirst().startsWith(QStringLiteral("\nError: Runtime timeout\n")), qPrintable(lTraces.constFirst()));
    QVERIFY(!pScript->m_pEngine->isInterrupted());
    // The next call runs normally.
    rig.clear();
    pScript->callbackCreate(QStringLiteral("next"), QStringLiteral("ok"));
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("next"))), 1);
    QCOMPARE(rig.eval(QStringLiteral("ok()")).toInt(), 42);
    QVERIFY(rig.traces().isEmpty());
}

void TestScriptWatchdog::triggerAndSleepKeepWatchdogQuiet_data()
{
    QTest::addColumn<QString>("strBody");
    QTest::newRow("trigger") << "var end = Date.now() + 700; while (Date.now() < end) { so.triggerWatchdog(); }";
    QTest::newRow("sleep") << "so.sleep(700);";
}

void TestScriptWatchdog::triggerAndSleepKeepWatchdogQuiet()
{
    QFETCH(QString, strBody);
    ScriptRig rig;
    Script* pScript = rig.make("var ticks = 0; function tick() { ticks++; }\nfunction run() { " + strBody.toUtf8() +
                               " return 'done'; }\n");
    // Set after open(): the engine's set-up on a loaded machine is not what this measures.
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(300);
    pScript->timerStartCyclic(pScript->timerCreate(QStringLiteral("tick"), QString()), 20);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("run"));
    QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("go"))), 1);
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    // The call is not entered again through the events it pumps: the timer function runs after it.
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    QTRY_VERIFY(rig.eval(QStringLiteral("ticks")).toInt() > 0);
}

void TestScriptWatchdog::loopAfterNestedCallStillEnds()
{
    ScriptRig rig;
    Script* pScript = rig.make("function inner(p) { return p; }\n"
                               "function outer() { so.timerElapsed('inner', 'x'); while (true) {} }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->callbackCreate(QStringLiteral("go"), QStringLiteral("outer"));
    QElapsedTimer timer;
    timer.start();
    pScript->processMessage(scriptTestMessage(QStringLiteral("go")));
    QCOMPARE(rig.traces().size(), 2);
    QVERIFY(rig.traces().constFirst().startsWith(QStringLiteral("\nError: Runtime timeout")));
    QVERIFY(!pScript->m_pEngine->isInterrupted());
}

void TestScriptWatchdog::callsEndingAtTheIntervalNeverLeaveNextCallInterrupted()
{
    ScriptRig rig;
    Script* pScript = rig.make("function busy(t, s, p) { var end = Date.now() + Number(p); while (Date.now() < end) {} }\n"
                               "function quick() { return 7; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(20);
    pScript->callbackCreate(QStringLiteral("^\\d+$"), QStringLiteral("busy"));
    pScript->callbackCreate(QStringLiteral("quick"), QStringLiteral("quick"));
    for (int i = 0; i < 60; ++i) {
        pScript->processMessage(scriptTestMessage(QString::number(18 + i % 6)));
        rig.clear();
        QCOMPARE(pScript->processMessage(scriptTestMessage(QStringLiteral("quick"))), 1);
        // Also when a loaded machine holds the quick call itself past the interval: that is not its own time.
        QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    }
}

// A loop in a function of an included file, ended by the watchdog: the report names that file and the line.
void TestScriptWatchdog::watchdogStopNamesTheFileAndLineOfTheFunction()
{
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "var a = 1;\n\nfunction spin() {\n  while (true) {}\n}\n");
    Script* pScript = rig.make("#include \"lib.js\"\nvar b = 2;\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->timerStartSingle(pScript->timerCreate(QStringLiteral("spin"), QString()), 0);
    QTRY_COMPARE(rig.traces().size(), 1);
    const QString strTrace = rig.traces().constFirst();
    QVERIFY2(strTrace.contains(Script::timeoutText()), qPrintable(strTrace));
    QVERIFY2(strTrace.contains(QStringLiteral("spin()@%1:3").arg(rig.path(QStringLiteral("lib.js")))), qPrintable(strTrace));
}

// Functions connected to a signal run under the watchdog and their errors are reported; disconnect finds them.
void TestScriptWatchdog::signalHandlersAreWatchedAndReported()
{
    ScriptRig rig;
    Script* pScript = rig.make("var n = 0;\n"
                               "function boom() { n++; throw new Error('boom in handler'); }\n"
                               "function endless() { while (true) {} }\n"
                               "function counter() { n += 100; }\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    QTimer timer;
    timer.setSingleShot(true);
    pScript->setGlobalObject(&timer, QStringLiteral("t"));
    rig.eval(QStringLiteral("t.timeout.connect(boom); t.timeout.connect(endless);"
                            "t.timeout.connect(counter); t.timeout.disconnect(counter);"));
    timer.start(0);
    QTRY_COMPARE(rig.traces().size(), 2);
    QVERIFY2(rig.traces().at(0).contains(QStringLiteral("boom in handler")), qPrintable(rig.traces().at(0)));
    QVERIFY2(rig.traces().at(1).contains(Script::timeoutText()), qPrintable(rig.traces().at(1)));
    QCOMPARE(rig.eval(QStringLiteral("n")).toInt(), 1);
}

// A loaded machine may hold the host's thread past the interval while it opens. The watchdog then must not leave
// a host open whose handlers would run unwatched: here it fires in the first watched call of the open.
void TestScriptWatchdog::watchdogFiringDuringOpenLeavesNoHandlerUnwatched()
{
    for (int i = 0; i < 20; ++i) {
        ScriptRig rig;
        Script* pScript = rig.make("function boom() { throw new Error('boom in handler'); }\n");
        std::atomic<bool> bOpening{true};
        std::thread interrupter([pScript, &bOpening]() {
            while (bOpening.load() && !pScript->m_watchdog.isArmed()) {
            }
            pScript->m_watchdog.interruptNow();
        });
        const bool bOpen = pScript->open(nullptr, QString());
        bOpening = false;
        interrupter.join();
        if (!bOpen)
            continue;
        // Through the gate, a failing handler is reported by the host; without it the engine would only warn.
        rig.clear();
        QTimer timer;
        timer.setSingleShot(true);
        pScript->setGlobalObject(&timer, QStringLiteral("t"));
        rig.eval(QStringLiteral("t.timeout.connect(boom);"));
        timer.start(0);
        QTRY_COMPARE(rig.traces().size(), 1);
        QVERIFY2(rig.traces().constFirst().contains(QStringLiteral("boom in handler")),
                 qPrintable(rig.traces().constFirst()));
    }
}

void TestScriptWatchdog::failingSignalHandlerIsReportedWithItsOwnNameAndLine_data()
{
    QTest::addColumn<QString>("strConnect");
    QTest::addColumn<QString>("strError");
    QTest::addColumn<QStringList>("lFrames"); // file relative to the project directory
    QTest::newRow("named function") << "t.timeout.connect(boom);"
                                    << "Error: boom in handler" << QStringList{"boomer@lib.js:5", "boom@lib.js:3"};
    QTest::newRow("with a receiver") << "t.timeout.connect(t, boom);"
                                     << "Error: boom in handler" << QStringList{"boomer@lib.js:5", "boom@lib.js:3"};
    QTest::newRow("anonymous function") << "t.timeout.connect(function () {\n  undefinedCall();\n});"
                                        << "ReferenceError: undefinedCall is not defined" << QStringList{"@main.js:4"};
}

// A function connected to a widget's signal that fails is reported with its own name and line, and the frames
// of the user's functions that led there; never with the gate between the engine and the function.
void TestScriptWatchdog::failingSignalHandlerIsReportedWithItsOwnNameAndLine()
{
    QFETCH(QString, strConnect);
    QFETCH(QString, strError);
    QFETCH(QStringList, lFrames);
    ScriptRig rig;
    rig.writeFile(QStringLiteral("lib.js"), "// a library\n"
                                            "function boom() {\n"
                                            "  boomer();\n"
                                            "}\nfunction boomer() { throw new Error('boom in handler'); }\n");
    Script* pScript = rig.make("#include \"lib.js\"\nfunction connect() {\n" + strConnect.toUtf8() + "\n}\n");
    QTimer timer;
    timer.setSingleShot(true);
    QVERIFY(pScript->open(&timer, QStringLiteral("t")));
    pScript->startDevice();
    timer.start(0);
    QTRY_COMPARE(rig.traces().size(), 1);
    for (QString& strFrame : lFrames)
        strFrame.insert(strFrame.indexOf(QLatin1Char('@')) + 1, rig.m_dir.path() + QLatin1Char('/'));
    QCOMPARE(rig.traces().constFirst(), QLatin1Char('\n') + strError + QLatin1Char('\n') + lFrames.join(QLatin1Char('\n')));
}

// Reactions of promises run under the watchdog, their errors are reported, and the chain goes on as the
// language says (an error thrown in a reaction rejects the next promise).
void TestScriptWatchdog::promiseReactionsAreWatchedAndReported_data()
{
    QTest::addColumn<QByteArray>("chain");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("caught");
    // The last frame of the report: the user's reaction, never the host's own wrapper around it.
    QTest::addColumn<QString>("lastFrame");
    QTest::newRow("endless reaction") << QByteArray("Promise.resolve(1).then(function spin() { while (true) {} })")
                                      << Script::timeoutText() << Script::timeoutText() << QString();
    QTest::newRow("throwing reaction")
        << QByteArray("Promise.resolve(1).then(function thrower() { throw new Error('in then'); })")
        << QStringLiteral("in then") << QStringLiteral("in then") << QStringLiteral("thrower@main.js:3");
    QTest::newRow("throwing catch")
        << QByteArray("Promise.reject(new Error('first')).catch(function rethrow() { throw new Error('in catch'); })")
        << QStringLiteral("in catch") << QStringLiteral("in catch") << QStringLiteral("rethrow@main.js:3");
    QTest::newRow("value passes on") << QByteArray("Promise.resolve(41).then(function (v) { return v + 1; })")
                                     << QString() << QString() << QString();
}

void TestScriptWatchdog::promiseReactionsAreWatchedAndReported()
{
    QFETCH(QByteArray, chain);
    QFETCH(QString, reported);
    QFETCH(QString, caught);
    QFETCH(QString, lastFrame);
    ScriptRig rig;
    Script* pScript = rig.make("var caught = '', last = '';\n"
                               "function connect() {\n  " + chain + "\n"
                               "    .then(function (v) { last = String(v); }, function (e) { caught = String(e); });\n"
                               "}\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    pScript->startDevice();
    if (reported.isEmpty()) {
        QTRY_COMPARE(rig.global(QStringLiteral("last")), QStringLiteral("42"));
        QVERIFY(rig.traces().isEmpty());
        return;
    }
    QTRY_VERIFY(rig.global(QStringLiteral("caught")).contains(caught));
    QCOMPARE(rig.traces().size(), 1);
    QVERIFY2(rig.traces().constFirst().contains(reported), qPrintable(rig.traces().constFirst()));
    if (!lastFrame.isEmpty()) {
        const QString strLast = rig.traces().constFirst().section(QLatin1Char('\n'), -1);
        QCOMPARE(strLast.section(QLatin1Char('@'), 0, 0) + QLatin1Char('@') + QFileInfo(strLast).fileName(), lastFrame);
    }
    // The engine works on.
    QCOMPARE(rig.eval(QStringLiteral("1 + 1")).toInt(), 2);
}

// A menu the user holds open while a script sleeps: the time is neither the sleep's nor the script's.
void TestScriptWatchdog::menuHeldOpenDuringASleepIsNotTheScripts()
{
    ScriptRig rig;
    Script* pScript = rig.open("var done = 'no';\nfunction sleeper() { so.sleep(30); done = 'yes'; }\n");
    pScript->m_watchdog.setInterval(150);
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    QTimer::singleShot(5, &menu, [&menu]() {
        QTimer::singleShot(400, &menu, &QMenu::close);
        menu.exec(QPoint(10, 10));
    });
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("sleeper"), {}, {}, false);
    QCOMPARE(rig.global(QStringLiteral("done")), QStringLiteral("yes"));
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// A dialog the call opens is a sleep: what arrives for the host waits, in order, until the call has returned,
// and the time the user holds the dialog open does not count against the watchdog.
void TestScriptWatchdog::dialogOpenedByTheCallIsASleep()
{
    ScriptRig rig;
    Script* pScript = rig.make("var got = [], depth = 0, deepest = 0;\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  depth++; deepest = Math.max(deepest, depth);\n"
                               "  if (p === 'open') dlg.exec();\n"
                               "  got.push(p); depth--;\n"
                               "}\n");
    QVERIFY(pScript->open(nullptr, QString()));
    pScript->m_watchdog.setInterval(200);
    QDialog dialog;
    pScript->setGlobalObject(&dialog, QStringLiteral("dlg"));
    for (int i = 1; i <= 5; ++i) {
        QTimer::singleShot(20 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    // Held open for several intervals.
    QTimer::singleShot(1000, &dialog, &QDialog::accept);
    pScript->processMessage(scriptTestMessage(QStringLiteral("open")));
    QCOMPARE(rig.global(QStringLiteral("got")), QStringLiteral("open"));
    QTRY_COMPARE(rig.global(QStringLiteral("got")), QStringLiteral("open,1,2,3,4,5"));
    QCOMPARE(rig.eval(QStringLiteral("deepest")).toInt(), 1);
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// ---- sleeps and stops ------------------------------------------------------------------------------------------

void TestScriptWatchdog::negativeSleepWaitsNothing()
{
    ScriptRig rig;
    rig.open("");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!rig.eval(QStringLiteral("so.sleep(-1); so.sleep(0);")).isError());
    QVERIFY(timer.elapsed() < 5000);
}

// A simulation's thread that is asked to stop must not stay in a script's long sleep.
void TestScriptWatchdog::sleepEndsWhenItsThreadIsAskedToStop()
{
    QElapsedTimer clock;
    std::unique_ptr<QThread> pThread(QThread::create([]() { sleepProcessingEvents(60000); }));
    clock.start();
    pThread->start();
    QTest::qWait(50);
    pThread->requestInterruption();
    QVERIFY(pThread->wait(10000));
    QVERIFY(clock.elapsed() < 30000);
}

// A message that arrives while processMessage sleeps waits for it: no nesting, nothing lost or reordered.
void TestScriptWatchdog::messagesWaitWhileTheCallSleeps()
{
    ScriptRig rig;
    Script* pScript = rig.open("var depth = 0, deepest = 0, got = [];\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  depth++; deepest = Math.max(deepest, depth);\n"
                               "  if (p === '0') so.sleep(150);\n"
                               "  got.push(p); depth--;\n"
                               "}\n");
    for (int i = 1; i <= 20; ++i) {
        QTimer::singleShot(5 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    pScript->processMessage(scriptTestMessage(QStringLiteral("0")));
    QCOMPARE(rig.global(QStringLiteral("got")), QStringLiteral("0"));
    QTRY_COMPARE(rig.eval(QStringLiteral("got.length")).toInt(), 21);
    QStringList lExpected;
    for (int i = 0; i <= 20; ++i)
        lExpected.append(QString::number(i));
    QCOMPARE(rig.global(QStringLiteral("got")), lExpected.join(QLatin1Char(',')));
    QCOMPARE(rig.eval(QStringLiteral("deepest")).toInt(), 1);
    QVERIFY(rig.traces().isEmpty());
}

// More than the receive budget arriving while the call sleeps: what waits stays within it, the rest is
// counted and said once.
void TestScriptWatchdog::floodWhileTheCallSleepsKeepsTheBudget()
{
    ScriptRig rig;
    Script* pScript = rig.open("var n = 0;\n"
                               "function processMessage(t, s, p, m) { if (p === 'first') so.sleep(50); else n++; }\n");
    qint64 iMaxWaiting = 0;
    QTimer::singleShot(0, pScript, [pScript, &iMaxWaiting]() {
        for (int i = 0; i < 5000; ++i) {
            pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
            iMaxWaiting = qMax(iMaxWaiting, pScript->waitingCost());
        }
    });
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QVERIFY(iMaxWaiting > 0);
    QVERIFY(iMaxWaiting <= ReceiveBudget::s_iDefaultLimit);
    QVERIFY(pScript->droppedWhileBusy() > 0);
    QTRY_COMPARE(qulonglong(rig.eval(QStringLiteral("n")).toInt() + pScript->droppedWhileBusy()), 5000ULL);
    QTRY_VERIFY(rig.traces().join(QString()).contains(QStringLiteral("messages dropped")));
}

// What waited for a call runs before what comes after the call has returned, in the order it came.
void TestScriptWatchdog::waitingInputRunsBeforeNewerInput()
{
    ScriptRig rig;
    Script* pScript = rig.open("var got = [];\n"
                               "function processMessage(t, s, p, m) { if (p === '0') so.sleep(100); got.push(p); }\n");
    for (int i = 1; i <= 5; ++i) {
        QTimer::singleShot(10 * i, pScript, [pScript, i]() {
            pScript->processMessage(scriptTestMessage(QString::number(i)));
        });
    }
    pScript->processMessage(scriptTestMessage(QStringLiteral("0")));
    pScript->processMessage(scriptTestMessage(QStringLiteral("6")));
    pScript->processMessage(scriptTestMessage(QStringLiteral("7")));
    QTRY_COMPARE(rig.global(QStringLiteral("got")), QStringLiteral("0,1,2,3,4,5,6,7"));
}

// A timer that runs out while the call sleeps: its expiry waits once, outside the receive budget (a flood that
// fills the budget drops messages, never the timer), and a stop or removal in the same call cancels it.
void TestScriptWatchdog::timerExpiryWhileTheCallSleeps_data()
{
    QTest::addColumn<QByteArray>("afterSleep");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<int>("ticks");
    QTest::newRow("cyclic, runs once after the call") << QByteArray("") << false << 1;
    QTest::newRow("budget full") << QByteArray("") << true << 1;
    QTest::newRow("stopped in the same call") << QByteArray("so.timerStop(0);") << false << 0;
    QTest::newRow("removed in the same call") << QByteArray("so.timerRemove(0);") << true << 0;
    QTest::newRow("restarted in the same call") << QByteArray("so.timerRestart(0, 60000);") << false << 0;
}

void TestScriptWatchdog::timerExpiryWhileTheCallSleeps()
{
    QFETCH(QByteArray, afterSleep);
    QFETCH(bool, flood);
    QFETCH(int, ticks);
    ScriptRig rig;
    Script* pScript = rig.open("var ticks = 0;\n"
                               "function tick() { ticks++; so.timerStop(0); }\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  if (p !== 'first') return;\n"
                               "  so.timerStartCyclic(so.timerCreate('tick', ''), 1);\n"
                               "  so.sleep(60);\n  " + afterSleep + "\n"
                               "}\n");
    if (flood) {
        QTimer::singleShot(5, pScript, [pScript]() {
            for (int i = 0; i < 5000; ++i)
                pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
        });
    }
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    if (flood)
        QVERIFY(pScript->droppedWhileBusy() > 0);
    QTest::qWait(30);
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), ticks);
}

// Messages that wait for the sleeping call fill the budget to the last byte before a single-shot timer falls due:
// an expiry is no message, so it still waits and runs once after the call. Timers of the one thread fire in the
// order they fall due, so the order below holds however slow the machine.
void TestScriptWatchdog::singleShotFallingDueWhileTheBudgetIsFullStillRuns()
{
    ScriptRig rig;
    Script* pScript = rig.open("var ticks = 0, release = false;\n"
                               "function tick() { ticks++; }\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  if (p !== 'first') return;\n"
                               "  so.timerStartSingle(so.timerCreate('tick', ''), 20);\n"
                               "  while (!release) so.sleep(5);\n"
                               "}\n");
    quint64 uDroppedFilling = 0;
    qint64 iFilled = 0;
    QTimer::singleShot(1, pScript, [&rig, pScript, &uDroppedFilling, &iFilled]() {
        const Message mSmall = scriptTestMessage(QStringLiteral("x"));
        const qint64 iSmall = ReceiveBudget::costOf(mSmall);
        const qint64 iCount = ReceiveBudget::s_iDefaultLimit / iSmall - 1;
        const qint64 iRest = ReceiveBudget::s_iDefaultLimit - iCount * iSmall;
        for (qint64 i = 0; i < iCount; ++i)
            pScript->processMessage(mSmall);
        const Message mTopUp =
            scriptTestMessage(QString(int((iRest - ReceiveBudget::s_iMessageOverhead) / 2), QLatin1Char('y')));
        iFilled = iCount * iSmall + ReceiveBudget::costOf(mTopUp);
        pScript->processMessage(mTopUp);
        uDroppedFilling = pScript->droppedWhileBusy();
        // Due after the script's timer: the call returns only once that has fallen due.
        QTimer::singleShot(40, pScript, [&rig]() { rig.eval(QStringLiteral("release = true")); });
    });
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QCOMPARE(iFilled, ReceiveBudget::s_iDefaultLimit);
    QCOMPARE(uDroppedFilling, quint64(0));
    QCOMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 0);
    QTRY_COMPARE(rig.eval(QStringLiteral("ticks")).toInt(), 1);
    QCOMPARE(pScript->droppedWhileBusy(), quint64(0));
}

// A flood into a host that sleeps in call after call: one line about dropped messages a second at most, and
// the lines together count every drop.
void TestScriptWatchdog::dropsAreTracedAtMostOncePerSecond()
{
    ScriptRig rig;
    Script* pScript = rig.open("function processMessage(t, s, p, m) { if (p === 'sleep') so.sleep(20); }\n");
    QElapsedTimer elapsed;
    elapsed.start();
    for (int iRound = 0; iRound < 5; ++iRound) {
        QTimer::singleShot(2, pScript, [pScript]() {
            for (int i = 0; i < 5000; ++i)
                pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
        });
        pScript->processMessage(scriptTestMessage(QStringLiteral("sleep")));
        QCoreApplication::processEvents();
    }
    QVERIFY(pScript->droppedWhileBusy() > 0);
    static const QRegularExpression reCount(QStringLiteral("^(\\d+) messages dropped"));
    auto counted = [&rig]() {
        quint64 uSum = 0;
        for (const QString& strTrace : rig.traces())
            uSum += reCount.match(strTrace).captured(1).toULongLong();
        return uSum;
    };
    QTRY_COMPARE(counted(), pScript->droppedWhileBusy());
    // Five rounds of drops within a few seconds: one line per second begun, not one per round (a loaded machine
    // may stretch the rounds over more seconds).
    const qint64 iLines = elapsed.elapsed() / 1000 + 2;
    QVERIFY2(rig.traces().size() <= iLines, qPrintable(rig.traces().join(QLatin1Char('|'))));
}

// Stopping the running calls ends a long sleep at once; what waited for the calls runs after they returned.
void TestScriptWatchdog::stoppedCallEndsItsSleepAndDeferredWorkRunsAfter()
{
    ScriptRig rig;
    Script* pScript = rig.open("var after = 'no';\n"
                               "function sleeper() { so.sleep(20000); after = 'yes'; }\n");
    bool bRan = false;
    bool bDeferred = false;
    QTimer::singleShot(50, pScript, [&]() {
        bDeferred = RunningScriptCalls::deferUntilReturned([&]() { bRan = !RunningScriptCalls::any(); });
    });
    pScript->callCallback(QStringLiteral("Caller"), QStringLiteral("sleeper"), {}, {}, false);
    QVERIFY(bDeferred);
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("no"));
    QVERIFY2(rig.traces().isEmpty(), qPrintable(rig.traces().join(QLatin1Char('|'))));
    QTRY_VERIFY(bRan);
    QVERIFY(!RunningScriptCalls::deferUntilReturned([]() {}));
    // The host works as before.
    pScript->processCommand(scriptTestMessage(QStringLiteral("after = 'again'"), QStringLiteral("script")));
    QCOMPARE(rig.global(QStringLiteral("after")), QStringLiteral("again"));
}

// A command that waits for a host's call (a quit, a project's stop) comes however fast messages arrive: from
// the stop on, the host takes no message until the command has run, also when the command asks again each
// time it finds a call running (as the close of the main window does).
void TestScriptWatchdog::stoppedHostTakesNoInputUntilTheCommandRan()
{
    ScriptRig rig;
    Script* pScript = rig.open("var entered = 0;\n"
                               "function processMessage(t, s, p, m) {\n"
                               "  entered++; var end = Date.now() + 20; while (Date.now() < end) {}\n"
                               "  so.sleep(10);\n"
                               "}\n");
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, pScript,
                     [pScript]() { pScript->processMessage(scriptTestMessage(QStringLiteral("x"))); });
    feeder.start(2);
    int iEnteredAtStop = -1;
    int iEnteredWhenRun = -1;
    std::function<void()> fnCommand = [&]() {
        // Read before the stop: a stopped engine evaluates nothing until its call has returned.
        const int iEntered = rig.eval(QStringLiteral("entered")).toInt();
        if (RunningScriptCalls::deferUntilReturned(fnCommand)) {
            if (iEnteredAtStop < 0)
                iEnteredAtStop = iEntered;
            return;
        }
        iEnteredWhenRun = iEntered;
        feeder.stop();
    };
    // Asked while a call sleeps, as a quit from the tool bar or a signal is.
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, pScript, [&]() {
        if (RunningScriptCalls::any() && rig.eval(QStringLiteral("entered")).toInt() > 3) {
            asker.stop();
            fnCommand();
        }
    });
    asker.start(1);
    QTRY_VERIFY(iEnteredWhenRun >= 0);
    QVERIFY(iEnteredAtStop > 0);
    QCOMPARE(iEnteredWhenRun, iEnteredAtStop);
    // Afterwards the host takes messages again.
    pScript->processMessage(scriptTestMessage(QStringLiteral("x")));
    QCOMPARE(rig.eval(QStringLiteral("entered")).toInt(), iEnteredAtStop + 1);
}

// A simulation or device thread posts its messages: one posted after a stop, before the sleeping call has
// returned, stands in the queue ahead of the command that waits for that return. Were it let in, it would begin a
// new call before the command, and a steady flood would hold the command off for good.
void TestScriptWatchdog::inputPostedFromAnotherThreadDuringAStopIsKeptOut()
{
    ScriptRig rig;
    Script* pScript = rig.open("var calls = 0;\n"
                               "function processMessage(t, s, p, m) { calls++; if (p === 'first') so.sleep(60000); }\n");
    bool bDeferred = false;
    int iCallsWhenTheCommandRan = -1;
    QTimer::singleShot(1, pScript, [&rig, pScript, &bDeferred, &iCallsWhenTheCommandRan]() {
        std::thread sender([pScript]() {
            QMetaObject::invokeMethod(
                pScript, [pScript]() { pScript->processMessage(scriptTestMessage(QStringLiteral("late"))); },
                Qt::QueuedConnection);
        });
        sender.join();
        bDeferred = RunningScriptCalls::deferUntilReturned(
            [&rig, &iCallsWhenTheCommandRan]() {
                iCallsWhenTheCommandRan = rig.eval(QStringLiteral("calls")).toInt();
            },
            RunningScriptCalls::Scope{nullptr, nullptr, pScript});
    });
    pScript->processMessage(scriptTestMessage(QStringLiteral("first")));
    QVERIFY(bDeferred);
    QTRY_VERIFY(iCallsWhenTheCommandRan >= 0);
    QCOMPARE(iCallsWhenTheCommandRan, 1);
    // Kept out, not kept for later.
    QCoreApplication::processEvents();
    QCOMPARE(rig.eval(QStringLiteral("calls")).toInt(), 1);
}

// Timers that each make two timers of 0 ms: a reset (the project stops) leaves none running, and none of their
// functions runs afterwards, however many there are.
void TestScriptWatchdog::timersThatMakeTimersStopAtOnce()
{
    ScriptRig rig;
    Script* pScript = rig.open("var made = 0, ran = 0;\n"
                               "function grow(p) {\n"
                               "  ran++;\n"
                               "  for (var i = 0; i < 2; ++i)\n"
                               "    so.timerStartSingle(so.timerCreate('grow', String(made++)), 0);\n"
                               "}\n");
    pScript->timerElapsed(QStringLiteral("grow"), QString());
    QTRY_VERIFY(rig.eval(QStringLiteral("made")).toInt() > 4000);
    pScript->reset();
    const int iRan = rig.eval(QStringLiteral("ran")).toInt();
    QVERIFY(pScript->m_timer.m_lEntries.isEmpty());
    QTest::qWait(20);
    QCOMPARE(rig.eval(QStringLiteral("ran")).toInt(), iRan);
}

QTEST_MAIN(TestScriptWatchdog)
#include "tst_scriptwatchdog.moc"
