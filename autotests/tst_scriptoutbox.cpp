// The outbox of a window's script: what the script sent leaves from the event loop, in order, held back while a
// simulation it reached has no room, without the GUI thread waiting for it; what still waits when it goes is
// counted. The call that sends waits while more than a budget waits there, wherever the call runs, and a stop ends
// that wait. With a real simulation in its worker thread.

#include "scripttestsupport.h"

#include "app/message.h"
#include "app/settings.h"
#include "devices/comobject.h"
#include "devices/comthread.h"
#include "devices/receivebudget.h"
#include "scripting/scriptoutbox.h"
#include "scripting/simobject.h"
#include "scripting/simthread.h"
#include "scripting/simtypescript.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The sum of the counts of the "<n> messages dropped" lines.
QtMessageHandler g_pfnPreviousHandler = nullptr;
std::atomic<int> g_iDropped{0};

void droppedCountingHandler(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    static const QRegularExpression reDropped(QStringLiteral("(\\d+) messages dropped"));
    const QRegularExpressionMatch match = reDropped.match(strText);
    if (match.hasMatch())
        g_iDropped += match.captured(1).toInt();
    if (g_pfnPreviousHandler && eType != QtDebugMsg)
        g_pfnPreviousHandler(eType, context, strText);
}

// Message number i, of about 200 characters.
Message numbered(int i)
{
    return Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                   QString::number(i) + QLatin1Char(' ') + QString(195, QLatin1Char('x')), QString());
}

// The number a message of numbered() carries.
int numberOf(const Message& mMsg)
{
    return mMsg.m_strPayload.section(QLatin1Char(' '), 0, 0).toInt();
}

} // namespace

class TestScriptOutbox : public QObject
{
    Q_OBJECT

private:
    // An open, started simulation that works iWorkMs on each message and answers "count" with how many it took
    // and whether they came in order. baStall: code it runs on each message after counting it (n).
    std::unique_ptr<SimObject> openSimulation(int iWorkMs, const QString& strName = QStringLiteral("sim"),
                                              const QByteArray& baStall = QByteArray())
    {
        const QString strProject = m_pDir->filePath(strName + QStringLiteral(".vop"));
        QFile script(m_pDir->filePath(strName + QStringLiteral(".js")));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        script.write("var n = 0, inOrder = true;\n"
                     "function processMessage(t, s, p, m) {\n"
                     "  if (p === 'count') { so.sendMessage(n + ' ' + inOrder); return; }\n"
                     "  if (parseInt(p, 10) !== ++n) inOrder = false;\n"
                     "  " + baStall + "\n"
                     "  var end = Date.now() + " + QByteArray::number(iWorkMs) + "; while (Date.now() < end) {}\n"
                     "}\n");
        script.close();
        {
            Settings settings(strProject);
            settings.beginGroup(QStringLiteral("SimObject1"));
            settings.setValue(QStringLiteral("SimObjectType"), QStringLiteral("Script"));
            settings.setValue(QStringLiteral("FileName"), strName + QStringLiteral(".js"));
            settings.setValue(QStringLiteral("Title"), QStringLiteral("Slow"));
            settings.endGroup();
        }
        auto pSim = std::make_unique<SimObject>(nullptr, strProject, QStringLiteral("SimObject1"));
        if (!pSim->open(QStringLiteral("SimObject1")))
            return nullptr;
        pSim->startDevice();
        return pSim;
    }

    static QString answer(const QSignalSpy& spy)
    {
        return spy.isEmpty() ? QString() : spy.last().at(0).value<Message>().m_strPayload;
    }

