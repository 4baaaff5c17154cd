// The socket device: which transports and modes it opens, and its stream connections over TCP and local sockets,
// as client and as server.

#include "sendandclosepeer.h"
#include "sockettestsupport.h"
#include "unprivileged.h"
#include "waitingclient.h"

#include "devices/tcpreceivebuffer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

QByteArray allByteValues()
{
    QByteArray ba;
    for (int i = 0; i < 256; ++i)
        ba.append(char(i));
    return ba;
}

// A socket file that nobody listens on, as a crashed program leaves it.
bool leaveStaleSocketFile(const QString& strPath)
{
    const int iSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (iSocket < 0)
        return false;
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const QByteArray baPath = QFile::encodeName(strPath);
    std::memcpy(address.sun_path, baPath.constData(), size_t(qMin<qsizetype>(baPath.size(), sizeof(address.sun_path) - 1)));
    const bool bBound = ::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(iSocket);
    return bBound && QFileInfo::exists(strPath);
}

bool hasIpv6Loopback()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHostIPv6, 0);
}

// Bytes that the log reports as dropped for want of a connected peer, summed over its lines.
qint64 droppedBytesLogged(const QStringList& lLines)
{
    static const QRegularExpression re(QStringLiteral("no peer connected, (\\d+) byte\\(s\\) dropped$"));
    qint64 iBytes = 0;
    for (const QString& strLine : lLines) {
        const QRegularExpressionMatch match = re.match(strLine);
        if (match.hasMatch())
            iBytes += match.captured(1).toLongLong();
    }
    return iBytes;
}

// What a close of ComDevice1 reports as dropped of what was read from the link: what the connection held, and what
// the driver read after the stop.
qint64 droppedAtTheClose(const QStringList& lLines)
{
    static const QRegularExpression re(QStringLiteral(
        "^(ComDeviceSocket::close: ComDevice1: the connection held (\\d+) byte\\(s\\) read from the link, dropped"
        "|ComThread::close: ComDevice1: (\\d+) bytes taken in after the stop or held, dropped: the device closed)$"));
    qint64 iBytes = 0;
    for (const QString& strLine : lLines) {
        const QRegularExpressionMatch match = re.match(strLine);
        if (match.hasMatch())
            iBytes += match.captured(2).toLongLong() + match.captured(3).toLongLong();
    }
    return iBytes;
}

int droppedLinesLogged(const QStringList& lLines)
{
    int iLines = 0;
    for (const QString& strLine : lLines)
        iLines += strLine.contains(QStringLiteral("no peer connected")) ? 1 : 0;
    return iLines;
}

// One client of the device's TCP or local server, as the test's end of the connection.
std::unique_ptr<QIODevice> connectClient(bool bLocal, quint16 uPort, const QString& strName)
{
    if (bLocal) {
        auto pSocket = std::make_unique<QLocalSocket>();
        pSocket->connectToServer(strName);
        return pSocket->waitForConnected(10000) ? std::move(pSocket) : nullptr;
    }
    auto pSocket = std::make_unique<QTcpSocket>();
    pSocket->connectToHost(QHostAddress::LocalHost, uPort);
    return pSocket->waitForConnected(10000) ? std::move(pSocket) : nullptr;
}

void closeClient(QIODevice& client)
{
    if (auto* pLocal = qobject_cast<QLocalSocket*>(&client)) {
        pLocal->flush();
        pLocal->disconnectFromServer();
    } else if (auto* pTcp = qobject_cast<QTcpSocket*>(&client)) {
        pTcp->flush();
        pTcp->disconnectFromHost();
    }
}

} // namespace

class TestComDeviceSocket : public QObject, private SocketDeviceFixture
{
    Q_OBJECT

private:
    QHash<QIODevice*, QByteArray> m_hRead;

    // Everything the test's end of a connection has received so far (QTRY_COMPARE evaluates its argument twice).
    const QByteArray& readSoFar(QIODevice& device)
    {
        QByteArray& baRead = m_hRead[&device];
        baRead += device.readAll();
        return baRead;
    }

    static QVariantMap tcpServerKeys(quint16 uPort, const QString& strAddress = QString())
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                {QStringLiteral("Mode"), QStringLiteral("Server")},
                {QStringLiteral("LocalAddress"), strAddress},
                {QStringLiteral("LocalPort"), uPort}};
    }

    QVariantMap localKeys(const QString& strMode) const
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Uds")},
                {QStringLiteral("Mode"), strMode},
                {QStringLiteral("LocalAddress"), m_dir.filePath(QStringLiteral("link.sock"))}};
    }

    // Keys of a TCP or local server (local: at link.sock in the test directory).
    QVariantMap serverKeys(bool bLocal, quint16 uPort) const
    {
        return bLocal ? localKeys(QStringLiteral("Server")) : tcpServerKeys(uPort);
    }

    QString localName() const { return m_dir.filePath(QStringLiteral("link.sock")); }

    // Rows for a TCP and a local server (column "local").
    static void addServerKinds()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("TCP server") << false;
        QTest::newRow("local server") << true;
    }

    static QStringList textsOf(const MessageSink& sink)
    {
        QStringList lTexts;
        for (const Message& msg : sink.m_lMessages)
            lTexts.append(msg.m_strPayload);
        return lTexts;
    }

    // A client of the device's TCP server; waits until the device has taken it (its first bytes arrive).
    std::unique_ptr<QTcpSocket> connectServedClient(quint16 uPort, const QByteArray& baHello,
                                                    const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        auto pClient = std::make_unique<QTcpSocket>();
        pClient->connectToHost(address, uPort);
        if (!pClient->waitForConnected(10000))
            return nullptr;
        pClient->write(baHello);
        if (!QTest::qWaitFor([&] { return m_sink.bytes().endsWith(baHello); }, 10000))
            return nullptr;
        return pClient;
    }

