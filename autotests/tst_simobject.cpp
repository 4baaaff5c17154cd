// Simulated devices on real project files and real scripts, with a real worker thread.

#include "machinehold.h"

#include "app/globals.h"
#include "app/message.h"
#include "app/settings.h"
#include "devices/comobject.h"
#include "devices/comthread.h"
#include "devices/receivebudget.h"
#include "devices/receivedportions.h"
#include "scripting/simobject.h"
#include "scripting/simthread.h"
#include "scripting/simtypescript.h"
#include "scripting/watchdog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Fails the test on Qt's warnings about timers or objects used from the wrong thread.
QtMessageHandler g_pfnPreviousHandler = nullptr;
std::atomic<int> g_iThreadWarnings{0};
// The sum of the counts of the "<n> messages dropped" lines.
std::atomic<int> g_iDropped{0};

void threadWarningHandler(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    if (strText.contains(QLatin1String("another thread")) || strText.contains(QLatin1String("different thread")))
        ++g_iThreadWarnings;
    static const QRegularExpression reDropped(QStringLiteral("(\\d+) messages dropped"));
    const QRegularExpressionMatch match = reDropped.match(strText);
    if (match.hasMatch())
        g_iDropped += match.captured(1).toInt();
    if (g_pfnPreviousHandler && eType != QtDebugMsg)
        g_pfnPreviousHandler(eType, context, strText);
}

QStringList payloads(const QSignalSpy& spy)
{
    QStringList lPayloads;
    for (const QList<QVariant>& args : spy)
        lPayloads.append(args.at(0).value<Message>().m_strPayload);
    return lPayloads;
}

Message message(const QString& strPayload)
{
    return Message(QStringLiteral("Tester"), QString(), QDateTime::currentDateTime(), strPayload, QString());
}

} // namespace