    // An open process device that prints one line, "kick", once started.
    std::unique_ptr<ComObject> openKickingDevice()
    {
        const QString strProject = m_pDir->filePath(QStringLiteral("device.vop"));
        {
            Settings settings(strProject);
            settings.beginGroup(QStringLiteral("ComDevice1"));
            settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Process"));
            settings.setValue(QStringLiteral("DeviceName"), QStandardPaths::findExecutable(QStringLiteral("echo")));
            settings.setValue(QStringLiteral("Parameters"), QStringLiteral("kick"));
            settings.setValue(QStringLiteral("OpenMode"), QStringLiteral("ReadOnly"));
            settings.setValue(QStringLiteral("LineMode"), true);
            settings.setValue(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
            settings.setValue(QStringLiteral("Title"), QStringLiteral("Kick"));
            settings.endGroup();
        }
        auto pDevice = std::make_unique<ComObject>(strProject, QStringLiteral("ComDevice1"));
        if (!pDevice->open(QStringLiteral("ComDevice1")))
            return nullptr;
        return pDevice;
    }

    // A script whose start() sends iMessages numbered messages of about 200 characters, and then sets "done".
    static QByteArray burstScript(int iMessages)
    {
        return "var done = false;\n"
               "function start() {\n"
               "  for (var i = 1; i <= " + QByteArray::number(iMessages) + "; ++i)"
               " so.sendMessage(i + ' ' + new Array(196).join('x'));\n"
               "  done = true;\n"
               "}\n";
    }

    // The same script, sending through outbox.
    static Script* openBurst(ScriptRig& rig, ScriptOutbox& outbox, int iMessages)
    {
        Script* pScript = rig.open(burstScript(iMessages));
        QObject::connect(pScript, &Script::message, &outbox,
                         [&outbox](const Message& mMsg) { outbox.append(ScriptOutbox::Kind::Message, mMsg); });
        pScript->setOutbox(&outbox);
        return pScript;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        g_pfnPreviousHandler = qInstallMessageHandler(droppedCountingHandler);
    }

    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        g_iDropped = 0;
    }

    void cleanup() { m_pDir.reset(); }

