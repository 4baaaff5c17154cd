// The hand-over between a device thread and the GUI thread is bounded: a link that delivers faster than the GUI
// thread consumes must not queue its data without limit. A stream link (TCP) stops reading while the bound is
// reached, so that the peer waits and nothing is lost; a datagram link (UDP) keeps reading and drops what finds
// no room, counted in a log line. Both are run against a real device object whose receiver is slow on purpose.

#include "devicetestsupport.h"

#include "app/globals.h"
#include "app/messagecollector.h"
#include "app/threadsanitizer.h"
#include "devices/comobject.h"
#include "devices/comthread.h"
#include "devices/receivebudget.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

// ThreadSanitizer's shadow memory counts in the resident size several times over what the program holds.
#if defined(VORANTIS_THREAD_SANITIZER)
constexpr double kShadowFactor = 3.0;
#else
constexpr double kShadowFactor = 1.0;
#endif

// Freed memory is handed back at once under the address sanitizer too, so that the resident size measures what
// the program holds.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8";
}

namespace {

double residentMB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lFields = file.readAll().split(' ');
    return lFields.size() > 1 ? double(lFields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// The log lines of the test, where the drop reports are read back.
QStringList g_lInfoLines;

void captureMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtInfoMsg)
        g_lInfoLines.append(strMessage);
    if (eType == QtCriticalMsg || eType == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(strMessage));
}

qint64 loggedDrops()
{
    static const QRegularExpression reDrops(QStringLiteral("the receiver falls behind, (\\d+) message\\(s\\) dropped"));
    qint64 iDrops = 0;
    for (const QString& strLine : std::as_const(g_lInfoLines)) {
        const QRegularExpressionMatch match = reDrops.match(strLine);
        if (match.hasMatch())
            iDrops += match.captured(1).toLongLong();
    }
    return iDrops;
}

// Datagrams the kernel of this host dropped for full receive buffers (before the device could read them).
qint64 kernelUdpDrops()
{
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lLines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lLines.size(); ++i) {
        if (!lLines.at(i).startsWith("Udp:") || !lLines.at(i + 1).startsWith("Udp:"))
            continue;
        const QList<QByteArray> lNames = lLines.at(i).simplified().split(' ');
        const QList<QByteArray> lValues = lLines.at(i + 1).simplified().split(' ');
        const qsizetype iColumn = lNames.indexOf("RcvbufErrors");
        return iColumn > 0 && iColumn < lValues.size() ? lValues.at(iColumn).toLongLong() : 0;
    }
    return 0;
}

int listeningSocket(int iType, quint16* puPort)
{
    const int iSocket = ::socket(AF_INET, iType | SOCK_CLOEXEC, 0);
    const int iOn = 1;
    ::setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    if (iType == SOCK_STREAM)
        ::listen(iSocket, 1);
    socklen_t iSize = sizeof(address);
    ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &iSize);
    *puPort = ntohs(address.sin_port);
    return iSocket;
}

// Line i: its number in eight digits, then filler up to iLineBytes with the line feed.
QByteArray numberedLine(qint64 i, qsizetype iLineBytes)
{
    QByteArray baLine = QByteArray::number(i).rightJustified(8, '0');
    baLine.append(iLineBytes - baLine.size() - 1, 'x');
    baLine += '\n';
    return baLine;
}

} // namespace

class TestReceiveBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void budgetHoldsAndResumes();
    void tcpIntoSlowReceiverStaysBoundedAndLosesNothing();
    void chunkWaitingInTheHandOverIsNoSilence();
    void udpFloodIntoSlowReceiverDropsAndCounts();

private:
    std::unique_ptr<QTemporaryDir> m_pDir;
    QString m_strProject;
};

void TestReceiveBudget::initTestCase()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    qInstallMessageHandler(captureMessages);
}

void TestReceiveBudget::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_strProject = m_pDir->filePath(QStringLiteral("budget.vop"));
    g_lInfoLines.clear();
}

void TestReceiveBudget::cleanup()
{
    m_pDir.reset();
}

// The hand-shake between the two threads: a held driver is resumed exactly once, when the consumer has brought
// the count down to half the bound; a consumer that caught up before the driver held lets it read on at once.
void TestReceiveBudget::budgetHoldsAndResumes()
{
    ReceiveBudget budget;
    budget.setLimit(1000);
    QVERIFY(!budget.full());
    budget.add(600);
    budget.add(600);
    QVERIFY(budget.full());
    QVERIFY(!budget.hold());
    QVERIFY(!budget.release(600));  // 600 left: more than half
    QVERIFY(budget.release(100));   // 500 left: resume
    QVERIFY(!budget.release(100));  // only once
    QCOMPARE(budget.inFlight(), 400);

    // The consumer caught up between full() and hold(): the driver reads on and no resume is asked for.
    budget.add(700);
    QVERIFY(budget.full());
    QVERIFY(!budget.release(700));  // not held yet: nobody to resume
    QVERIFY(budget.hold());
    QVERIFY(!budget.release(400));
    QCOMPARE(budget.inFlight(), 0);
}

