#include "devicetestsupport.h"
#include "inthreadof.h"
#include "devices/comdevice.h"
#include "devices/comthread.h"
#include "app/programquit.h"
#include "app/runningscriptcalls.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// While it lives every turn's budget is spent at once, so that one portion goes on per turn of the event loop, and
// iTurn counts the turns.
struct OnePortionATurn
{
    OnePortionATurn()
    {
        ComThread::s_iTurnBudgetMs = 0;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [this]() { ++iTurn; });
        turns.start();
    }
    ~OnePortionATurn() { ComThread::s_iTurnBudgetMs = iBudget; }
    OnePortionATurn(const OnePortionATurn&) = delete;
    OnePortionATurn& operator=(const OnePortionATurn&) = delete;

    const int iBudget = ComThread::s_iTurnBudgetMs;
    int iTurn = 0;
    QTimer turns;
};

// Keeps the processor busy for iMs of the clock, as a slow receiver does.
void busyFor(int iMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < iMs) {
    }
}

Message bytesMessage(const QByteArray& baBytes)
{
    return Message(QString(), QString(), QDateTime(), baBytes, QString());
}

// iCount messages "<c>0", "<c>1", ... wait in pThread, held by pHolder, counted against its receive budget as the
// driver counts them.
void holdMessages(ComThread& thread, const void* pHolder, char c, int iCount)
{
    thread.holdDelivery(pHolder);
    for (int i = 0; i < iCount; ++i) {
        const Message msg = bytesMessage(c + QByteArray::number(i));
        thread.m_receiveBudget.add(ReceiveBudget::costOf(msg));
        thread.receiveMessage(msg);
    }
}

} // namespace