class TestSimObject : public QObject
{
    Q_OBJECT

private:
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("sim.vop")); }

    void writeScript(const QByteArray& baSource, const QString& strName = QStringLiteral("sim.js")) const
    {
        QFile file(m_pDir->filePath(strName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(baSource);
    }

    void writeGroup(const QVariantMap& keys, const QString& strGroup = QStringLiteral("SimObject1")) const
    {
        Settings settings(projectFile());
        settings.beginGroup(strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    }

    // An open simulation of group strKey running strSource.
    std::unique_ptr<SimObject> openSimulation(const QByteArray& baSource, const QVariantMap& extraKeys = {},
                                              const QString& strKey = QStringLiteral("SimObject1"))
    {
        const QString strScript =
            strKey == QLatin1String("SimObject1") ? QStringLiteral("sim.js") : strKey + QStringLiteral(".js");
        writeScript(baSource, strScript);
        QVariantMap keys{{QStringLiteral("SimObjectType"), QStringLiteral("Script")},
                         {QStringLiteral("FileName"), strScript},
                         {QStringLiteral("Title"), QStringLiteral("Thermostat")}};
        keys.insert(extraKeys);
        writeGroup(keys, strKey);
        auto pSim = std::make_unique<SimObject>(nullptr, projectFile(), strKey);
        if (!pSim->open(strKey))
            qWarning() << "open failed:" << pSim->getErrorString();
        return pSim;
    }

    // "ComDevice1": a process device that writes the lines 1 to iLines, framed by line.
    // With bLinkLasts the program stays after its last line, so that its end lets nothing pass a holder.
    void writeCountingDevice(int iLines, bool bLinkLasts = false)
    {
        QString strProgram = QStandardPaths::findExecutable(QStringLiteral("seq"));
        QString strParameters = QStringLiteral("1 %1").arg(iLines);
        if (bLinkLasts) {
            strProgram = m_pDir->filePath(QStringLiteral("count.sh"));
            QFile script(strProgram);
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(QStringLiteral("#!/bin/sh\nseq 1 %1\nexec sleep 600\n").arg(iLines).toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeUser);
            strParameters.clear();
        }
        writeGroup({{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), strProgram},
                    {QStringLiteral("Parameters"), strParameters},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("Title"), QStringLiteral("Counter")}},
                   QStringLiteral("ComDevice1"));
    }

    static SimTypeScript* scriptType(const SimObject& sim)
    {
        return sim.m_pThread ? qobject_cast<SimTypeScript*>(sim.m_pThread->m_pSimType) : nullptr;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;

private Q_SLOTS:
    // The window's thread sends numbered messages to a simulation that answers each, as fast as the answers come
    // back. Now and then the machine holds the simulation's thread in the middle of an answer for longer than
    // the watchdog's interval and its answer time (as busy cores or a page fault can). Such a call is no runaway:
    // each answer arrives once and in order, and no call is ended.
    void roundTripAnswersEachOnceInOrderWhileTheMachineHoldsTheWorker()
    {
        constexpr int kMessages = 2000;
        constexpr int kInFlight = 100;
        // Some work counted in steps after a little in time: a call resumed after the hold runs on through the
        // engine's checks before it answers.
        auto pSim = openSimulation("function processMessage(t, s, p, m) {\n"
                                   "  var end = Date.now() + 2, n = 0; while (Date.now() < end) n++;\n"
                                   "  for (var i = 0; i < 2000; ++i) n++;\n"
                                   "  so.sendMessage(p);\n"
                                   "}\n");
        SimTypeScript* pType = scriptType(*pSim);
        QVERIFY(pType && pSim->m_bIsOpen);
        // Short, so that a hold of 400 ms outlasts the interval and the answer time several times over.
        pType->m_script.m_watchdog.setInterval(100);
        pthread_t worker{};
        QMetaObject::invokeMethod(pType, [&worker]() { worker = pthread_self(); }, Qt::BlockingQueuedConnection);
        pSim->startDevice();
        QStringList lTraces;
        connect(pSim.get(), &SimObject::signalVCommand, pSim.get(),
                [&lTraces](const Message& mMsg) { lTraces.append(mMsg.m_strPayload.trimmed()); });
        int iReceived = 0;
        QString strFirstWrong;
        connect(pSim.get(), &SimObject::signalVMessage, pSim.get(), [&](const Message& mMsg) {
            if (strFirstWrong.isEmpty() && mMsg.m_strPayload != QString::number(iReceived))
                strFirstWrong = QStringLiteral("answer %1 was %2").arg(iReceived).arg(mMsg.m_strPayload);
            ++iReceived;
        });
        Watchdog& watchdog = pType->m_script.m_watchdog;
        MachineHold hold(worker, [&watchdog]() { return watchdog.isArmed(); }, 4, 400);
        int iSent = 0;
        QDeadlineTimer stall(10000);
        int iLastReceived = 0;
        while (iReceived < kMessages && !stall.hasExpired()) {
            while (iSent < kMessages && iSent - iReceived < kInFlight)
                pSim->sendMessage(message(QString::number(iSent++)));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (iReceived != std::exchange(iLastReceived, iReceived))
                stall.setRemainingTime(10000);
        }
        const int iHeld = hold.held();
        qInfo().noquote() << QStringLiteral("%1 answers of %2, the worker held %3 times").arg(iReceived).arg(kMessages).arg(iHeld);
        QVERIFY2(lTraces.isEmpty(), qPrintable(lTraces.join(QLatin1Char('\n'))));
        QVERIFY2(strFirstWrong.isEmpty(), qPrintable(strFirstWrong));
        QCOMPARE(iReceived, kMessages);
        QVERIFY(iHeld > 0);
    }

    // A flood handed into the simulation waits within the budget: the GUI thread is held back (and so is
    // the device feeding it), nothing is lost and the order stays.
    void floodIntoTheSimulationKeepsTheBudget()
    {
        auto pSim = openSimulation("var n = 0, inOrder = true;\n"
                                   "function processMessage(t, s, p, m) {\n"
                                   "  if (p === 'count') { so.sendMessage(n + ' ' + inOrder); return; }\n"
                                   "  if (Number(p) !== n) inOrder = false;\n"
                                   "  n++; var end = Date.now() + (n % 1000 === 0 ? 5 : 0); while (Date.now() < end) {}\n"
                                   "}\n");
        QVERIFY(pSim->m_bIsOpen);
        pSim->startDevice();
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        const ReceiveBudget& budget = pSim->m_pThread->m_budget;
        const int iMessages = 20000;
        qint64 iMaxInFlight = 0;
        for (int i = 0; i < iMessages; ++i) {
            pSim->sendMessage(message(QString::number(i)));
            iMaxInFlight = qMax(iMaxInFlight, budget.inFlight());
        }
        pSim->sendMessage(message(QStringLiteral("count")));
        QVERIFY(iMaxInFlight <= budget.limit() + ReceiveBudget::costOf(message(QString::number(iMessages))));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 60000);
        QCOMPARE(payloads(spy), QStringList({QStringLiteral("%1 true").arg(iMessages)}));
        QTRY_COMPARE(budget.inFlight(), qint64(0));
    }

    // A process device streams numbered lines into a simulation whose script sleeps while they arrive: the
    // lines wait, counted against the hand-over's budget (which holds the device back, not the GUI thread), and
    // every one reaches the script once, in order; nothing is dropped.
    void streamIntoSleepingSimulationLosesNothing_data()
    {
        QTest::addColumn<QByteArray>("baSleeper");
        QTest::newRow("sleep on the first message")
            << QByteArray("function processMessage(t, s, p, m) {\n"
                          "  if (n === 0 && p !== 'count') so.sleep(1000);\n"
                          "  take(p);\n"
                          "}\n");
        QTest::newRow("sleep in a timer")
            << QByteArray("function doze() { so.sleep(1000); }\n"
                          "function processMessage(t, s, p, m) {\n"
                          "  if (n === 0 && p !== 'count') so.timerStartSingle(so.timerCreate('doze', ''), 0);\n"
                          "  take(p);\n"
                          "}\n");
    }

    void streamIntoSleepingSimulationLosesNothing()
    {
        QFETCH(QByteArray, baSleeper);
        constexpr int kLines = 20000;
        auto pSim = openSimulation("var n = 0, inOrder = true;\n"
                                   "function take(p) {\n"
                                   "  if (p === 'count') { so.sendMessage(n + ' ' + inOrder); return; }\n"
                                   "  n++;\n"
                                   "  if (Number(p) !== n) inOrder = false;\n"
                                   "}\n"
                                   + baSleeper);
        QVERIFY(pSim->m_bIsOpen);
        // The link lasts: the program's end would rightly let what waits pass the sleeping holder.
        writeCountingDevice(kLines, true);
        QSignalSpy spyMessages(pSim.get(), &SimObject::signalVMessage);
        QSignalSpy spyTraces(pSim.get(), &SimObject::signalVCommand);
        pSim->startDevice();

        ComObject device(projectFile(), QStringLiteral("ComDevice1"));
        QVERIFY(device.m_pThread);
        // Wired as a scene object wires a device to a simulation.
        connect(&device, &ComObject::signalVMessage, pSim.get(), &SimObject::sendMessage);
        const ReceiveBudget& budget = pSim->m_pThread->m_heldBudget;
        int iDelivered = 0;
        qint64 iMostWaiting = 0;
        connect(&device, &ComObject::signalVMessage, this, [&](const Message&) {
            ++iDelivered;
            iMostWaiting = qMax(iMostWaiting, budget.inFlight());
        });
        QVERIFY(device.open(QStringLiteral("ComDevice1")));
        device.startDevice();
        QTRY_COMPARE_WITH_TIMEOUT(iDelivered, kLines, 60000);
        device.close();

        pSim->sendMessage(message(QStringLiteral("count")));
        QTRY_VERIFY2_WITH_TIMEOUT(spyMessages.size() == 1, qPrintable(payloads(spyTraces).join(QLatin1Char('\n'))),
                                  20000);
        QCOMPARE(payloads(spyMessages), QStringList({QStringLiteral("%1 true").arg(kLines)}));
        for (const QString& strTrace : payloads(spyTraces))
            QVERIFY2(!strTrace.contains(QLatin1String("dropped")), qPrintable(strTrace));
        // What waited for the sleeping script stayed within the budget and the lines of one portion of the stream
        // (the hold takes effect between portions; the shortest line is two bytes), whatever the device had to send.
        const qint64 iPortionLines = ReceivedPortions::s_iPortionBytes / 2;
        const qint64 iBound = budget.limit() + iPortionLines * ReceiveBudget::costOf(message(QString::number(kLines)));
        QVERIFY2(iMostWaiting <= iBound, qPrintable(QStringLiteral("%1 > %2").arg(iMostWaiting).arg(iBound)));
        QVERIFY(iBound < kLines * ReceiveBudget::costOf(message(QString::number(kLines))) / 2);
        QTRY_COMPARE(budget.inFlight(), qint64(0));
    }

    // A simulation that never wakes: the device feeding it is held, the GUI thread goes on (this test's own event
    // loop runs), nothing is dropped, and once the simulation is gone the device delivers the rest to the others.
    void deviceHeldForASimulationThatNeverWakesGoesOnWithoutIt()
    {
        constexpr int kLines = 100000;
        auto pSim = openSimulation("function processMessage(t, s, p, m) { so.sleep(1e9); }\n");
        QVERIFY(pSim->m_bIsOpen);
        pSim->startDevice();
        QSignalSpy spyTraces(pSim.get(), &SimObject::signalVCommand);
        writeCountingDevice(kLines);
        ComObject device(projectFile(), QStringLiteral("ComDevice1"));
        QVERIFY(device.m_pThread);
        connect(&device, &ComObject::signalVMessage, pSim.get(), &SimObject::sendMessage);
        int iDelivered = 0;
        int iLast = 0;
        bool bInOrder = true;
        connect(&device, &ComObject::signalVMessage, this, [&](const Message& msg) {
            ++iDelivered;
            bInOrder = bInOrder && msg.m_strPayload.trimmed().toInt() == iLast + 1;
            iLast = msg.m_strPayload.trimmed().toInt();
        });
        QVERIFY(device.open(QStringLiteral("ComDevice1")));
        device.startDevice();
        // Held: the driver has filled its own budget and reads no more.
        QTRY_VERIFY_WITH_TIMEOUT(device.m_pThread->m_receiveBudget.full(), 20000);
        QVERIFY(iDelivered < kLines);
        // The driver's budget may fill while this thread still hands the last read lines on: the simulation's
        // own budget fills once they have reached it.
        QTRY_VERIFY_WITH_TIMEOUT(pSim->m_pThread->m_heldBudget.full(), 20000);
        QVERIFY(iDelivered < kLines);
        pSim.reset();
        QTRY_COMPARE_WITH_TIMEOUT(iDelivered, kLines, 60000);
        QVERIFY(bInOrder);
        device.close();
        for (const QString& strTrace : payloads(spyTraces))
            QVERIFY2(!strTrace.contains(QLatin1String("dropped")), qPrintable(strTrace));
    }

    void initTestCase()
    {
        registerMessageMetaType();
        g_pfnPreviousHandler = qInstallMessageHandler(threadWarningHandler);
    }

    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        g_iThreadWarnings = 0;
    }

    void cleanup()
    {
        QCOMPARE(g_iThreadWarnings.load(), 0);
        m_pDir.reset();
    }

    void kinds_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<bool>("bThread");
        QTest::addColumn<bool>("bOpens");
        const QString strType = QStringLiteral("SimObjectType");
        const QString strFile = QStringLiteral("FileName");
        const QString strSim = QStringLiteral("sim.js");
        QTest::newRow("Script") << QVariantMap{{strType, QStringLiteral("Script")}, {strFile, strSim}} << true << true;
        QTest::newRow("script in lower case")
            << QVariantMap{{strType, QStringLiteral("script")}, {strFile, strSim}} << true << false;
        QTest::newRow("Plugin") << QVariantMap{{strType, QStringLiteral("Plugin")}, {strFile, strSim}} << true << false;
        QTest::newRow("no FileName") << QVariantMap{{strType, QStringLiteral("Script")}} << false << false;
        QTest::newRow("no SimObjectType") << QVariantMap{{strFile, strSim}} << false << false;
    }

    void kinds()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(bool, bThread);
        QFETCH(bool, bOpens);
        writeScript("function connect() {}\n");
        writeGroup(keys);
        SimObject sim(nullptr, projectFile(), QStringLiteral("SimObject1"));
        QCOMPARE(sim.m_pThread != nullptr, bThread);
        QCOMPARE(sim.open(QStringLiteral("SimObject1")), bOpens);
        QCOMPARE(sim.m_bIsOpen, bOpens);
        if (!bOpens)
            QVERIFY(!sim.getErrorString().isEmpty());
        // Never opened: the start must neither block nor reach anything.
        sim.startDevice();
        sim.stopDevice();
    }

    void secondOpenIsRefused()
    {
        auto pSim = openSimulation("var x = 1;\n");
        QVERIFY(pSim->m_bIsOpen);
        QVERIFY(!pSim->open(QStringLiteral("SimObject1")));
        QCOMPARE(pSim->getErrorString(), QStringLiteral("already opened"));
        QVERIFY(pSim->m_bIsOpen);
    }

    void brokenScriptFailsTheOpen_data()
    {
        QTest::addColumn<QByteArray>("baSource");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("syntax error") << QByteArray("function connect( {\n") << QStringLiteral("SyntaxError");
        QTest::newRow("top-level throw") << QByteArray("var a = 1;\nthrow new Error('no sensor');\n")
                                         << QStringLiteral("no sensor");
    }

    void brokenScriptFailsTheOpen()
    {
        QFETCH(QByteArray, baSource);
        QFETCH(QString, strExpected);
        auto pSim = openSimulation(baSource);
        QVERIFY(!pSim->m_bIsOpen);
        QVERIFY2(pSim->getErrorString().contains(strExpected), qPrintable(pSim->getErrorString()));
        QVERIFY(pSim->getErrorString().contains(QStringLiteral("sim.js")));
        QVERIFY(!scriptType(*pSim)->isCallbackReady());
    }

    void missingScriptFailsTheOpen()
    {
        writeGroup({{QStringLiteral("SimObjectType"), QStringLiteral("Script")},
                    {QStringLiteral("FileName"), QStringLiteral("gone.js")}});
        SimObject sim(nullptr, projectFile(), QStringLiteral("SimObject1"));
        QVERIFY(!sim.open(QStringLiteral("SimObject1")));
        QVERIFY2(sim.getErrorString().contains(QStringLiteral("gone.js")), qPrintable(sim.getErrorString()));
    }

    void scriptCallsRunInTheWorker()
    {
        auto pSim = openSimulation("so.sendMessage('top');\n"
                                   "function connect() { so.sendMessage('connect'); }\n"
                                   "function start() { so.sendMessage('start'); }\n"
                                   "function processMessage(t, s, p, m) { so.sendMessage('echo ' + p); }\n"
                                   "function tick(p) { so.sendMessage('tick'); }\n"
                                   "function disconnect() { so.sendMessage('disconnect'); }\n");
        QVERIFY(pSim->m_bIsOpen);
        SimTypeScript* pType = scriptType(*pSim);
        QThread* pWorker = pSim->m_pThread;
        QStringList lWrongThread;
        std::atomic<int> iCalls{0};
        connect(pType, &SimTypeScript::message, pType, [&](const HandedOver<Message>& mMsg) {
            ++iCalls;
            if (QThread::currentThread() != pWorker)
                lWrongThread.append(mMsg.value().m_strPayload);
        }, Qt::DirectConnection);
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->startDevice();
        pSim->startSimulation();
        pSim->sendMessage(message(QStringLiteral("ping")));
        // The top level ran in the worker during the open; its message arrives first.
        QTRY_COMPARE(payloads(spy), (QStringList{QStringLiteral("top"), QStringLiteral("connect"),
                                                 QStringLiteral("start"), QStringLiteral("echo ping")}));
        pSim->stopDevice();
        QTRY_COMPARE(spy.size(), 5);
        QCOMPARE(payloads(spy).last(), QStringLiteral("disconnect"));
        QVERIFY2(lWrongThread.isEmpty(), qPrintable(lWrongThread.join(QLatin1Char(','))));
        QCOMPARE(iCalls.load(), 4);
    }

    // A start or stop that reaches a simulation whose call sleeps ends the sleep and runs the script's function
    // once the call has returned, in the worker that holds the script; afterwards the host takes input again.
    void commandToASleepingCallRunsInTheWorker_data()
    {
        QTest::addColumn<QString>("strCommand");
        QTest::newRow("start") << QStringLiteral("start");
        QTest::newRow("stop") << QStringLiteral("stop");
    }

    void commandToASleepingCallRunsInTheWorker()
    {
        QFETCH(QString, strCommand);
        auto pSim = openSimulation("var n = 0;\n"
                                   "function processMessage(t, s, p, m) {\n"
                                   "  so.sendMessage('got ' + p);\n"
                                   "  if (++n === 1) so.sleep(600000);\n"
                                   "}\n"
                                   "function start() { so.sendMessage('start'); }\n"
                                   "function stop() { so.sendMessage('stop'); }\n");
        QVERIFY(pSim->m_bIsOpen);
        QThread* pWorker = pSim->m_pThread;
        std::atomic<int> iWrongThread{0};
        // Where the script itself sends from: the thread its function runs in.
        connect(&scriptType(*pSim)->m_script, &Script::message, this, [&](const Message&) {
            if (QThread::currentThread() != pWorker)
                ++iWrongThread;
        }, Qt::DirectConnection);
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->startDevice();
        pSim->sendMessage(message(QStringLiteral("1")));
        QTRY_COMPARE(payloads(spy), QStringList{QStringLiteral("got 1")});
        if (strCommand == QLatin1String("start"))
            pSim->startSimulation();
        else
            pSim->stopSimulation();
        QTRY_COMPARE(payloads(spy), (QStringList{QStringLiteral("got 1"), strCommand}));
        QCOMPARE(iWrongThread.load(), 0);
        pSim->sendMessage(message(QStringLiteral("2")));
        QTRY_COMPARE(payloads(spy), (QStringList{QStringLiteral("got 1"), strCommand, QStringLiteral("got 2")}));
        QCOMPARE(iWrongThread.load(), 0);
    }

    void startDeviceWaitsForConnectUnlessDebugging_data()
    {
        QTest::addColumn<bool>("bStartDebugger");
        QTest::newRow("waits") << false;
        QTest::newRow("StartDebugger") << true;
    }

    void startDeviceWaitsForConnectUnlessDebugging()
    {
        QFETCH(bool, bStartDebugger);
        auto pSim = openSimulation("function connect() { so.sleep(300); so.sendMessage('connected'); }\n",
                                   {{QStringLiteral("StartDebugger"), bStartDebugger}});
        QVERIFY(pSim->m_bIsOpen);
        std::atomic<bool> bConnected{false};
        connect(
            scriptType(*pSim), &SimTypeScript::message, this,
            [&bConnected](const HandedOver<Message>&) { bConnected = true; }, Qt::DirectConnection);
        pSim->startDevice();
        QCOMPARE(bConnected.load(), !bStartDebugger);
        QTRY_VERIFY(bConnected.load());
    }

    void messagesOnlyWhileStarted()
    {
        auto pSim = openSimulation("function processMessage(t, s, p, m) { so.sendMessage('echo ' + p); }\n");
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->sendMessage(message(QStringLiteral("before")));
        pSim->startDevice();
        pSim->sendMessage(message(QStringLiteral("first")));
        pSim->stopDevice();
        pSim->sendMessage(message(QStringLiteral("after")));
        pSim->startDevice();
        pSim->sendMessage(message(QStringLiteral("again")));
        QTRY_COMPARE(spy.size(), 2);
        QTest::qWait(50);
        QCOMPARE(payloads(spy), (QStringList{QStringLiteral("echo first"), QStringLiteral("echo again")}));
    }

    void sendsTravelUpByKind()
    {
        auto pSim = openSimulation("function processMessage(t, s, p, m) {\n"
                                   "  so.sendResponse('ACK ' + p); so.sendMessage('MSG ' + p);\n"
                                   "  so.sendCommand('', 'CMD');\n"
                                   "}\n");
        QSignalSpy spyResponse(pSim.get(), &SimObject::signalVResponse);
        QSignalSpy spyMessage(pSim.get(), &SimObject::signalVMessage);
        QSignalSpy spyCommand(pSim.get(), &SimObject::signalVCommand);
        pSim->startDevice();
        pSim->sendMessage(message(QStringLiteral("7")));
        QTRY_COMPARE(spyResponse.size(), 1);
        QTRY_COMPARE(spyMessage.size(), 1);
        QTRY_COMPARE(spyCommand.size(), 1);
        const Message response = spyResponse.at(0).at(0).value<Message>();
        QCOMPARE(response.m_strPayload, QStringLiteral("ACK 7"));
        QCOMPARE(response.m_strSource, QStringLiteral("Thermostat"));
        QCOMPARE(payloads(spyMessage), QStringList{QStringLiteral("MSG 7")});
    }

    void destroyEndsARunningCall_data()
    {
        QTest::addColumn<QByteArray>("baBody");
        QTest::newRow("busy 800 ms") << QByteArray("var t = Date.now(); while (Date.now() - t < 800) {}");
        QTest::newRow("so.sleep(60000)") << QByteArray("so.sleep(60000);");
    }

    void destroyEndsARunningCall()
    {
        QFETCH(QByteArray, baBody);
        auto pSim = openSimulation("function processMessage(t, s, p, m) { so.sendMessage('busy'); " + baBody + " }\n");
        QVERIFY(pSim->m_bIsOpen);
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->startDevice();
        pSim->sendMessage(message(QStringLiteral("go")));
        QTRY_COMPARE(spy.size(), 1);
        QPointer<SimThread> pThread = pSim->m_pThread;
        QElapsedTimer timer;
        timer.start();
        pSim.reset();
        // Far below the minute the script asked to sleep; the thread was deleted, not abandoned.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(pThread.isNull());
    }

    void closeWhileATimerFires()
    {
        auto pSim = openSimulation("var n = 0;\n"
                                   "function tick(p) { n++; }\n"
                                   "function start() { var t = so.timerCreate('tick', ''); so.timerStartCyclic(t, 1); }\n");
        pSim->startDevice();
        pSim->startSimulation();
        QTest::qWait(50);
        pSim->close();
        QVERIFY(!pSim->m_bIsOpen);
        QTest::qWait(20);
        pSim.reset();
        QCOMPARE(g_iThreadWarnings.load(), 0);
    }

    // Simulation A sends a burst of numbered messages in one call to simulation B, wired as scene objects wire
    // them; B counts them. In the rows below B is slower than A (A is held while B catches up), B answers each
    // message at once (A takes the answers only after its burst), or both send a burst to the other at once. Both
    // keep up on average: every message arrives once, in order, nothing is dropped, and A's call is not ended by
    // its watchdog for the time it was held. What waits for B stays within its bound while A is held.
    void burstBetweenSimulationsArrivesWhole_data()
    {
        QTest::addColumn<int>("iMessages");
        QTest::addColumn<int>("iPad");      // characters added to each message
        QTest::addColumn<int>("iWorkMs");   // what B works on each
        QTest::addColumn<bool>("bAnswers"); // B answers each message
        QTest::addColumn<bool>("bBoth");    // B sends a burst to A as well
        QTest::newRow("to a slower receiver") << 3000 << 1000 << 1 << false << false;
        QTest::newRow("answered at once") << 10000 << 0 << 0 << true << false;
        QTest::newRow("both ways at once") << 10000 << 0 << 0 << false << true;
    }

    void burstBetweenSimulationsArrivesWhole()
    {
        QFETCH(int, iMessages);
        QFETCH(int, iPad);
        QFETCH(int, iWorkMs);
        QFETCH(bool, bAnswers);
        QFETCH(bool, bBoth);
        const QByteArray baCommon = "var got = 0, inOrder = true, N = " + QByteArray::number(iMessages)
                                    + ", pad = new Array(" + QByteArray::number(iPad + 1) + ").join('x');\n"
                                    "function burst() {\n"
                                    "  for (var i = 1; i <= N; ++i) so.sendMessage(i + pad);\n"
                                    "  so.log('sent ' + N);\n"
                                    "}\n"
                                    "function take(p) {\n"
                                    "  if (parseInt(p) !== ++got) inOrder = false;\n"
                                    "  if (got === N) so.log('got ' + got + ' ' + inOrder);\n"
                                    "}\n";
        auto pA = openSimulation(baCommon + "function processMessage(t, s, p, m) {\n"
                                            "  if (p === 'go') burst(); else take(p);\n"
                                            "}\n",
                                 {}, QStringLiteral("SimObject1"));
        auto pB = openSimulation(baCommon + "function processMessage(t, s, p, m) {\n"
                                            "  if (p === 'go') { burst(); return; }\n"
                                            "  var end = Date.now() + " + QByteArray::number(iWorkMs) + ";\n"
                                            "  while (Date.now() < end) {}\n"
                                            "  take(p);\n"
                                 + QByteArray(bAnswers ? "  so.sendMessage(got + 'a');\n" : "") + "}\n",
                                 {}, QStringLiteral("SimObject2"));
        QVERIFY(pA->m_bIsOpen && pB->m_bIsOpen);
        // Where B answers or sends too, the two form a cycle, so neither is held for long and 10,000 sends are
        // mostly the burst's own time: more than the watchdog's second under the sanitizers on busy cores. The
        // row to a slower receiver keeps the second: there A is held about three seconds, which is not its own.
        if (bAnswers || bBoth) {
            for (SimObject* pSim : {pA.get(), pB.get()})
                scriptType(*pSim)->m_script.m_watchdog.setInterval(20000);
        }
        connect(pA.get(), &SimObject::signalVMessage, pB.get(), &SimObject::sendMessage);
        connect(pB.get(), &SimObject::signalVMessage, pA.get(), &SimObject::sendMessage);
        QSignalSpy spyA(pA.get(), &SimObject::signalVCommand);
        QSignalSpy spyB(pB.get(), &SimObject::signalVCommand);
        // What waits for B, read on each hand-over in this thread.
        const ReceiveBudget& budgetB = pB->m_pThread->m_heldBudget;
        qint64 iMostWaiting = 0;
        connect(pA.get(), &SimObject::signalVMessage, pB.get(),
                [&]() { iMostWaiting = qMax(iMostWaiting, budgetB.inFlight()); });
        pA->startDevice();
        pB->startDevice();
        g_iDropped = 0;
        pA->sendMessage(message(QStringLiteral("go")));
        if (bBoth)
            pB->sendMessage(message(QStringLiteral("go")));

        const QString strAll = QStringLiteral("got %1 true").arg(iMessages);
        const QString strSent = QStringLiteral("sent %1").arg(iMessages);
        const auto report = [&]() { return (payloads(spyA) + payloads(spyB)).join(QLatin1Char('\n')); };
        QTRY_VERIFY2_WITH_TIMEOUT(payloads(spyB).contains(strAll), qPrintable(report()), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(payloads(spyA).contains(strSent), qPrintable(report()), 20000);
        if (bAnswers || bBoth)
            QTRY_VERIFY2_WITH_TIMEOUT(payloads(spyA).contains(strAll), qPrintable(report()), 20000);
        if (bBoth)
            QTRY_VERIFY2_WITH_TIMEOUT(payloads(spyB).contains(strSent), qPrintable(report()), 20000);
        for (const QString& strLine : payloads(spyA) + payloads(spyB))
            QVERIFY2(strLine.contains(QLatin1String("got")) || strLine.contains(QLatin1String("sent")),
                     qPrintable(strLine));
        QCOMPARE(g_iDropped.load(), 0);
        qInfo().noquote()
            << QStringLiteral("at most %1 waited for B (bound %2)").arg(iMostWaiting).arg(budgetB.limit());
        if (!bAnswers && !bBoth) {
            // A waits once B's bound is used up; what A had sent that this thread had not passed on yet comes
            // after. Without the wait all of A's burst would wait for B.
            const qint64 iBound = 16 * budgetB.limit();
            QVERIFY2(iMostWaiting <= iBound, qPrintable(QStringLiteral("%1 > %2").arg(iMostWaiting).arg(iBound)));
        }
    }

    // Two simulations send each other 10 KB messages in one call each, more than either takes while its own call
    // runs: neither can be held without both waiting for ever. What waits stays within a bound, and every message
    // is taken or counted in a drop line.
    void endlessMutualFloodStaysBoundedAndCounted()
    {
        constexpr int kMessages = 3000;
        const QByteArray baScript = "var got = 0, pad = new Array(10001).join('x');\n"
                                    "function processMessage(t, s, p, m) {\n"
                                    "  if (p === 'count') { so.log('got ' + got); return; }\n"
                                    "  if (p !== 'go') { got++; return; }\n"
                                    "  for (var i = 1; i <= " + QByteArray::number(kMessages) + "; ++i)"
                                    " so.sendMessage(i + pad);\n"
                                    "  so.log('sent');\n"
                                    "}\n";
        auto pA = openSimulation(baScript, {}, QStringLiteral("SimObject1"));
        auto pB = openSimulation(baScript, {}, QStringLiteral("SimObject2"));
        QVERIFY(pA->m_bIsOpen && pB->m_bIsOpen);
        // A call that is not held spends its own time on its sends: 3000 of 10 KB take more than the watchdog's
        // second under the sanitizers on busy cores, and the watchdog is not what this test is about.
        for (SimObject* pSim : {pA.get(), pB.get()})
            scriptType(*pSim)->m_script.m_watchdog.setInterval(20000);
        connect(pA.get(), &SimObject::signalVMessage, pB.get(), &SimObject::sendMessage);
        connect(pB.get(), &SimObject::signalVMessage, pA.get(), &SimObject::sendMessage);
        QSignalSpy spyA(pA.get(), &SimObject::signalVCommand);
        QSignalSpy spyB(pB.get(), &SimObject::signalVCommand);
        qint64 iMostWaiting = 0;
        for (SimObject* pSim : {pA.get(), pB.get()}) {
            connect(pSim, &SimObject::signalVMessage, this, [&]() {
                if (!pA || !pB)
                    return;
                iMostWaiting = std::max({iMostWaiting, pA->m_pThread->m_heldBudget.inFlight(),
                                     pB->m_pThread->m_heldBudget.inFlight()});
            });
        }
        pA->startDevice();
        pB->startDevice();
        g_iDropped = 0;
        pA->sendMessage(message(QStringLiteral("go")));
        pB->sendMessage(message(QStringLiteral("go")));
        const auto report = [&]() { return (payloads(spyA) + payloads(spyB)).join(QLatin1Char('\n')); };
        QTRY_VERIFY2_WITH_TIMEOUT(payloads(spyA).contains(QStringLiteral("sent"))
                                      && payloads(spyB).contains(QStringLiteral("sent")),
                                  qPrintable(report()), 60000);
        pA->sendMessage(message(QStringLiteral("count")));
        pB->sendMessage(message(QStringLiteral("count")));
        QTRY_VERIFY2_WITH_TIMEOUT(spyA.size() == 2 && spyB.size() == 2, qPrintable(report()), 20000);
        const int iTaken = payloads(spyA).at(1).mid(4).toInt() + payloads(spyB).at(1).mid(4).toInt();
        // The drop lines' last counts come with the simulations' end.
        pA.reset();
        pB.reset();
        qInfo().noquote() << QStringLiteral("%1 taken, %2 dropped, at most %3 waiting")
                                 .arg(iTaken).arg(g_iDropped.load()).arg(iMostWaiting);
        QCOMPARE(iTaken + g_iDropped.load(), 2 * kMessages);
        QVERIFY(g_iDropped.load() > 0);
        // Well below what one flood would have queued without a bound.
        const qint64 iUnbounded = kMessages * ReceiveBudget::costOf(message(QString(10000, QLatin1Char('x'))));
        QVERIFY2(iMostWaiting <= iUnbounded / 4, qPrintable(QString::number(iMostWaiting)));
    }
};

QTEST_MAIN(TestSimObject)
#include "tst_simobject.moc"