// 200 MB of numbered lines from a TCP peer as fast as it can send, into a socket device whose receiver sleeps
// a little per line: resident memory stays far below what was sent, and every line arrives once, in order.
void TestReceiveBudget::tcpIntoSlowReceiverStaysBoundedAndLosesNothing()
{
    constexpr qsizetype kLineBytes = 16384;
    constexpr qint64 kLines = 200 * 1024 * 1024 / kLineBytes;
    // A loaded machine may keep the peer from sending for longer than the silence that flushes a line's rest.
    const int iDelimiterTimeout = std::exchange(MessageCollector::s_iDelimiterTimeoutMs, 600000);
    const auto restore = qScopeGuard([iDelimiterTimeout] { MessageCollector::s_iDelimiterTimeoutMs = iDelimiterTimeout; });
    quint16 uPort = 0;
    const int iListen = listeningSocket(SOCK_STREAM, &uPort);
    std::atomic<qint64> iSent{0};
    std::thread peer([iListen, &iSent]() {
        const int iConnection = ::accept(iListen, nullptr, nullptr);
        for (qint64 i = 0; i < kLines && iConnection >= 0; ++i) {
            const QByteArray baLine = numberedLine(i, kLineBytes);
            const char* p = baLine.constData();
            qsizetype iLeft = baLine.size();
            while (iLeft > 0) {
                const ssize_t iDone = ::send(iConnection, p, size_t(iLeft), MSG_NOSIGNAL);
                if (iDone <= 0)
                    break;
                p += iDone;
                iLeft -= iDone;
            }
            iSent += kLineBytes;
        }
        if (iConnection >= 0)
            ::close(iConnection);
    });

    writeGroup(m_strProject, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Peer")},
                {QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                {QStringLiteral("DeviceName"), QString()},
                {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                {QStringLiteral("Mode"), QStringLiteral("Client")},
                {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("RemotePort"), uPort},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("LineMode"), true},
                {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
    const double dBefore = residentMB();
    double dPeak = dBefore;
    qint64 iNext = 0;
    bool bInOrder = true;
    QString strFirstWrong;
    {
        ComObject object(m_strProject, QStringLiteral("ComDevice1"));
        QVERIFY(object.m_pThread);
        connect(&object, &ComObject::signalVMessage, this, [&](const Message& msg) {
            // The mark of the peer's end carries no line.
            if (msg.m_bStreamEnd)
                return;
            const qint64 iNumber = msg.m_strPayload.left(8).toLongLong();
            if (bInOrder && (iNumber != iNext || msg.m_strPayload.size() != kLineBytes - 1)) {
                bInOrder = false;
                strFirstWrong = QStringLiteral("line %1 came as number %2 with %3 characters")
                                    .arg(iNext)
                                    .arg(iNumber)
                                    .arg(msg.m_strPayload.size());
            }
            ++iNext;
            // The slow consumer.
            QThread::usleep(200);
            if (iNext % 64 == 0)
                dPeak = qMax(dPeak, residentMB());
        });
        QVERIFY(object.open(QStringLiteral("ComDevice1")));
        object.startDevice();
        QTRY_VERIFY_WITH_TIMEOUT(iNext == kLines || !bInOrder, 240000);
        QVERIFY2(bInOrder, qPrintable(strFirstWrong));
        QCOMPARE(object.m_pThread->m_receiveBudget.inFlight(), 0);
        object.close();
    }
    peer.join();
    ::close(iListen);
    QCOMPARE(iSent.load(), kLines * kLineBytes);
    QCOMPARE(iNext, kLines);
    // What waits is bounded by the budget and the socket's own buffer (a few hundred KiB), not by the 200 MB sent.
    std::fprintf(stderr, "resident memory grew by %.1f MB at most\n", dPeak - dBefore);
    QVERIFY2(dPeak - dBefore < 80.0 * kShadowFactor, qPrintable(QStringLiteral("grew by %1 MB").arg(dPeak - dBefore)));
}

// The start of a line waits in the device object; the chunk that ends it has been received, but waits in the
// hand-over between the threads (the turn's share of the GUI thread was spent), and the GUI thread comes back to
// its event loop only after the delimiter time-out is due. That chunk is no silence: the line arrives whole.
// A rest with nothing on its way is still flushed by the time-out.
void TestReceiveBudget::chunkWaitingInTheHandOverIsNoSilence()
{
    writeGroup(m_strProject, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Peer")},
                {QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                {QStringLiteral("DeviceName"), QString()},
                {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                {QStringLiteral("Mode"), QStringLiteral("Client")},
                {QStringLiteral("LineMode"), true},
                {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
    ComObject object(m_strProject, QStringLiteral("ComDevice1"));
    QVERIFY(object.m_pThread);
    ComThread* pThread = object.m_pThread;
    QStringList lLines;
    connect(&object, &ComObject::signalVMessage, this, [&](const Message& msg) {
        if (!msg.m_bStreamEnd)
            lLines.append(msg.m_strPayload);
    });
    // What the driver does with a chunk it has read, done here in the GUI thread.
    const auto handOver = [pThread](const QByteArray& baChunk) {
        const Message msg(QString(), QString(), QDateTime::currentDateTime(), baChunk, QString());
        pThread->m_receiveBudget.add(ReceiveBudget::costOf(msg));
        pThread->receiveMessage(msg);
    };
    const int iTurnBudgetMs = ComThread::s_iTurnBudgetMs;
    handOver("00000001-start-");
    QVERIFY(lLines.isEmpty());
    // Kept from the event loop past the time-out, as a loaded machine may keep it.
    QThread::msleep(500);
    ComThread::s_iTurnBudgetMs = 0;
    handOver("end\n");
    ComThread::s_iTurnBudgetMs = iTurnBudgetMs;
    QTRY_COMPARE(lLines, QStringList{QStringLiteral("00000001-start-end")});
    QCOMPARE(pThread->m_receiveBudget.inFlight(), 0);

    handOver("00000002-unended");
    QTRY_COMPARE(lLines.size(), 2);
    QCOMPARE(lLines.last(), QStringLiteral("00000002-unended"));
}

// A UDP flood into a device whose receiver is slow: memory stays bounded, the device keeps reading, and the
// drops it logs (at most a line a second) add up to what was sent and did not arrive.
void TestReceiveBudget::udpFloodIntoSlowReceiverDropsAndCounts()
{
    constexpr qint64 kDatagrams = 20000;
    constexpr qsizetype kDatagramBytes = 1000;
    const quint16 uPort = freeUdpPort();
    // The flooding peer, with its own address as the device's remote end.
    quint16 uPeerPort = 0;
    const int iPeer = listeningSocket(SOCK_DGRAM, &uPeerPort);
    writeGroup(m_strProject, QStringLiteral("ComDevice1"),
               {{QStringLiteral("Title"), QStringLiteral("Flood")},
                {QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                {QStringLiteral("DeviceName"), QString()},
                {QStringLiteral("Protocol"), QStringLiteral("Udp")},
                {QStringLiteral("Mode"), QStringLiteral("Client")},
                {QStringLiteral("LocalAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("LocalPort"), uPort},
                {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("RemotePort"), uPeerPort},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
    qint64 iArrived = 0;
    qint64 iLastNumber = -1;
    bool bInOrder = true;
    const double dBefore = residentMB();
    double dPeak = dBefore;
    qint64 iKernelDrops = 0;
    {
        ComObject object(m_strProject, QStringLiteral("ComDevice1"));
        QVERIFY(object.m_pThread);
        // A small bound, so that the slow receiver drains what is in flight quickly at the end.
        object.m_pThread->m_receiveBudget.setLimit(1024 * 1024);
        connect(&object, &ComObject::signalVMessage, this, [&](const Message& msg) {
            if (msg.m_bStreamEnd)
                return;
            const qint64 iNumber = QByteArray(msg.m_strPayload.toLatin1().left(8)).toLongLong();
            if (iNumber <= iLastNumber)
                bInOrder = false;
            iLastNumber = iNumber;
            ++iArrived;
            QThread::usleep(500);
            if (iArrived % 64 == 0)
                dPeak = qMax(dPeak, residentMB());
        });
        QVERIFY(object.open(QStringLiteral("ComDevice1")));
        object.startDevice();

        const qint64 iKernelBefore = kernelUdpDrops();
        std::atomic<bool> bSent{false};
        std::thread sender([iSocket = iPeer, uPort, &bSent]() {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uPort);
            for (qint64 i = 0; i < kDatagrams; ++i) {
                const QByteArray baDatagram = numberedLine(i, kDatagramBytes);
                ::sendto(iSocket, baDatagram.constData(), size_t(baDatagram.size()), 0,
                         reinterpret_cast<sockaddr*>(&address), sizeof(address));
                // Paced, so that the device thread (not the kernel) is where the flood meets the bound.
                if (i % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            bSent = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(bSent.load(), 120000);
        sender.join();
        ::close(iPeer);
        QTRY_COMPARE_WITH_TIMEOUT(object.m_pThread->m_receiveBudget.inFlight(), 0, 60000);
        iKernelDrops = kernelUdpDrops() - iKernelBefore;
        object.close();
    }
    // The driver is gone with its thread, and its report has logged the rest of the count.
    QVERIFY(bInOrder);
    QVERIFY2(iArrived < kDatagrams / 2, "the receiver was not behind");
    const qint64 iLogged = loggedDrops();
    QCOMPARE(iLogged + iKernelDrops, kDatagrams - iArrived);
    QVERIFY(iLogged > 0);
    std::fprintf(stderr, "%lld of %lld datagrams arrived, %lld dropped by the device, %lld by the kernel; memory "
                         "grew by %.1f MB at most\n",
                 iArrived, kDatagrams, iLogged, iKernelDrops, dPeak - dBefore);
    QVERIFY2(dPeak - dBefore < 60.0 * kShadowFactor, qPrintable(QStringLiteral("grew by %1 MB").arg(dPeak - dBefore)));
}

QTEST_GUILESS_MAIN(TestReceiveBudget)
#include "tst_receivebudget.moc"