class TestComThread : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;
    QString m_strCat;

    // The hand-over's bound is iMs until the returned guard goes.
    static auto handOverBoundFor(int iMs)
    {
        const int iBound = std::exchange(ComThread::s_iHandOverBoundMs, iMs);
        return qScopeGuard([iBound]() { ComThread::s_iHandOverBoundMs = iBound; });
    }

    // The serial device "ComDevice5" on the pseudo-terminal whose far end is strSlave.
    void writeSerialDevice(const QString& strSlave)
    {
        writeGroup(m_strProject, QStringLiteral("ComDevice5"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("RS232")},
                    {QStringLiteral("DeviceName"), strSlave},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("BaudRate"), QStringLiteral("115200")},
                    {QStringLiteral("DataBits"), QStringLiteral("8")},
                    {QStringLiteral("Parity"), QStringLiteral("None")},
                    {QStringLiteral("StopBits"), QStringLiteral("1")},
                    {QStringLiteral("Handshake"), QStringLiteral("None")}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
        m_strCat = QStringLiteral("/bin/cat");
        QVERIFY(QFile::exists(m_strCat));
        writeGroup(m_strProject, QStringLiteral("ComDevice3"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), m_strCat},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
        writeGroup(m_strProject, QStringLiteral("ComDevice7"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), m_strCat}});
        writeGroup(m_strProject, QStringLiteral("ComDevice9"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                    {QStringLiteral("DeviceName"), m_dir.filePath(QStringLiteral("missing-program"))}});
    }

    void deviceTypeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("driverType");
        QTest::newRow("RS232") << QStringLiteral("RS232") << 1 << 1;
        QTest::newRow("Can") << QStringLiteral("Can") << 2 << 2;
        QTest::newRow("Process") << QStringLiteral("Process") << 5 << 5;
        QTest::newRow("Socket") << QStringLiteral("Socket") << 7 << 7;
        QTest::newRow("USB") << QStringLiteral("USB") << 9 << 9;
        QTest::newRow("OptolyzerV2") << QStringLiteral("OptolyzerV2") << 11 << 1;
        QTest::newRow("OptolyzerG2") << QStringLiteral("OptolyzerG2") << 12 << 7;
        QTest::newRow("telmCanV1") << QStringLiteral("telmCanV1") << 13 << 9;
        QTest::newRow("telmCanV2") << QStringLiteral("telmCanV2") << 14 << 1;
        QTest::newRow("Varkett") << QStringLiteral("Varkett") << 15 << 9;
        QTest::newRow("case matters") << QStringLiteral("process") << 0 << 0;
        QTest::newRow("unknown") << QStringLiteral("unknown") << 0 << 0;
        QTest::newRow("empty") << QString() << 0 << 0;
    }

    void deviceTypeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(int, driverType);
        QCOMPARE(int(deviceTypeFromText(text)), type);
        QCOMPARE(int(driverDeviceType(device_t(type))), driverType);
    }

    void reservedTypesRunOtherDrivers()
    {
        QCOMPARE(driverDeviceType(DT_RESERVED), DT_RS232);
        QCOMPARE(driverDeviceType(device_t(16)), DT_INVALID);
    }

    void typeWithoutDriver_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("invalid") << 0;
        QTest::newRow("beyond the table") << 16;
    }

    void typeWithoutDriver()
    {
        QFETCH(int, type);
        QTest::ignoreMessage(QtDebugMsg, "ComThread::run: m_pComDevice is 0");
        ComThread thread(m_strProject, QStringLiteral("ComDevice1"), device_t(type), QString());
        QVERIFY(!thread.m_bIsRunning);
        QVERIFY(!thread.m_pComDevice);
        QTest::ignoreMessage(QtDebugMsg, "ComThread::open(ComDevice1): m_bIsRunning=0, m_pComDevice=0x0");
        QVERIFY(!thread.open(QStringLiteral("ComDevice1")));
        QVERIFY(thread.getErrorString().isEmpty());
        QTest::ignoreMessage(QtDebugMsg, "ComThread::close");
        QTest::ignoreMessage(QtDebugMsg, "ComThread::close: finished");
        thread.close();
        // Commands and messages without a driver are dropped.
        thread.slotSendMessage(Message());
        thread.slotSendCommand(Message());
    }

    void openTakesTheKeyOfTheGroup()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        QVERIFY(thread.m_bIsRunning);
        QVERIFY(thread.open(QStringLiteral("ComDevice7")));
        QCOMPARE(thread.m_strKey, QStringLiteral("ComDevice7"));
        QVERIFY(thread.m_pComDevice->m_bIsOpen);
        thread.close();
        QVERIFY(!thread.m_pComDevice->m_bIsOpen);
    }

    void failedOpenLeavesTheThreadUsable()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice9"), DT_PROCESS, QString());
        QTest::ignoreMessage(QtDebugMsg, "ComThread::open: failure on open ComDevice9");
        QVERIFY(!thread.open(QStringLiteral("ComDevice9")));
        QCOMPARE(thread.m_strKey, QStringLiteral("ComDevice9"));
        thread.close();
        QVERIFY(thread.open(QStringLiteral("ComDevice3")));
        thread.close();
    }

    void driverLivesAndDiesInTheWorker()
    {
        QThread* pDeletingThread = nullptr;
        QThread* pWorker = nullptr;
        {
            ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
            pWorker = &thread;
            QCOMPARE(thread.m_pComDevice->thread(), pWorker);
            connect(thread.m_pComDevice, &QObject::destroyed, thread.m_pComDevice,
                    [&pDeletingThread] { pDeletingThread = QThread::currentThread(); }, Qt::DirectConnection);
            QVERIFY(thread.open(QStringLiteral("ComDevice3")));
            thread.startDevice();
            // Keep the worker busy while the thread object goes away without a close.
            for (int i = 0; i < 200; ++i)
                thread.slotSendMessage(Message(QString(), QString(), QDateTime(), QByteArray(4096, 'x'), QString()));
        }
        QCOMPARE(pDeletingThread, pWorker);
    }

    void receivedMessagesArriveInTheCallersThread()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        MessageSink sink;
        connect(&thread, &ComThread::signalMessageReceived, &sink, &MessageSink::receive);
        QVERIFY(thread.open(QStringLiteral("ComDevice3")));
        thread.startDevice();
        thread.slotSendMessage(Message(QString(), QString(), QDateTime(), QStringLiteral("ping\n"), QString()));
        QTRY_COMPARE(sink.bytes(), QByteArray("ping\n"));
        thread.stopRead();
        thread.stopDevice();
        thread.close();
    }

    // A flood queued for the receivers is handed on over several turns of the event loop when one turn's budget
    // is spent, in the order it came; other events run between.
    void floodIsHandedOnAcrossTurns()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        OnePortionATurn turns;
        const int& iTurn = turns.iTurn;
        QStringList lReceived;
        QList<int> lTurns;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            lReceived.append(msg.m_strPayload);
            lTurns.append(iTurn);
        });
        QStringList lSent;
        for (int i = 0; i < 20; ++i) {
            lSent.append(QString::number(i));
            thread.receiveMessage(Message(QString(), QString(), QDateTime(), lSent.last(), QString()));
        }
        QTRY_COMPARE(lReceived, lSent);
        for (qsizetype i = 1; i < lTurns.size(); ++i)
            QVERIFY2(lTurns.at(i) > lTurns.at(i - 1), qPrintable(QString::number(i)));
    }

    // A stop hands on what waits before it returns, whatever holds it, but in turns of the event loop: other
    // events run between the portions, and a command that one of them starts waits until the stop has returned.
    void restIsHandedOnInTurnsAtAStop()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        OnePortionATurn turns;
        const int& iTurn = turns.iTurn;
        const int iHolder = 0;
        thread.holdDelivery(&iHolder);
        QStringList lSent;
        for (int i = 0; i < 20; ++i) {
            lSent.append(QString::number(i));
            thread.receiveMessage(Message(QString(), QString(), QDateTime(), lSent.last(), QString()));
        }
        QTest::qWait(20);
        QStringList lReceived;
        QList<int> lTurns;
        bool bDeferred = false;
        bool bCommandRan = false;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            lReceived.append(msg.m_strPayload);
            lTurns.append(iTurn);
            if (lReceived.size() == 1) {
                QTimer::singleShot(0, [&]() {
                    bDeferred = RunningScriptCalls::deferUntilReturned([&bCommandRan]() { bCommandRan = true; });
                });
            }
        });
        QVERIFY(lReceived.isEmpty());
        thread.stopDevice();
        QCOMPARE(lReceived, lSent);
        for (qsizetype i = 1; i < lTurns.size(); ++i)
            QVERIFY2(lTurns.at(i) > lTurns.at(i - 1), qPrintable(QString::number(i)));
        QVERIFY(bDeferred);
        QVERIFY(!bCommandRan);
        QTRY_VERIFY(bCommandRan);
        thread.resumeDelivery(&iHolder);
    }

    // The stop's turns go first: work that the turn budget slices and that starts during them (here another
    // device's messages, let go while the stop hands on) does one portion between two of them, not a turn's budget
    // of portions; the stop would take that much longer. At a quit that work waits until the stop is done, for the
    // windows close after it.
    void stopsTurnsGoFirst_data()
    {
        QTest::addColumn<bool>("bQuit");
        QTest::newRow("stop") << false;
        QTest::newRow("quit") << true;
    }

    void stopsTurnsGoFirst()
    {
        QFETCH(bool, bQuit);
        ComThread stopping(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        ComThread other(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        const int iHolder = 0;
        holdMessages(stopping, &iHolder, 's', 6);
        holdMessages(other, &iHolder, 'o', 200);
        int iStopPortions = 0;
        int iOtherDuringTheStop = 0;
        bool bStopping = false;
        // A turn of the stop takes one portion of a slow receiver.
        connect(&stopping, &ComThread::signalMessageReceived, [&]() {
            if (++iStopPortions == 1)
                other.resumeDelivery(&iHolder);
            busyFor(ComThread::s_iTurnBudgetMs + 2);
        });
        int iOther = 0;
        connect(&other, &ComThread::signalMessageReceived, [&]() {
            ++iOther;
            if (bStopping)
                ++iOtherDuringTheStop;
            busyFor(1);
        });
        if (bQuit)
            ProgramQuit::begin();
        const auto endQuit = qScopeGuard([]() { ProgramQuit::cancel(); });
        bStopping = true;
        stopping.stopDevice();
        bStopping = false;
        QCOMPARE(iStopPortions, 6);
        if (bQuit)
            QCOMPARE(iOtherDuringTheStop, 0);
        else
            QVERIFY2(iOtherDuringTheStop <= iStopPortions, qPrintable(QString::number(iOtherDuringTheStop)));
        QTRY_COMPARE(iOther, 200);
        stopping.resumeDelivery(&iHolder);
    }

    // Devices stopped together hand their rests on a portion each in turn, under one bound: what is left when it is
    // spent is dropped, counted in a line per device, and its receive budget given back; the receivers learn that
    // the stream was cut. A single device's stop has no bound but at a quit, where one bound holds for all stops.
    void restsOfDevicesStoppedTogetherShareOneBound_data()
    {
        QTest::addColumn<int>("iDevices");
        QTest::addColumn<bool>("bQuit");
        QTest::addColumn<bool>("bCut");
        QTest::newRow("one device") << 1 << false << false;
        QTest::newRow("one device at a quit") << 1 << true << true;
        QTest::newRow("two devices") << 2 << false << true;
        QTest::newRow("three devices at a quit") << 3 << true << true;
    }

    void restsOfDevicesStoppedTogetherShareOneBound()
    {
        QFETCH(int, iDevices);
        QFETCH(bool, bQuit);
        QFETCH(bool, bCut);
        constexpr int kMessages = 20;
        constexpr int kReceiverMs = 20;
        const auto restoreBound = handOverBoundFor(5 * kReceiverMs);
        const int iHolder = 0;
        std::vector<std::unique_ptr<ComThread>> lThreads;
        QList<QByteArray> lReceived;
        QList<int> lCuts(iDevices, 0);
        for (int i = 0; i < iDevices; ++i) {
            lThreads.push_back(std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat));
            ComThread* pThread = lThreads.back().get();
            pThread->m_strKey = QStringLiteral("Device%1").arg(i);
            holdMessages(*pThread, &iHolder, char('a' + i), kMessages);
            connect(pThread, &ComThread::signalMessageReceived, [&lReceived](const Message& msg) {
                lReceived.append(msg.m_baPayload);
                busyFor(kReceiverMs);
            });
            connect(pThread, &ComThread::signalPeerChanged, [&lCuts, i]() { ++lCuts[i]; });
        }
        if (bQuit)
            ProgramQuit::begin();
        const auto endQuit = qScopeGuard([]() { ProgramQuit::cancel(); });
        if (bCut) {
            for (int i = 0; i < iDevices; ++i) {
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("^ComThread::stopDevice: Device%1: \\d+ bytes taken "
                                                                       "in, \\d+ bytes of them dropped: handing on the "
                                                                       "rest took the bound of %2 ms")
                                                            .arg(i)
                                                            .arg(ComThread::s_iHandOverBoundMs)));
            }
        }
        {
            const ComThread::StopTogether together;
            for (const auto& pThread : lThreads)
                pThread->stopDevice();
            QVERIFY(lReceived.isEmpty());
        }
        // In order per device, each in turn: the devices' shares differ by one portion at most.
        QList<int> lShares(iDevices, 0);
        for (qsizetype i = 0; i < lReceived.size(); ++i) {
            const int iDevice = lReceived.at(i).at(0) - 'a';
            QCOMPARE(iDevice, int(i % iDevices));
            QCOMPARE(lReceived.at(i), char('a' + iDevice) + QByteArray::number(lShares[iDevice]++));
        }
        for (int i = 0; i < iDevices; ++i) {
            QCOMPARE(lShares.at(i) < kMessages, bCut);
            QCOMPARE(lCuts.at(i), bCut ? 1 : 0);
            QCOMPARE(lThreads.at(i)->m_receiveBudget.inFlight(), qint64(0));
            lThreads.at(i)->resumeDelivery(&iHolder);
        }
    }

    // At a quit the stop hands on what the driver reads after it too, behind the rest and in order, while the bound
    // has time: a serial port's tail that the peer writes while the rest is being handed on reaches the receivers
    // before the stop returns, and nothing of it is dropped. Once the bound has cut, what waited is counted in the
    // stop's line. Once the stop has ended nothing more reaches the receivers however often the event loop turns
    // (after a cut it would follow a gap): the close counts it.
    void tailReadAfterTheStopGoesOnUntilTheBoundCuts_data()
    {
        QTest::addColumn<bool>("bCut");
        QTest::newRow("the bound has time") << false;
        QTest::newRow("the bound has cut") << true;
    }

    void tailReadAfterTheStopGoesOnUntilTheBoundCuts()
    {
        QFETCH(bool, bCut);
        constexpr int kMessages = 20;
        constexpr int kReceiverMs = 20;
        const auto restoreBound = handOverBoundFor(bCut ? 5 * kReceiverMs : ComThread::s_iHandOverBoundMs);
        PtyMaster pty;
        QVERIFY(pty.isValid());
        writeSerialDevice(pty.slave());
        ComThread thread(m_strProject, QStringLiteral("ComDevice5"), DT_RS232, QString());
        QVERIFY(thread.open(QStringLiteral("ComDevice5")));
        thread.startDevice();
        // The driver has read and handed over baData once the receive budget holds it and its read step has ended.
        const auto readByTheDriver = [&thread, &pty](const QByteArray& baData) {
            const qint64 iBefore = thread.m_receiveBudget.inFlight();
            if (!pty.put(baData))
                return false;
            QDeadlineTimer deadline(30000);
            while (thread.m_receiveBudget.inFlight() < iBefore + baData.size() + ReceiveBudget::s_iMessageOverhead) {
                if (deadline.hasExpired())
                    return false;
                QThread::msleep(1);
            }
            inThreadOf(thread.m_pComDevice, []() {});
            return true;
        };
        const int iHolder = 0;
        holdMessages(thread, &iHolder, 'r', kMessages);
        QByteArray baRest;
        for (int i = 0; i < kMessages; ++i)
            baRest += 'r' + QByteArray::number(i);
        const QByteArray baTail("tail read after the stop\n");
        QByteArray baReceived;
        int iPortions = 0;
        bool bTailRead = false;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            baReceived += msg.m_baPayload;
            // The peer writes the tail while the rest's first portion is being handed on.
            if (++iPortions == 1)
                bTailRead = readByTheDriver(baTail);
            if (bCut)
                busyFor(kReceiverMs);
        });
        const LogCapture log;
        ProgramQuit::begin();
        const auto endQuit = qScopeGuard([]() { ProgramQuit::cancel(); });
        thread.stopDevice();
        QVERIFY2(bTailRead, "the driver did not read the tail");
        thread.resumeDelivery(&iHolder);
        const QStringList lStopLines = log.lines().filter(QStringLiteral("ComThread::stopDevice: ComDevice5: "));
        QCOMPARE(lStopLines.size(), 1);
        if (!bCut) {
            QCOMPARE(baReceived, baRest + baTail);
            QVERIFY2(lStopLines.first().contains(QStringLiteral("%1 bytes taken in, all handed on")
                                                     .arg(baRest.size() + baTail.size())),
                     qPrintable(lStopLines.first()));
        } else {
            QVERIFY2(baReceived.size() < baRest.size() && baRest.startsWith(baReceived), baReceived.constData());
            QVERIFY2(lStopLines.first().contains(QStringLiteral("%1 bytes taken in, %2 bytes of them dropped")
                                                     .arg(baRest.size() + baTail.size())
                                                     .arg(baRest.size() + baTail.size() - baReceived.size())),
                     qPrintable(lStopLines.first()));
        }
        // What the peer writes after the stop has ended reaches the driver, and stays there; the close counts it.
        const QByteArray baHandedOn = baReceived;
        const QByteArray baAfter("written after the stop\n");
        QVERIFY(readByTheDriver(baAfter));
        QTest::qWait(50);
        QCOMPARE(baReceived, baHandedOn);
        thread.close();
        QCOMPARE(log.lines().filter(QStringLiteral("dropped: the device closed")),
                 QStringList{QStringLiteral("ComThread::close: ComDevice5: %1 bytes taken in after the stop or held, "
                                            "dropped: the device closed")
                                 .arg(baAfter.size())});
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
    }

    // A link whose tail reaches the driver piece by piece while the quit's stop hands on (a serial port's queue
    // that the kernel refills, a program that writes on in bursts): each piece comes only once the one before has
    // reached the receivers, so the driver delivers it in a look of its own after the stop. While the bound has time
    // the stop looks again after every piece, and everything reaches the receivers before it returns; nothing is
    // left for the close to drop.
    void tailInSeveralPiecesReachesTheReceiversWhileTheBoundHasTime_data()
    {
        QTest::addColumn<bool>("bSerial");
        QTest::newRow("serial") << true;
        QTest::newRow("process") << false;
    }

    void tailInSeveralPiecesReachesTheReceiversWhileTheBoundHasTime()
    {
        QFETCH(bool, bSerial);
        constexpr int kPieces = 5;
        // Time for every look, however slow the machine: the bound only tells where a stop may end at the latest.
        const auto restoreBound = handOverBoundFor(600000);
        PtyMaster pty;
        QVERIFY(pty.isValid());
        writeSerialDevice(pty.slave());
        const QString strKey = bSerial ? QStringLiteral("ComDevice5") : QStringLiteral("ComDevice3");
        ComThread thread(m_strProject, strKey, bSerial ? DT_RS232 : DT_PROCESS, QString());
        QVERIFY(thread.open(strKey));
        thread.startDevice();
        // The peer writes baPiece (the port's far end, or cat, which echoes what the device sends it); true once the
        // driver has read it and handed it over.
        const auto readByTheDriver = [&](const QByteArray& baPiece) {
            const qint64 iBefore = thread.m_receiveBudget.inFlight();
            if (bSerial) {
                if (!pty.put(baPiece))
                    return false;
            } else {
                thread.slotSendMessage(bytesMessage(baPiece));
            }
            QDeadlineTimer deadline(30000);
            while (thread.m_receiveBudget.inFlight() < iBefore + baPiece.size() + ReceiveBudget::s_iMessageOverhead) {
                if (deadline.hasExpired())
                    return false;
                QThread::msleep(1);
            }
            inThreadOf(thread.m_pComDevice, []() {});
            return true;
        };
        const auto piece = [](int i) { return QByteArray("piece ") + QByteArray::number(i) + '\n'; };
        QByteArray baWritten;
        QByteArray baReceived;
        bool bPiecesRead = true;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            baReceived += msg.m_baPayload;
            // The next piece comes once the last has reached the receivers.
            const int iNext = int(baWritten.count('\n'));
            if (baReceived == baWritten && iNext < kPieces) {
                baWritten += piece(iNext);
                bPiecesRead = readByTheDriver(piece(iNext)) && bPiecesRead;
            }
        });
        // The first piece waits, held, when the quit comes.
        const int iHolder = 0;
        thread.holdDelivery(&iHolder);
        baWritten = piece(0);
        QVERIFY(readByTheDriver(baWritten));
        const LogCapture log;
        ProgramQuit::begin();
        const auto endQuit = qScopeGuard([]() { ProgramQuit::cancel(); });
        thread.stopDevice();
        thread.resumeDelivery(&iHolder);
        QVERIFY2(bPiecesRead, "the driver did not read a piece");
        QCOMPARE(baWritten.count('\n'), kPieces);
        QCOMPARE(baReceived, baWritten);
        const QStringList lStopLines = log.lines().filter(QStringLiteral("ComThread::stopDevice: %1: ").arg(strKey));
        QCOMPARE(lStopLines.size(), 1);
        QVERIFY2(lStopLines.first().contains(QStringLiteral("%1 bytes taken in, all handed on").arg(baWritten.size())),
                 qPrintable(lStopLines.first()));
        thread.close();
        QCOMPARE(log.lines().filter(QStringLiteral("dropped: the device closed")), QStringList());
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
    }

    // What the driver handed over after the device's stop (a stop hands on only what was taken in when it came), or
    // what a holder kept, goes no further at the close: it is dropped and counted in a line, the receive budget
    // gets it back, and none of it reaches the receivers, neither during the close nor afterwards. Before, it went
    // with the object unseen; without a holder, what was still on its way from the driver reached the receivers
    // of a device that had stopped.
    void closeDropsWhatWaitsAndCountsIt_data()
    {
        QTest::addColumn<bool>("bHeld");
        QTest::newRow("held") << true;
        QTest::newRow("on its way after the stop") << false;
    }

    void closeDropsWhatWaitsAndCountsIt()
    {
        QFETCH(bool, bHeld);
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        thread.m_strKey = QStringLiteral("Held");
        const int iHolder = 0;
        if (bHeld) {
            holdMessages(thread, &iHolder, 'h', 5);
        } else {
            QVERIFY(thread.open(QStringLiteral("ComDevice3")));
            thread.stopDevice();
        }
        // One more is still on its way from the driver when the close comes.
        const Message late = bytesMessage("late");
        thread.m_receiveBudget.add(ReceiveBudget::costOf(late));
        QMetaObject::invokeMethod(&thread, [&thread, late]() { thread.receiveMessage(late); }, Qt::QueuedConnection);
        int iReceived = 0;
        connect(&thread, &ComThread::signalMessageReceived, [&iReceived]() { ++iReceived; });
        QTest::ignoreMessage(QtWarningMsg, bHeld ? "ComThread::close: Held: 14 bytes taken in after the stop or held, "
                                                   "dropped: the device closed"
                                                 : "ComThread::close: ComDevice3: 4 bytes taken in after the stop or "
                                                   "held, dropped: the device closed");
        thread.close();
        QCOMPARE(iReceived, 0);
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
        thread.resumeDelivery(&iHolder);
        QTest::qWait(50);
        QCOMPARE(iReceived, 0);
    }

    // A serial port that a holder kept full when the device closes: what the driver read waits and is counted in
    // the thread's close line, what the port had received and nobody read in the driver's; every byte the peer
    // wrote is in one of them. Before, the port's share went with its close unseen.
    void closeOfAFullPortCountsWhatItHeld()
    {
        PtyMaster pty;
        QVERIFY(pty.isValid());
        writeSerialDevice(pty.slave());
        ComThread thread(m_strProject, QStringLiteral("ComDevice5"), DT_RS232, QString());
        QVERIFY(thread.open(QStringLiteral("ComDevice5")));
        const int iHolder = 0;
        thread.holdDelivery(&iHolder);
        thread.startDevice();
        // The driver reads until the receive budget is full; the rest stays in the port.
        qint64 iWritten = 0;
        const QByteArray baBlock(1024, 'x');
        QDeadlineTimer deadline(30000);
        while (!thread.m_receiveBudget.full() && !deadline.hasExpired()) {
            // What the port takes now: once the budget is full the driver reads no more, and a write that waited
            // for room would wait for ever.
            const qint64 iTaken = pty.offer(baBlock);
            iWritten += iTaken;
            if (iTaken == 0)
                QThread::msleep(1);
        }
        QVERIFY2(thread.m_receiveBudget.full(), "the driver did not fill its receive budget");
        // More for the port, as much as it takes now without waiting: a port that takes none is full already of
        // what the driver left in it.
        iWritten += pty.offer(QByteArray(2048, 'y'));
        inThreadOf(thread.m_pComDevice, []() {});
        const LogCapture log;
        thread.close();
        static const QRegularExpression reDropped(QStringLiteral("(\\d+) byte"));
        const QStringList lDropLines = log.lines().filter(QStringLiteral("dropped: the device closed"));
        qint64 iDropped = 0;
        for (const QString& strLine : lDropLines)
            iDropped += reDropped.match(strLine).captured(1).toLongLong();
        QVERIFY2(lDropLines.filter(QStringLiteral("ComDeviceRs232::close: ComDevice5: ")).size() == 1,
                 qPrintable(lDropLines.join(QLatin1Char('\n'))));
        QCOMPARE(iDropped, iWritten);
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
        thread.resumeDelivery(&iHolder);
    }

    // A quit that comes while a holder (a slow simulation) keeps a serial device's receive budget full and the port
    // full behind it, and the receivers are slow during the hand-over, so that the bound cuts with most of the rest
    // still waiting: every byte the peer wrote reaches the receivers, in order, or is counted in a drop line of the
    // stop or of the close. The holder holds again at each portion and lets go from the event loop, as a simulation
    // does; the device stops alone or together with others, as a quit stops it.
    void quitOfAFullSerialDeviceCountsEveryByte_data()
    {
        QTest::addColumn<bool>("bTogether");
        QTest::newRow("stopped alone") << false;
        QTest::newRow("stopped together") << true;
    }

    void quitOfAFullSerialDeviceCountsEveryByte()
    {
        QFETCH(bool, bTogether);
        constexpr int kReceiverMs = 2;
        const auto restoreBound = handOverBoundFor(100);
        PtyMaster pty;
        QVERIFY(pty.isValid());
        writeSerialDevice(pty.slave());
        ComThread thread(m_strProject, QStringLiteral("ComDevice5"), DT_RS232, QString());
        QVERIFY(thread.open(QStringLiteral("ComDevice5")));
        // Portions end at a line's end, as a framing receiver cuts them.
        thread.m_fnPortionEnd = [](const QByteArray& baChunk, qsizetype iFrom) {
            const qsizetype iEnd = baChunk.indexOf('\n', iFrom + 32);
            return iEnd < 0 ? baChunk.size() : iEnd + 1;
        };
        const int iHolder = 0;
        thread.holdDelivery(&iHolder);
        thread.startDevice();
        // Numbered lines until the receive budget is full and the port takes no more for a while.
        QByteArray baLines;
        for (int i = 1; baLines.size() < 512 * 1024; ++i)
            baLines += QByteArray::number(i) + '\n';
        qint64 iWritten = 0;
        int iRefused = 0;
        QDeadlineTimer deadline(30000);
        while ((!thread.m_receiveBudget.full() || iRefused < 20) && !deadline.hasExpired()) {
            const qint64 iTaken = pty.offer(baLines.mid(iWritten, 4096));
            iWritten += iTaken;
            iRefused = iTaken > 0 ? 0 : iRefused + 1;
            if (iTaken == 0)
                QThread::msleep(5);
        }
        QVERIFY2(thread.m_receiveBudget.full() && iRefused >= 20, "the receive budget and the port did not fill");
        inThreadOf(thread.m_pComDevice, []() {});
        const QByteArray baWritten = baLines.left(iWritten);
        QByteArray baReceived;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            baReceived += msg.m_baPayload;
            busyFor(kReceiverMs);
            thread.holdDelivery(&iHolder);
            QMetaObject::invokeMethod(&thread, [&thread, &iHolder]() { thread.resumeDelivery(&iHolder); },
                                      Qt::QueuedConnection);
        });
        const LogCapture log;
        {
            const ComThread::HandOverBound bound;
            ProgramQuit::begin();
            const auto endQuit = qScopeGuard([]() { ProgramQuit::cancel(); });
            if (bTogether) {
                const ComThread::StopTogether together;
                thread.stopDevice();
            } else {
                thread.stopDevice();
            }
            QCoreApplication::processEvents();
            thread.resumeDelivery(&iHolder);
            thread.close();
        }
        static const QRegularExpression reStopDropped(QStringLiteral("ComThread::stopDevice: ComDevice5: \\d+ bytes "
                                                                     "taken in, (\\d+) bytes of them dropped"));
        static const QRegularExpression reCloseDropped(QStringLiteral("(\\d+) byte"));
        const QStringList lStopLines = log.lines().filter(QStringLiteral("ComThread::stopDevice: ComDevice5: "));
        const QStringList lCloseLines = log.lines().filter(QStringLiteral("dropped: the device closed"));
        qint64 iDropped = 0;
        for (const QString& strLine : lStopLines)
            iDropped += reStopDropped.match(strLine).captured(1).toLongLong();
        for (const QString& strLine : lCloseLines)
            iDropped += reCloseDropped.match(strLine).captured(1).toLongLong();
        const QString strLines = (lStopLines + lCloseLines).join(QLatin1Char('\n'));
        QVERIFY2(lStopLines.size() == 1 && lStopLines.first().contains(QStringLiteral(" dropped: ")),
                 qPrintable(strLines));
        QVERIFY2(baWritten.startsWith(baReceived), qPrintable(strLines));
        QVERIFY2(baReceived.size() + iDropped == baWritten.size(),
                 qPrintable(QStringLiteral("%1 bytes written, %2 received, %3 dropped:\n%4")
                                .arg(baWritten.size())
                                .arg(baReceived.size())
                                .arg(iDropped)
                                .arg(strLines)));
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
    }

    // A chunk that its receiver may have cut goes on a portion per turn once the turn's budget is spent, in order
    // and before what came after it; the receive budget gets back all the driver counted. Raw blocks stay whole.
    void chunkIsHandedOnInPortions()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        OnePortionATurn turns;
        const int& iTurn = turns.iTurn;
        thread.m_fnPortionEnd = [](const QByteArray& baChunk, qsizetype iFrom) {
            return qMin(baChunk.size(), iFrom + 100);
        };
        QList<QByteArray> lPortions;
        QList<int> lTurns;
        connect(&thread, &ComThread::signalMessageReceived, [&](const Message& msg) {
            lPortions.append(msg.m_baPayload.isEmpty() ? msg.m_strPayload.toUtf8() : msg.m_baPayload);
            lTurns.append(iTurn);
        });
        QByteArray baChunk;
        for (int i = 0; i < 1000; ++i)
            baChunk += char('a' + i % 26);
        Message raw(QString(), QString(), QDateTime(), QByteArray(250, 'r'), QString());
        raw.m_bRaw = true;
        const QList<Message> lSent = {Message(QString(), QString(), QDateTime(), baChunk, QString()),
                                      Message(QString(), QString(), QDateTime(), QStringLiteral("after"), QString()),
                                      raw};
        for (const Message& msg : lSent)
            thread.m_receiveBudget.add(ReceiveBudget::costOf(msg));
        for (const Message& msg : lSent)
            thread.receiveMessage(msg);
        QTRY_COMPARE(lPortions.size(), 12);
        QCOMPARE(lPortions.mid(0, 10).join(), baChunk);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(lPortions.at(i).size(), 100);
        QCOMPARE(lPortions.at(10), QByteArray("after"));
        QCOMPARE(lPortions.at(11), QByteArray(250, 'r'));
        for (qsizetype i = 1; i < lTurns.size(); ++i)
            QVERIFY2(lTurns.at(i) > lTurns.at(i - 1), qPrintable(QString::number(i)));
        QCOMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
    }

    // Receivers that take long per byte get smaller portions, so that the turn's budget is looked at often enough:
    // after a portion that took far longer than the portion target, the next ones are cut to match it.
    void costlyReceiversGetSmallerPortions()
    {
        ComThread thread(m_strProject, QStringLiteral("ComDevice3"), DT_PROCESS, m_strCat);
        thread.m_fnPortionEnd = [&thread](const QByteArray& baChunk, qsizetype iFrom) {
            return qMin(baChunk.size(), iFrom + thread.portionBytes());
        };
        QList<qsizetype> lPortions;
        connect(&thread, &ComThread::signalMessageReceived, [&lPortions](const Message& msg) {
            lPortions.append(msg.m_baPayload.size());
            // Two microseconds a byte: a portion of 8 KiB takes over 16 ms, eight times the target.
            QElapsedTimer clock;
            clock.start();
            while (clock.nsecsElapsed() < 2000 * msg.m_baPayload.size()) {
            }
        });
        const QByteArray baChunk(64 * 1024, 'x');
        const Message msg(QString(), QString(), QDateTime(), baChunk, QString());
        thread.m_receiveBudget.add(ReceiveBudget::costOf(msg));
        thread.receiveMessage(msg);
        QTRY_COMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
        qsizetype iTotal = 0;
        for (const qsizetype iSize : std::as_const(lPortions))
            iTotal += iSize;
        QCOMPARE(iTotal, baChunk.size());
        QCOMPARE(lPortions.first(), ReceivedPortions::s_iPortionBytes);
        for (qsizetype i = 1; i < lPortions.size() - 1; ++i) {
            QVERIFY2(lPortions.at(i) <= ReceivedPortions::s_iPortionBytes / 8
                         && lPortions.at(i) >= ComThread::s_iMinPortionBytes,
                     qPrintable(QString::number(lPortions.at(i))));
        }
    }
};

QTEST_GUILESS_MAIN(TestComThread)

#include "tst_comthread.moc"