private Q_SLOTS:
    void initTestCase() { initProject(); }

    void cleanup()
    {
        closeDevice();
        m_hRead.clear();
    }

    // ---- choice of transport ----------------------------------------------------------------------------------

    void unsupportedCombinationsFailQuietly_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("mode");
        QTest::newRow("Telnet server") << QStringLiteral("Telnet") << QStringLiteral("Server");
        QTest::newRow("TCP without mode") << QStringLiteral("Tcp") << QString();
        QTest::newRow("UDP without mode") << QStringLiteral("Udp") << QString();
        QTest::newRow("protocol in lower case") << QStringLiteral("tcp") << QStringLiteral("Client");
        QTest::newRow("mode in lower case") << QStringLiteral("Tcp") << QStringLiteral("client");
        QTest::newRow("no protocol") << QString() << QStringLiteral("Server");
    }

    void unsupportedCombinationsFailQuietly()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, mode);
        LogCapture log;
        QVERIFY(!openDevice({{QStringLiteral("Protocol"), protocol},
                             {QStringLiteral("Mode"), mode},
                             {QStringLiteral("LocalPort"), freeTcpPort()}}));
        const QStringList lDriverLines = log.lines().filter(QStringLiteral("ComDeviceSocket::open"));
        QCOMPARE(lDriverLines.size(), 1);
        QVERIFY(lDriverLines.first().startsWith(QStringLiteral("ComDeviceSocket::open:")));
    }

    void localSocketWithoutNameOrModeOpensNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("server without name") << QStringLiteral("Server") << QString();
        QTest::newRow("client without name") << QStringLiteral("Client") << QString();
        QTest::newRow("name without mode") << QString() << QStringLiteral("unused");
    }

    void localSocketWithoutNameOrModeOpensNothing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QVERIFY(openDevice({{QStringLiteral("Protocol"), QStringLiteral("Uds")},
                            {QStringLiteral("Mode"), mode},
                            {QStringLiteral("LocalAddress"), name}}));
        QVERIFY(inDriverThread([this] { return !driver()->m_pLocalServer && !driver()->m_pLocalSocket; }));
        QCOMPARE(writeNow("x"), qint64(0));
    }

    // ---- TCP --------------------------------------------------------------------------------------------------

    void tcpClientExchangesData_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void tcpClientExchangesData()
    {
        QFETCH(QString, address);
        if (address == QLatin1String("::1") && !hasIpv6Loopback())
            QSKIP("no IPv6 loopback address on this machine");
        TestTcpServer server;
        QVERIFY(server.listen(address == QLatin1String("::1") ? QHostAddress(QHostAddress::LocalHostIPv6)
                                                                : QHostAddress(QHostAddress::LocalHost)));
        QVERIFY(openDevice({{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                            {QStringLiteral("Mode"), QStringLiteral("Client")},
                            {QStringLiteral("RemoteAddress"), address},
                            {QStringLiteral("RemotePort"), server.port()}}));
        QTRY_COMPARE(server.count(), 1);
        send(allByteValues());
        QTRY_COMPARE(server.received(), allByteValues());
        server.send(allByteValues());
        QTRY_COMPARE(m_sink.bytes(), allByteValues());
        for (const Message& msg : std::as_const(m_sink.m_lMessages)) {
            QVERIFY(msg.m_strSource.isEmpty() && msg.m_strMetadata.isEmpty() && msg.m_strPayload.isEmpty());
            QVERIFY(msg.m_tTimestamp.isValid());
        }
    }

    void tcpClientWithoutServerFailsToOpen()
    {
        QVERIFY(!openDevice({{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                             {QStringLiteral("Mode"), QStringLiteral("Client")},
                             {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("RemotePort"), freeTcpPort()}}));
    }

    // The queued data of a client whose server has gone is dropped, not kept for ever.
    void tcpClientThatLostItsServerRefusesData()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QVERIFY(openDevice({{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                            {QStringLiteral("Mode"), QStringLiteral("Client")},
                            {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("RemotePort"), server.port()}}));
        QTRY_COMPARE(server.count(), 1);
        server.send("last words");
        server.connection()->disconnectFromHost();
        QTRY_COMPARE(m_sink.bytes(), QByteArray("last words"));
        QTRY_VERIFY(inDriverThread([this] { return driver()->m_pTcpSocket == nullptr; }));
        QCOMPARE(writeNow("x"), qint64(-1));
        QVERIFY(m_pThread->m_pComDevice->m_bIsOpen);
    }

    void tcpServerExchangesData_data()
    {
        QTest::addColumn<QString>("localAddress");
        QTest::addColumn<QString>("clientAddress");
        QTest::newRow("any address (empty), IPv4 client") << QString() << QStringLiteral("127.0.0.1");
        QTest::newRow("any address (empty), IPv6 client") << QString() << QStringLiteral("::1");
        QTest::newRow("0.0.0.0") << QStringLiteral("0.0.0.0") << QStringLiteral("127.0.0.1");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
        QTest::newRow("::1") << QStringLiteral("::1") << QStringLiteral("::1");
    }

    void tcpServerExchangesData()
    {
        QFETCH(QString, localAddress);
        QFETCH(QString, clientAddress);
        const QHostAddress client(clientAddress);
        if (client.protocol() == QAbstractSocket::IPv6Protocol && !hasIpv6Loopback())
            QSKIP("no IPv6 loopback address on this machine");
        const quint16 uPort = freeTcpPort(client);
        QVERIFY(openDevice(tcpServerKeys(uPort, localAddress)));
        auto pClient = connectServedClient(uPort, allByteValues(), client);
        QVERIFY(pClient);
        send("answer");
        QTRY_COMPARE(readSoFar(*pClient), QByteArray("answer"));
    }

    // A client that connects while another is served waits unread; it is served as soon as the first one leaves.
    void tcpServerServesWaitingClientNext()
    {
        const quint16 uPort = freeTcpPort();
        QVERIFY(openDevice(tcpServerKeys(uPort)));
        auto pFirst = connectServedClient(uPort, "first:hello");
        QVERIFY(pFirst);
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, uPort);
        QVERIFY(second.waitForConnected(10000));
        second.write("second:waiting");
        QVERIFY(second.waitForBytesWritten(10000));
        pFirst->write("first:more");
        QTRY_VERIFY(m_sink.bytes().endsWith("first:more"));
        QVERIFY(!m_sink.bytes().contains("second"));
        send("for the first");
        QTRY_COMPARE(readSoFar(*pFirst), QByteArray("for the first"));

        pFirst->disconnectFromHost();
        QTRY_VERIFY(m_sink.bytes().endsWith("second:waiting"));
        send("for the second");
        QTRY_COMPARE(readSoFar(second), QByteArray("for the second"));
        second.write("second:more");
        QTRY_VERIFY(m_sink.bytes().endsWith("second:more"));
    }

    // A waiting client that has left: its data is delivered when the first one leaves, and the next client is
    // served. Where the waiting connection had read the data before its end came, taking it sees that end at once
    // and ends it while it is being taken.
    void serverDeliversWaitingClientThatLeft_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("iReadBeforeTheEndMs");
        for (const bool bLocal : {false, true}) {
            const char* pszServer = bLocal ? "local server" : "TCP server";
            QTest::addRow("%s, leaves at once", pszServer) << bLocal << 0;
            QTest::addRow("%s, leaves after its data was read", pszServer) << bLocal << 300;
        }
    }

    void serverDeliversWaitingClientThatLeft()
    {
        QFETCH(bool, local);
        QFETCH(int, iReadBeforeTheEndMs);
        const quint16 uPort = freeTcpPort();
        QFile::remove(localName());
        QVERIFY(openDevice(serverKeys(local, uPort)));
        const auto connectServed = [&](const QByteArray& baHello) {
            auto pClient = connectClient(local, uPort, localName());
            if (pClient) {
                pClient->write(baHello);
                if (!QTest::qWaitFor([&] { return m_sink.bytes().endsWith(baHello); }, 10000))
                    pClient.reset();
            }
            return pClient;
        };
        auto pFirst = connectServed("first");
        QVERIFY(pFirst);
        {
            auto pLeaving = connectClient(local, uPort, localName());
            QVERIFY(pLeaving);
            pLeaving->write("left:early");
            QVERIFY(pLeaving->waitForBytesWritten(10000) || pLeaving->bytesToWrite() == 0);
            if (iReadBeforeTheEndMs > 0)
                QTest::qWait(iReadBeforeTheEndMs);
            closeClient(*pLeaving);
        }
        closeClient(*pFirst);
        QTRY_VERIFY(m_sink.bytes().endsWith("left:early"));
        // The one that left is not held: the next client is served.
        auto pThird = connectServed("third");
        QVERIFY(pThird);
        send("to third");
        QTRY_COMPARE(readSoFar(*pThird), QByteArray("to third"));
    }

    // Clients that connect while another is served wait unread, however much they stream meanwhile: what they send
    // stays in the kernel, whose flow control stops them, and the program's memory stays as it is. Once taken, each
    // is read as any connection: what it sent while it waited arrives whole, and so does what it sends on.
    void waitingClientsStayUnread_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("iWaiting");
        // The waiting clients leave before they are taken: what they sent arrives all the same.
        QTest::addColumn<bool>("bLeave");
        for (const bool bLocal : {false, true}) {
            const char* pszServer = bLocal ? "local server" : "TCP server";
            QTest::addRow("%s, one waiting", pszServer) << bLocal << 1 << false;
            QTest::addRow("%s, four waiting", pszServer) << bLocal << 4 << false;
            QTest::addRow("%s, four waiting that leave", pszServer) << bLocal << 4 << true;
        }
    }

    void waitingClientsStayUnread()
    {
        QFETCH(bool, local);
        QFETCH(int, iWaiting);
        QFETCH(bool, bLeave);
        // More than the kernel takes of a local connection (a few hundred KiB); a TCP connection's kernel buffer
        // may take it all, so there the kernel tells what the program has read.
        constexpr qint64 kStreamed = 4 * 1024 * 1024;
        // What the program may read of a client while it waits: a few KiB.
        constexpr qint64 kReadWhileWaiting = 64 * 1024;
        constexpr qint64 kStreamedOnceTaken = 256 * 1024;
        constexpr int kDeliveredMs = 60000;
        const quint16 uPort = freeTcpPort();
        QFile::remove(localName());
        QVERIFY(openDevice(serverKeys(local, uPort)));
        auto pFirst = connectClient(local, uPort, localName());
        QVERIFY(pFirst);
        pFirst->write("first");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("first"));
        std::vector<std::unique_ptr<WaitingClient>> lWaiting;
        for (int i = 0; i < iWaiting; ++i) {
            lWaiting.push_back(std::make_unique<WaitingClient>(uPort, local ? localName() : QString(), char('A' + 20 * i)));
            QVERIFY(lWaiting.back()->connected());
        }
        for (const auto& pClient : lWaiting) {
            const qint64 iWritten = pClient->writeOn(kStreamed, 300);
            if (local) {
                QVERIFY2(iWritten < kStreamed, "the program read a waiting client: its writes never stopped");
            } else {
                const qint64 iRead = pClient->readByTheServer();
                QVERIFY2(iRead >= 0 && iRead <= kReadWhileWaiting,
                         qPrintable(QStringLiteral("the program read %1 bytes of a waiting client").arg(iRead)));
            }
        }
        QCOMPARE(m_sink.bytes(), QByteArray("first"));
        if (bLeave) {
            for (const auto& pClient : lWaiting)
                pClient->close();
        }

        // Each is taken once the one before has left.
        closeClient(*pFirst);
        QByteArray baExpected("first");
        // Clients that have left are all served at once, one after the other.
        for (const auto& pClient : lWaiting) {
            baExpected += pClient->pattern(0, pClient->written());
            QTRY_VERIFY_WITH_TIMEOUT(m_sink.bytes().size() >= baExpected.size(), kDeliveredMs);
            QVERIFY(m_sink.bytes().startsWith(baExpected));
            if (bLeave)
                continue;
            const qint64 iBefore = pClient->written();
            QCOMPARE(pClient->writeOn(iBefore + kStreamedOnceTaken, kDeliveredMs), iBefore + kStreamedOnceTaken);
            baExpected += pClient->pattern(iBefore, kStreamedOnceTaken);
            QTRY_COMPARE_WITH_TIMEOUT(m_sink.bytes().size(), baExpected.size(), kDeliveredMs);
            QVERIFY(m_sink.bytes() == baExpected);
            pClient->close();
        }
        QCOMPARE(m_sink.bytes().size(), baExpected.size());
    }

    // A TCP peer's burst while the receivers are behind: the connection takes it in, also where the program may not
    // force its socket buffer past the system's cap (the kernel's buffer then holds a few hundred KiB, and the
    // connection holds the rest itself). A stop hands on only the driver's own 64 KiB of what the connection holds:
    // the rest is the link's, as the kernel's buffer is, and the receivers take it after a start. A close drops it,
    // and every byte the connection took from the kernel is handed on or counted in a drop line, exactly: the
    // connection's whole buffer, and what the driver read after the stop. Where the kernel keeps part of the burst
    // (the program forces its buffer and needs no share of its own, or the burst is more than the share takes), the
    // driver reads on after the stop until its own buffer is full again: the close counts that buffer too, and what
    // still waits in the kernel was never read.
    void burstBehindTheReceivers_data()
    {
        QTest::addColumn<bool>("bUnprivileged");
        QTest::addColumn<bool>("bClose");
        QTest::addColumn<qint64>("iBurst");
        // More than the kernel holds for an ordinary user; at most what the connection takes in.
        constexpr qint64 kTakenIn = 3 * 1024 * 1024;
        // More than the connection takes in where it holds a burst itself.
        constexpr qint64 kMoreThanTakenIn = 6 * 1024 * 1024;
        QTest::newRow("stop, start") << false << false << kTakenIn;
        QTest::newRow("stop, start, unprivileged") << true << false << kTakenIn;
        QTest::newRow("stop, close") << false << true << kTakenIn;
        QTest::newRow("stop, close, unprivileged") << true << true << kTakenIn;
        QTest::newRow("stop, close, unprivileged, more than the connection takes in")
            << true << true << kMoreThanTakenIn;
    }

    void burstBehindTheReceivers()
    {
        QFETCH(bool, bUnprivileged);
        QFETCH(bool, bClose);
        QFETCH(qint64, iBurst);
        // What a stop hands on: the receive budget, one chunk beyond it and the driver's own buffer.
        constexpr qint64 kHandedOnAtAStop = 512 * 1024;
        constexpr qint64 kDriversOwnBuffer = 64 * 1024;
        if (bUnprivileged)
            qputenv("VORANTIS_TEST_RMEM_MAX", "212992");
        const auto privilege = qScopeGuard([] { qunsetenv("VORANTIS_TEST_RMEM_MAX"); });
        QByteArray baBurst(iBurst, Qt::Uninitialized);
        for (qint64 i = 0; i < iBurst; ++i)
            baBurst[qsizetype(i)] = char('a' + i % 23);
        SendAndClosePeer peer(SendAndClosePeer::Listens, baBurst, SendAndClosePeer::Stays);
        QVERIFY(openDevice({{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                            {QStringLiteral("Mode"), QStringLiteral("Client")},
                            {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("RemotePort"), peer.port()}}));
        const int iHolder = 0;
        m_pThread->holdDelivery(&iHolder);
        // A burst the connection takes in is with the program whole; a larger one waits in the kernels.
        const bool bTakenInWhole = bUnprivileged && iBurst <= TcpReceiveBuffer::s_iBurstKept;
        if (iBurst <= TcpReceiveBuffer::s_iBurstKept)
            QTRY_VERIFY_WITH_TIMEOUT(peer.sentAll(), 30000);
        if (bTakenInWhole)
            QTRY_COMPARE_WITH_TIMEOUT(peer.readByTheReceiver(), iBurst, 30000);
        // The driver reads until it is behind, and no more while the receivers are held: its own buffer stays full
        // (a handler that found room in the share would have moved it there), or it has read the whole burst.
        const auto readsNoMore = [&](qint64 iReadBefore) {
            const qint64 iRead = peer.readByTheReceiver();
            return iRead == iBurst
                   || (iRead > iReadBefore && inDriverThread([this] {
                           return driver()->m_pTcpSocket && driver()->m_pTcpSocket->bytesAvailable() == kDriversOwnBuffer;
                       }));
        };
        QTRY_VERIFY_WITH_TIMEOUT(readsNoMore(0), 30000);
        const qint64 iReadBeforeTheStop = peer.readByTheReceiver();
        LogCapture log;
        m_pThread->stopDevice();
        const qint64 iHandedOn = m_sink.bytes().size();
        QVERIFY2(iHandedOn <= kHandedOnAtAStop, qPrintable(QStringLiteral("the stop handed on %1 bytes").arg(iHandedOn)));
        QVERIFY(m_sink.bytes() == baBurst.left(iHandedOn));
        if (bClose) {
            // The stop made room: the driver reads on until it is behind again, its own buffer full.
            QTRY_VERIFY_WITH_TIMEOUT(readsNoMore(iReadBeforeTheStop), 30000);
            const qint64 iRead = peer.readByTheReceiver();
            m_pThread->close();
            QCOMPARE(m_sink.bytes().size(), iHandedOn);
            const qint64 iDropped = droppedAtTheClose(log.lines());
            QVERIFY2(iHandedOn + iDropped == iRead,
                     qPrintable(QStringLiteral("%1 bytes handed on, %2 counted as dropped of %3 read").arg(iHandedOn).arg(iDropped).arg(iRead)));
            return;
        }
        m_pThread->resumeDelivery(&iHolder);
        m_pThread->startDevice();
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.bytes().size(), iBurst, 30000);
        QVERIFY(m_sink.bytes() == baBurst);
    }

    // A TCP peer that idles after its greeting, then sends a burst at once and resets right after its last send:
    // what the program's kernel has not taken by then is thrown away with the peer's kernel. The kernel takes a
    // burst that fits the receive buffer however late the program reads it (here the driver is busy from before
    // the burst until after the reset), where the program forces its buffer and where it may not: it fixes the
    // buffer at the system's cap (the kernel's own tuning would begin at about 128 KiB). The stand-in cap is real:
    // the kernel holds the program's connection to it.
    void burstAfterAPauseIsKeptHoweverLateItIsRead_data()
    {
        QTest::addColumn<qint64>("iCap"); // net.core.rmem_max of the system stood in for; 0: the buffer is forced
        QTest::addColumn<qint64>("iBurst");
        QTest::newRow("forced") << qint64(0) << qint64(2 * 1024 * 1024);
        QTest::newRow("a stock system's cap") << qint64(212992) << qint64(300000);
        QTest::newRow("a raised cap below the size asked for") << qint64(4 * 1024 * 1024) << qint64(2 * 1024 * 1024);
    }

    void burstAfterAPauseIsKeptHoweverLateItIsRead()
    {
        QFETCH(qint64, iCap);
        QFETCH(qint64, iBurst);
        if (iCap > systemReceiveBufferCap())
            QSKIP("this system caps receive buffers below the cap stood in for");
        if (iCap > 0)
            qputenv("VORANTIS_TEST_RMEM_MAX", QByteArray::number(iCap));
        const auto privilege = qScopeGuard([] { qunsetenv("VORANTIS_TEST_RMEM_MAX"); });
        const QByteArray baGreeting("hello\n");
        QByteArray baData = baGreeting;
        for (qint64 i = 0; i < iBurst; ++i)
            baData += char('a' + i % 23);
        SendAndClosePeer peer(SendAndClosePeer::Listens, baData, SendAndClosePeer::GreetsThenResetsAfterABurst, 0,
                              baGreeting.size());
        QVERIFY(openDevice({{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                            {QStringLiteral("Mode"), QStringLiteral("Client")},
                            {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("RemotePort"), peer.port()}}));
        QTRY_COMPARE(m_sink.bytes(), baGreeting);
        // The end of the connection reaches the receivers after everything received before it.
        bool bEnded = false;
        QObject context;
        connect(m_pThread.get(), &ComThread::signalPeerChanged, &context, [&bEnded]() { bEnded = true; });
        // The peer idles a moment: the driver is busy from now until the peer has reset.
        auto pRelease = std::make_shared<std::atomic<bool>>(false);
        auto pReleased = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            driver(),
            [pRelease, pReleased]() {
                while (!pRelease->load())
                    QThread::msleep(1);
                *pReleased = true;
            },
            Qt::QueuedConnection);
        const auto release = qScopeGuard([pRelease, pReleased]() {
            *pRelease = true;
            while (!pReleased->load())
                QThread::msleep(1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(peer.sentAll(), 30000);
        *pRelease = true;
        QTRY_VERIFY_WITH_TIMEOUT(bEnded, 30000);
        QCOMPARE(m_sink.bytes().size(), baData.size());
        QVERIFY(m_sink.bytes() == baData);
        if (iCap > 0)
            QCOMPARE(peer.receiversBuffer(), 2 * iCap);
    }

    // A connection a server takes is read as any connection, also one that waited while another was served (it
    // read no more than a few KiB then): with the receivers behind, it holds the driver's own 64 KiB, which a stop
    // hands on after the rest.
    void takenConnectionHoldsTheDriversShare_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("bWaited");
        QTest::newRow("local server, served at once") << true << false;
        QTest::newRow("local server, taken after waiting") << true << true;
        QTest::newRow("TCP server, taken after waiting") << false << true;
    }

    void takenConnectionHoldsTheDriversShare()
    {
        QFETCH(bool, local);
        QFETCH(bool, bWaited);
        constexpr qint64 kDriversShare = 64 * 1024;
        const quint16 uPort = freeTcpPort();
        QFile::remove(localName());
        QVERIFY(openDevice(serverKeys(local, uPort)));
        std::unique_ptr<QIODevice> pFirst;
        QByteArray baBefore;
        if (bWaited) {
            pFirst = connectClient(local, uPort, localName());
            QVERIFY(pFirst);
            pFirst->write("first");
            baBefore = "first";
            QTRY_COMPARE(m_sink.bytes(), baBefore);
        }
        WaitingClient client(uPort, local ? localName() : QString(), 'a');
        QVERIFY(client.connected());
        if (pFirst)
            closeClient(*pFirst);
        QCOMPARE(client.writeOn(1000, 10000), qint64(1000));
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.bytes().size(), baBefore.size() + 1000, 30000);
        const int iHolder = 0;
        m_pThread->holdDelivery(&iHolder);
        client.writeOn(64 * 1024 * 1024, 300);
        QList<qsizetype> lChunks;
        QObject context;
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &context,
                [&lChunks](const Message& msg) { lChunks.append(msg.m_baPayload.size()); });
        m_pThread->stopDevice();
        QVERIFY(!lChunks.isEmpty());
        QCOMPARE(lChunks.last(), kDriversShare);
        m_pThread->resumeDelivery(&iHolder);
    }

    // A client that waits on a TCP server while another is served has a few KiB read into the program: a close
    // counts them with what the served connection held, for they were taken from the kernel and go with the device.
    void closeCountsWhatWaitingClientsWereRead()
    {
        const quint16 uPort = freeTcpPort();
        QVERIFY(openDevice(tcpServerKeys(uPort)));
        auto pFirst = connectClient(false, uPort, QString());
        QVERIFY(pFirst);
        pFirst->write("first");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("first"));
        WaitingClient waiting(uPort, QString(), 'w');
        QVERIFY(waiting.connected());
        QCOMPARE(waiting.writeOn(256 * 1024, 10000), qint64(256 * 1024));
        QTRY_VERIFY(waiting.readByTheServer() > 0);
        // Once the program has read what it reads of a waiting client, it reads no more.
        QTest::qWait(200);
        const qint64 iRead = waiting.readByTheServer();
        LogCapture log;
        m_pThread->close();
        QCOMPARE(droppedAtTheClose(log.lines()), iRead);
        QCOMPARE(m_sink.bytes(), QByteArray("first"));
    }

    // What a server is given while no client is connected is dropped, never kept for the next client, and the
    // log counts it in at most one line a second.
    void serverDropsDataWithoutClient_data()
    {
        addServerKinds();
    }

    void serverDropsDataWithoutClient()
    {
        QFETCH(bool, local);
        const quint16 uPort = freeTcpPort();
        QFile::remove(localName());
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(openDevice(serverKeys(local, uPort)));
        QCOMPARE(writeNow("x"), qint64(1));
        for (int i = 0; i < 50; ++i)
            send("for nobody");
        QTRY_COMPARE(droppedBytesLogged(log.lines()), qint64(1 + 50 * 10));
        QVERIFY(droppedLinesLogged(log.lines()) <= 2 + int(clock.elapsed() / 1000));

        auto pClient = connectClient(local, uPort, localName());
        QVERIFY(pClient);
        pClient->write("hello");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("hello"));
        send("after");
        QTRY_COMPARE(readSoFar(*pClient), QByteArray("after"));
    }

    // A server wired both ways to cat: client A sends and is gone before the echo comes back; the echo is
    // dropped, and client B, which connects later, gets nothing of A's.
    void echoForAGoneClientNeverReachesTheNext_data()
    {
        addServerKinds();
    }

    void echoForAGoneClientNeverReachesTheNext()
    {
        QFETCH(bool, local);
        const quint16 uPort = freeTcpPort();
        QFile::remove(m_strProject);
        QFile::remove(localName());
        auto pServer = openObject(QStringLiteral("ComDevice1"), serverKeys(local, uPort));
        QVERIFY(pServer);
        auto pCat = openObject(QStringLiteral("ComDevice2"), {{QStringLiteral("DeviceType"), QStringLiteral("Process")},
                                                              {QStringLiteral("DeviceName"), QStringLiteral("/bin/cat")}});
        QVERIFY(pCat);
        connect(pCat.get(), &ComObject::signalVMessage, pServer.get(), &ComObject::sendMessage);
        MessageSink fromClients;
        connect(pServer.get(), &ComObject::signalVMessage, &fromClients, &MessageSink::receive);
        auto* pDriver = static_cast<ComDeviceSocket*>(pServer->m_pThread->m_pComDevice);
        LogCapture log;

        auto pClientA = connectClient(local, uPort, localName());
        QVERIFY(pClientA);
        pClientA->write("secret of A");
        closeClient(*pClientA);
        QTRY_COMPARE(fromClients.texts(), QStringLiteral("secret of A"));
        // Only once the server has seen A go does the echo come back, so that it surely finds no client.
        QTRY_VERIFY(!pDriver->m_pTcpSocket && !pDriver->m_pLocalSocket);
        pCat->sendMessage(fromClients.m_lMessages.constFirst());
        QTRY_COMPARE(droppedBytesLogged(log.lines()), qint64(11));

        auto pClientB = connectClient(local, uPort, localName());
        QVERIFY(pClientB);
        pClientB->write("B:hello");
        QTRY_VERIFY(fromClients.texts().endsWith(QStringLiteral("B:hello")));
        pServer->sendMessage(textMessage(QStringLiteral("for B")));
        QTRY_COMPARE(readSoFar(*pClientB), QByteArray("for B"));
        pCat->close();
        pServer->close();
    }

    // An unfinished line of one peer is dropped when its connection ends, never glued to the next peer's data.
    void unfinishedLineOfAPeerIsNotGluedToTheNext_data()
    {
        addServerKinds();
    }

    void unfinishedLineOfAPeerIsNotGluedToTheNext()
    {
        QFETCH(bool, local);
        const quint16 uPort = freeTcpPort();
        QFile::remove(m_strProject);
        QFile::remove(localName());
        QVariantMap keys = serverKeys(local, uPort);
        keys.insert(QStringLiteral("LineMode"), true);
        keys.insert(QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n"));
        auto pServer = openObject(QStringLiteral("ComDevice1"), keys);
        QVERIFY(pServer);
        MessageSink lines;
        connect(pServer.get(), &ComObject::signalVMessage, &lines, &MessageSink::receive);
        LogCapture log;

        auto pPeer1 = connectClient(local, uPort, localName());
        QVERIFY(pPeer1);
        pPeer1->write("peer1-partial");
        closeClient(*pPeer1);
        auto pPeer2 = connectClient(local, uPort, localName());
        QVERIFY(pPeer2);
        pPeer2->write("peer2-line\n");
        QTRY_COMPARE(textsOf(lines), QStringList{QStringLiteral("peer2-line")});
        QVERIFY(log.lines().contains(QStringLiteral("MessageCollector::dropUnframed: ComDevice1: the link's peer "
                                                    "changed, 13 byte(s) of an unfinished line or frame dropped")));
        pServer->close();
    }

    // Stuffed frames (start FD, end FE, escape FC) that a client sends in three writes, the middle one behind a
    // stray end marker, and then an unfinished frame before it leaves: every complete frame arrives, in order,
    // and only the unfinished rest is dropped, with its size.
    void completeFramesOfALeavingPeerArrive_data()
    {
        addServerKinds();
    }

    void completeFramesOfALeavingPeerArrive()
    {
        QFETCH(bool, local);
        const quint16 uPort = freeTcpPort();
        QFile::remove(m_strProject);
        QFile::remove(localName());
        QVariantMap keys = serverKeys(local, uPort);
        keys.insert(QStringLiteral("BinaryMode"), true);
        keys.insert(QStringLiteral("ByteStuffingMode"), true);
        keys.insert(QStringLiteral("LineDelimiterReceive"), QStringLiteral("FC"));
        keys.insert(QStringLiteral("LineDelimiterSend"), QStringLiteral("FDFE"));
        auto pServer = openObject(QStringLiteral("ComDevice1"), keys);
        QVERIFY(pServer);
        MessageSink frames;
        connect(pServer.get(), &ComObject::signalVMessage, &frames, &MessageSink::receive);
        LogCapture log;

        auto pPeer = connectClient(local, uPort, localName());
        QVERIFY(pPeer);
        pPeer->write(QByteArray::fromHex("FD0102FE"));
        QTRY_COMPARE(textsOf(frames), QStringList{QStringLiteral("0102")});
        pPeer->write(QByteArray::fromHex("0708FEFD090AFE"));
        QTRY_COMPARE(textsOf(frames), (QStringList{QStringLiteral("0102"), QStringLiteral("090A")}));
        pPeer->write(QByteArray::fromHex("FD0B0CFE"));
        QTRY_COMPARE(textsOf(frames).size(), 3);
        pPeer->write(QByteArray::fromHex("FD0D"));
        QTRY_COMPARE(pServer->pendingBytes(), qsizetype(2));
        closeClient(*pPeer);
        QTRY_COMPARE(pServer->pendingBytes(), qsizetype(0));
        QCOMPARE(textsOf(frames),
                 (QStringList{QStringLiteral("0102"), QStringLiteral("090A"), QStringLiteral("0B0C")}));
        const QStringList lDrops = log.lines().filter(QStringLiteral("MessageCollector::dropUnframed"));
        QCOMPARE(lDrops, QStringList{QStringLiteral("MessageCollector::dropUnframed: ComDevice1: the link's peer "
                                                    "changed, 2 byte(s) of an unfinished line or frame dropped")});
        pServer->close();
    }

    // A TCP client that connects anew ("reopen") starts without the rest of the old connection.
    void reconnectedClientStartsWithoutTheOldRest()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QFile::remove(m_strProject);
        auto pClient = openObject(QStringLiteral("ComDevice1"),
                                  {{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                                   {QStringLiteral("Mode"), QStringLiteral("Client")},
                                   {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("RemotePort"), server.port()},
                                   {QStringLiteral("LineMode"), true},
                                   {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
        QVERIFY(pClient);
        MessageSink lines;
        connect(pClient.get(), &ComObject::signalVMessage, &lines, &MessageSink::receive);
        QTRY_COMPARE(server.count(), 1);
        server.send("old-partial");
        QTRY_COMPARE(pClient->pendingBytes(), qsizetype(11));
        pClient->sendCommand(textMessage(QStringLiteral("reopen")));
        QTRY_COMPARE(server.count(), 2);
        QTRY_COMPARE(pClient->pendingBytes(), qsizetype(0));
        server.send("new-line\n", 1);
        QTRY_COMPARE(textsOf(lines), QStringList{QStringLiteral("new-line")});
        pClient->close();
    }

    void tcpServerReopensOnSamePort()
    {
        const quint16 uPort = freeTcpPort();
        QVERIFY(openDevice(tcpServerKeys(uPort)));
        auto pClient = connectServedClient(uPort, "one");
        QVERIFY(pClient);
        m_pThread->close();
        // The connection was closed but is still there: the notification of its end deleted nothing.
        QVERIFY(inDriverThread([this] {
            return driver()->m_pTcpSocket && driver()->m_pTcpSocket->state() == QAbstractSocket::UnconnectedState;
        }));
        QTRY_COMPARE(pClient->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(m_pThread->open(kKey));
        m_pThread->startDevice();
        QVERIFY(connectServedClient(uPort, "two"));
    }

    // A line whose end is still in the link when the device stops stays unfinished; the close drops it, counted, so
    // that what the device took in is in the log file or in a drop line.
    void unfinishedLineIsCountedAtTheClose()
    {
        // The silence after which the rest would leave as a line of its own does not come within the test.
        const int iTimeoutMs = std::exchange(MessageCollector::s_iDelimiterTimeoutMs, 600000);
        const auto restore = qScopeGuard([iTimeoutMs] { MessageCollector::s_iDelimiterTimeoutMs = iTimeoutMs; });
        SendAndClosePeer peer(SendAndClosePeer::Listens, "one\ntwo\nthr", SendAndClosePeer::Stays);
        QFile::remove(m_strProject);
        auto pObject = openObject(kKey, {{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                                         {QStringLiteral("Mode"), QStringLiteral("Client")},
                                         {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                                         {QStringLiteral("RemotePort"), peer.port()},
                                         {QStringLiteral("LineMode"), true},
                                         {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")}});
        QVERIFY(pObject);
        MessageSink lines;
        connect(pObject.get(), &ComObject::signalVMessage, &lines, &MessageSink::receive);
        QTRY_COMPARE(textsOf(lines), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QTRY_COMPARE(pObject->pendingBytes(), qsizetype(3));
        LogCapture log;
        pObject->stopDevice();
        QCOMPARE(log.lines().filter(QStringLiteral("MessageCollector::dropUnframed")), QStringList());
        pObject->close();
        QCOMPARE(log.lines().filter(QStringLiteral("MessageCollector::dropUnframed")),
                 QStringList{QStringLiteral("MessageCollector::dropUnframed: ComDevice1: the device closed, 3 byte(s) of "
                                            "an unfinished line or frame dropped")});
        QCOMPARE(textsOf(lines).size(), 2);
    }

    void tcpComObjectFramesLines()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QFile::remove(m_strProject);
        writeGroup(m_strProject, kKey,
                   {{QStringLiteral("DeviceType"), QStringLiteral("Socket")},
                    {QStringLiteral("Title"), QStringLiteral("Sock")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                    {QStringLiteral("Mode"), QStringLiteral("Client")},
                    {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("RemotePort"), server.port()},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("LineDelimiterSend"), QStringLiteral("\r\n")}});
        ComObject object(m_strProject, kKey);
        MessageSink lines;
        connect(&object, &ComObject::signalVMessage, &lines, &MessageSink::receive);
        QVERIFY(object.open(kKey));
        object.startDevice();
        QTRY_COMPARE(server.count(), 1);
        server.send("one\ntw");
        QTRY_COMPARE(lines.m_lMessages.size(), 1);
        server.send("o\nthree\n");
        QTRY_COMPARE(lines.m_lMessages.size(), 3);
        QStringList lTexts;
        for (const Message& msg : std::as_const(lines.m_lMessages)) {
            lTexts.append(msg.m_strPayload);
            QCOMPARE(msg.m_strSource, QStringLiteral("Sock"));
        }
        QCOMPARE(lTexts, QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        object.sendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("hello"), QString()));
        QTRY_COMPARE(server.received(), QByteArray("hello\r\n"));
        object.close();
    }

    // ---- local sockets ----------------------------------------------------------------------------------------

    void localServerExchangesData_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::newRow("fresh name") << false;
        QTest::newRow("stale socket file of an earlier run") << true;
    }

    void localServerExchangesData()
    {
        QFETCH(bool, stale);
        const QVariantMap keys = localKeys(QStringLiteral("Server"));
        const QString strName = keys.value(QStringLiteral("LocalAddress")).toString();
        QFile::remove(strName);
        if (stale)
            QVERIFY(leaveStaleSocketFile(strName));
        QVERIFY(openDevice(keys));
        // Only the user may connect.
        QCOMPARE(QFileInfo(strName).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QLocalSocket client;
        client.connectToServer(strName);
        QVERIFY(client.waitForConnected(10000));
        client.write(allByteValues());
        QTRY_COMPARE(m_sink.bytes(), allByteValues());
        send("answer");
        QTRY_COMPARE(readSoFar(client), QByteArray("answer"));
    }

    // A name that a running server answers on is not taken from it.
    void localServerLeavesRunningServerAlone()
    {
        const QVariantMap keys = localKeys(QStringLiteral("Server"));
        const QString strName = keys.value(QStringLiteral("LocalAddress")).toString();
        QFile::remove(strName);
        QLocalServer running;
        QVERIFY(running.listen(strName));
        QVERIFY(!openDevice(keys));
        QLocalSocket client;
        client.connectToServer(strName);
        QVERIFY(client.waitForConnected(10000));
        QTRY_VERIFY(running.hasPendingConnections());
    }

    void localServerLeavesOtherFilesAlone()
    {
        const QVariantMap keys = localKeys(QStringLiteral("Server"));
        const QString strName = keys.value(QStringLiteral("LocalAddress")).toString();
        QFile file(strName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a socket");
        file.close();
        QVERIFY(!openDevice(keys));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a socket"));
        file.close();
        QFile::remove(strName);
    }

    void localServerServesWaitingClientNext()
    {
        const QVariantMap keys = localKeys(QStringLiteral("Server"));
        const QString strName = keys.value(QStringLiteral("LocalAddress")).toString();
        QVERIFY(openDevice(keys));
        auto pFirst = std::make_unique<QLocalSocket>();
        pFirst->connectToServer(strName);
        QVERIFY(pFirst->waitForConnected(10000));
        pFirst->write("first");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("first"));
        QLocalSocket second;
        second.connectToServer(strName);
        QVERIFY(second.waitForConnected(10000));
        second.write("second");
        QVERIFY(second.waitForBytesWritten(10000));
        pFirst->write("+more");
        QTRY_COMPARE(m_sink.bytes(), QByteArray("first+more"));
        pFirst->disconnectFromServer();
        QTRY_COMPARE(m_sink.bytes(), QByteArray("first+moresecond"));
        send("to second");
        QTRY_COMPARE(readSoFar(second), QByteArray("to second"));
    }

    void localClientExchangesData()
    {
        const QVariantMap keys = localKeys(QStringLiteral("Client"));
        const QString strName = keys.value(QStringLiteral("LocalAddress")).toString();
        QFile::remove(strName);
        QLocalServer server;
        QVERIFY(server.listen(strName));
        QVERIFY(openDevice(keys));
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket* pPeer = server.nextPendingConnection();
        pPeer->write(allByteValues());
        QTRY_COMPARE(m_sink.bytes(), allByteValues());
        send("answer");
        QTRY_COMPARE(readSoFar(*pPeer), QByteArray("answer"));
        pPeer->disconnectFromServer();
        QTRY_VERIFY(inDriverThread([this] { return driver()->m_pLocalSocket == nullptr; }));
        QCOMPARE(writeNow("x"), qint64(-1));
    }

    void localClientWithoutServerFailsToOpen()
    {
        const QVariantMap keys = localKeys(QStringLiteral("Client"));
        QFile::remove(keys.value(QStringLiteral("LocalAddress")).toString());
        LogCapture log;
        QVERIFY(!openDevice(keys));
        QCOMPARE(log.lines().filter(QStringLiteral("ComDeviceSocket::open:")).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestComDeviceSocket)

#include "tst_comdevicesocket.moc"