    // 400 messages for a simulation that works 10 ms on each, more than its bound: the outbox hands on one past
    // the bound at most and keeps the rest, in order, until the simulation has room again. It does not wait for
    // that room itself: the event loop turns while it holds messages back for a simulation that has none.
    void slowSimulationHoldsTheRestBack()
    {
        constexpr int kMessages = 400;
        auto pSim = openSimulation(10);
        QVERIFY(pSim && pSim->m_pThread);
        const ReceiveBudget& budget = pSim->m_pThread->m_budget;
        qint64 iMostInFlight = 0;
        ScriptOutbox outbox([&](ScriptOutbox::Kind, const Message& mMsg) {
            pSim->sendMessage(mMsg);
            iMostInFlight = qMax(iMostInFlight, budget.inFlight());
        });
        for (int i = 1; i <= kMessages; ++i)
            outbox.append(ScriptOutbox::Kind::Message, numbered(i));
        bool bTurnedWhileHeld = false;
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&]() {
            bTurnedWhileHeld = bTurnedWhileHeld
                               || (outbox.waiting() > 0 && !outbox.waitsFor().isEmpty()
                                   && budget.inFlight() * 2 > budget.limit());
        });
        turns.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 60000);
        QVERIFY(bTurnedWhileHeld);
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->sendMessage(Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("count"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(answer(spy), QStringLiteral("%1 true").arg(kMessages), 60000);
        const qint64 iBound = budget.limit() + ReceiveBudget::costOf(numbered(kMessages));
        QVERIFY2(iMostInFlight <= iBound, qPrintable(QStringLiteral("%1 > %2").arg(iMostInFlight).arg(iBound)));
        QCOMPARE(g_iDropped.load(), 0);
    }

    // A receiver that takes everything at once but works on each: the outbox hands on in turns of the event loop,
    // in order, so that a timer due at once runs before the last has left.
    void handsOnInTurns()
    {
        constexpr int kMessages = 2000;
        QList<int> lReceived;
        ScriptOutbox outbox([&](ScriptOutbox::Kind, const Message& mMsg) {
            QElapsedTimer clock;
            clock.start();
            while (clock.nsecsElapsed() < 20000) {
            }
            lReceived.append(numberOf(mMsg));
        });
        for (int i = 1; i <= kMessages; ++i)
            outbox.append(ScriptOutbox::Kind::Message, numbered(i));
        qsizetype iReceivedOnTimer = -1;
        QTimer::singleShot(0, this, [&]() { iReceivedOnTimer = lReceived.size(); });
        QTRY_COMPARE_WITH_TIMEOUT(lReceived.size(), kMessages, 60000);
        QVERIFY2(iReceivedOnTimer >= 0 && iReceivedOnTimer < kMessages, qPrintable(QString::number(iReceivedOnTimer)));
        for (int i = 0; i < kMessages; ++i)
            QCOMPARE(lReceived.at(i), i + 1);
    }

    // The outbox goes while messages wait for a simulation without room (the window closes): they are dropped and
    // counted in a line, and the simulation has taken the others.
    void closingCountsWhatWaits()
    {
        constexpr int kMessages = 600;
        auto pSim = openSimulation(20);
        QVERIFY(pSim);
        auto pOutbox = std::make_unique<ScriptOutbox>(
            [&](ScriptOutbox::Kind, const Message& mMsg) { pSim->sendMessage(mMsg); });
        for (int i = 1; i <= kMessages; ++i)
            pOutbox->append(ScriptOutbox::Kind::Message, numbered(i));
        QTRY_VERIFY(pOutbox->waiting() < kMessages);
        const qsizetype iWaiting = pOutbox->waiting();
        QVERIFY(iWaiting > 0);
        pOutbox.reset();
        QCOMPARE(g_iDropped.load(), int(iWaiting));
    }

    // A script whose sends leave through the outbox sends 600 messages for a simulation that works 10 ms on each.
    // A call that sends while more than a budget waits in the outbox waits in that send, as in a sleep, until half
    // of it has left (the waiting is not its time: the watchdog does not end it), and so returns with less than a
    // budget waiting; the stop sequence's stop() writes all it sends without waiting. Either way all of it leaves,
    // in order.
    void callWaitsForTheOutboxUnlessItIsTheStopSequence_data()
    {
        QTest::addColumn<bool>("bStop");
        QTest::newRow("start()") << false;
        QTest::newRow("stop()") << true;
    }

    void callWaitsForTheOutboxUnlessItIsTheStopSequence()
    {
        QFETCH(bool, bStop);
        constexpr int kMessages = 600;
        auto pSim = openSimulation(10);
        QVERIFY(pSim);
        ScriptRig rig;
        const QByteArray baBurst = "  for (var i = 1; i <= " + QByteArray::number(kMessages) + "; ++i)"
                                   " so.sendMessage(i + ' ' + new Array(196).join('x'));\n"
                                   "  done = true;\n";
        Script* pScript = rig.open("var done = false;\n"
                                   "function start() {\n" + (bStop ? QByteArray() : baBurst) + "}\n"
                                   "function stop() {\n" + (bStop ? baBurst : QByteArray()) + "}\n");
        QVERIFY(rig.m_bOpened);
        ScriptOutbox outbox([&](ScriptOutbox::Kind, const Message& mMsg) { pSim->sendMessage(mMsg); });
        QObject::connect(pScript, &Script::message, &outbox,
                         [&outbox](const Message& mMsg) { outbox.append(ScriptOutbox::Kind::Message, mMsg); });
        pScript->setOutbox(&outbox);
        if (bStop)
            pScript->stopSimulation();
        else
            pScript->startSimulation();
        QCOMPARE(rig.global(QStringLiteral("done")), QStringLiteral("true"));
        QCOMPARE(rig.traces(), QStringList());
        if (bStop)
            QVERIFY2(outbox.full(), qPrintable(QString::number(outbox.waiting())));
        else
            QVERIFY2(!outbox.full(), qPrintable(QString::number(outbox.waiting())));
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 60000);
        pSim->sendMessage(Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("count"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(answer(spy), QStringLiteral("%1 true").arg(kMessages), 60000);
        pScript->setOutbox(nullptr);
    }

    // A panel's call has no outbox: it sends straight to a slower simulation and, past its bound, waits in its
    // send, turning the event loop. Here every turn holds until the simulation has made room, so that each wait
    // finds the room come while the events ran: the call goes on from there, and everything arrives in order.
    void callWithoutAnOutboxGoesOnWhenRoomComesDuringItsEvents()
    {
        constexpr int kMessages = 1000;
        auto pSim = openSimulation(1);
        QVERIFY(pSim && pSim->m_pThread);
        const QList<QPointer<SimThread>> lSim{pSim->m_pThread};
        ScriptRig rig;
        Script* pScript = rig.open(burstScript(kMessages));
        QVERIFY(rig.m_bOpened);
        QObject::connect(pScript, &Script::message, pSim.get(), [&](const Message& mMsg) { pSim->sendMessage(mMsg); });
        int iRoomDuringEvents = 0;
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&]() {
            if (SimThread::haveRoom(lSim))
                return;
            QElapsedTimer clock;
            clock.start();
            while (!SimThread::haveRoom(lSim) && !clock.hasExpired(30000))
                QThread::msleep(1);
            ++iRoomDuringEvents;
        });
        turns.start(0);
        pScript->startSimulation();
        turns.stop();
        QCOMPARE(rig.global(QStringLiteral("done")), QStringLiteral("true"));
        QVERIFY(iRoomDuringEvents > 0);
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        pSim->sendMessage(Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("count"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(answer(spy), QStringLiteral("%1 true").arg(kMessages), 60000);
    }

    // A call sends 1,200 messages through the outbox to a simulation that works 5 ms on each, started from the
    // event loop or inside the delivery of another simulation's message or of a device's line, where the call
    // waits pumping events with that delivery below it. Wherever it runs, what waits (in the outbox and in the
    // simulation, held or not) stays within a budget in each, and everything arrives in order.
    void burstStaysWithinTheBudgetsWhereverTheCallRuns_data()
    {
        QTest::addColumn<QString>("strStartedBy");
        QTest::newRow("the event loop") << QStringLiteral("timer");
        QTest::newRow("a simulation's message") << QStringLiteral("simulation");
        QTest::newRow("a device's line") << QStringLiteral("device");
    }

    void burstStaysWithinTheBudgetsWhereverTheCallRuns()
    {
        QFETCH(QString, strStartedBy);
        constexpr int kMessages = 1200;
        auto pSim = openSimulation(5);
        QVERIFY(pSim && pSim->m_pThread);
        const ReceiveBudget& budget = pSim->m_pThread->m_budget;
        const ReceiveBudget& heldBudget = pSim->m_pThread->m_heldBudget;
        const qint64 iCost = ReceiveBudget::costOf(numbered(kMessages));
        // What waits in the outbox, at each message's own cost: the lower numbers are shorter.
        qint64 iInOutbox = 0;
        qint64 iMostWaiting = 0;
        const auto noteWaiting = [&]() {
            iMostWaiting = qMax(iMostWaiting, iInOutbox + budget.inFlight() + heldBudget.inFlight());
        };
        ScriptOutbox outbox([&](ScriptOutbox::Kind, const Message& mMsg) {
            iInOutbox -= ReceiveBudget::costOf(mMsg);
            pSim->sendMessage(mMsg);
            noteWaiting();
        });
        ScriptRig rig;
        Script* pScript = openBurst(rig, outbox, kMessages);
        QVERIFY(rig.m_bOpened);
        QObject::connect(pScript, &Script::message, &outbox, [&](const Message& mMsg) {
            iInOutbox += ReceiveBudget::costOf(mMsg);
            noteWaiting();
        });

        bool bStarted = false;
        bool bInDelivery = false;
        const auto start = [&]() {
            if (std::exchange(bStarted, true))
                return;
            bInDelivery = SimThread::delivering() || ComThread::delivering();
            pScript->startSimulation();
        };
        std::unique_ptr<SimObject> pKick;
        std::unique_ptr<ComObject> pDevice;
        if (strStartedBy == QLatin1String("simulation")) {
            pKick = openSimulation(0, QStringLiteral("kick"));
            QVERIFY(pKick);
            connect(pKick.get(), &SimObject::signalVMessage, this, start);
            pKick->sendMessage(Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                                       QStringLiteral("count"), QString()));
        } else if (strStartedBy == QLatin1String("device")) {
            pDevice = openKickingDevice();
            QVERIFY(pDevice);
            connect(pDevice.get(), &ComObject::signalVMessage, this, start);
            pDevice->startDevice();
        } else {
            QTimer::singleShot(0, this, start);
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.global(QStringLiteral("done")) == QLatin1String("true"), 60000);
        QCOMPARE(bInDelivery, strStartedBy != QLatin1String("timer"));
        QSignalSpy spy(pSim.get(), &SimObject::signalVMessage);
        QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 60000);
        pSim->sendMessage(Message(QStringLiteral("Bench"), QString(), QDateTime::currentDateTime(),
                                  QStringLiteral("count"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(answer(spy), QStringLiteral("%1 true").arg(kMessages), 60000);
        const qint64 iBound = 2 * (ReceiveBudget::s_iDefaultLimit + iCost);
        qInfo().noquote() << QStringLiteral("at most %1 of %2 bytes waited").arg(iMostWaiting).arg(iBound);
        QVERIFY2(iMostWaiting <= iBound, qPrintable(QStringLiteral("%1 > %2 bytes").arg(iMostWaiting).arg(iBound)));
        QCOMPARE(g_iDropped.load(), 0);
        pScript->setOutbox(nullptr);
        if (pDevice)
            pDevice->close();
    }

    // A stop (a Stop, Disconnect or close of the host's project) comes while the call waits in its send for room
    // in the outbox, for a simulation that has stopped taking: the call ends there at once, not once the
    // simulation has taken the backlog, and nothing after that wait runs. Bounded: should the wait go on, the
    // simulation takes again after 30 s, and the call ends then.
    void stopEndsTheCallsWaitForTheOutbox()
    {
        constexpr int kMessages = 2000;
        const QString strRelease = m_pDir->filePath(QStringLiteral("release"));
        auto pSim = openSimulation(1, QStringLiteral("sim"),
                                   "if (n === 10) while (!so.fileExists('" + QFile::encodeName(strRelease) + "')) {}");
        QVERIFY(pSim && pSim->m_pThread);
        // Its stall is no runaway: the worker's watchdog lets it go on.
        auto* pSimScript = qobject_cast<SimTypeScript*>(pSim->m_pThread->m_pSimType);
        QVERIFY(pSimScript);
        pSimScript->m_script.m_watchdog.setInterval(600000);
        ScriptOutbox outbox([&](ScriptOutbox::Kind, const Message& mMsg) { pSim->sendMessage(mMsg); });
        ScriptRig rig;
        Script* pScript = openBurst(rig, outbox, kMessages);
        QVERIFY(rig.m_bOpened);
        int iSent = 0;
        QObject::connect(pScript, &Script::message, &outbox, [&iSent]() { ++iSent; });

        const auto release = [&strRelease]() { QFile(strRelease).open(QIODevice::WriteOnly); };
        bool bStopGiven = false;
        bool bReleasedByBound = false;
        QTimer stop;
        connect(&stop, &QTimer::timeout, this, [&]() {
            // The call waits for the outbox, which waits for the simulation.
            if (bStopGiven || outbox.hasRoom() || outbox.waitsFor().isEmpty())
                return;
            bStopGiven = true;
            pScript->cancelAtWaits();
        });
        stop.start(10);
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [&]() {
            bReleasedByBound = !QFile::exists(strRelease);
            release();
        });
        bound.start(30000);
        pScript->startSimulation();
        const bool bReturnedWhileStalled = !QFile::exists(strRelease);
        release();
        QVERIFY(bStopGiven);
        QVERIFY2(bReturnedWhileStalled && !bReleasedByBound, "the call waited for the simulation after the stop");
        QCOMPARE(rig.global(QStringLiteral("done")), QStringLiteral("false"));
        QVERIFY2(iSent < kMessages, qPrintable(QString::number(iSent)));
        QCOMPARE(rig.traces(), QStringList());
        pScript->setOutbox(nullptr);
    }

    // A receiver closes the window, and the outbox with it, while the outbox hands on: the hand-on ends there and
    // the rest is counted.
    void receiverThatClosesTheWindowEndsTheHandOn()
    {
        int iReceived = 0;
        ScriptOutbox* pOutbox = nullptr;
        pOutbox = new ScriptOutbox([&](ScriptOutbox::Kind, const Message&) {
            if (++iReceived == 3)
                delete pOutbox;
        });
        const QPointer<ScriptOutbox> pWatch(pOutbox);
        for (int i = 1; i <= 10; ++i)
            pOutbox->append(ScriptOutbox::Kind::Message, numbered(i));
        QTRY_VERIFY(!pWatch);
        QTest::qWait(20);
        QCOMPARE(iReceived, 3);
        QCOMPARE(g_iDropped.load(), 7);
    }
};

QTEST_GUILESS_MAIN(TestScriptOutbox)
#include "tst_scriptoutbox.moc"
