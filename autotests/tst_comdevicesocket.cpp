#include "devicetestsupport.h"
#include "inthreadof.h"
#include "devices/comdevicesocket.h"
#include "devices/comobject.h"
#include "devices/comthread.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

const QString kKey = QStringLiteral("ComDevice1");
const QString kGroup = QStringLiteral("239.255.77.1");

QByteArray allByteValues()
{
    QByteArray ba;
    for (int i = 0; i < 256; ++i)
        ba.append(char(i));
    return ba;
}

Message bytesMessage(const QByteArray& baData, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), baData, strMetadata);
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

QByteArray datagramsOf(QUdpSocket& socket, QList<quint16>* plSenderPorts = nullptr)
{
    QByteArray baAll;
    while (socket.hasPendingDatagrams()) {
        QByteArray ba(qMax<qint64>(socket.pendingDatagramSize(), 1), Qt::Uninitialized);
        quint16 uPort = 0;
        const qint64 iSize = socket.readDatagram(ba.data(), ba.size(), nullptr, &uPort);
        baAll += ba.left(iSize) + '|';
        if (plSenderPorts)
            plSenderPorts->append(uPort);
    }
    return baAll;
}

bool hasIpv6Loopback()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHostIPv6, 0);
}

// Whether multicast to the test group stays on the loopback interface here.
bool multicastRouteOnLoopback()
{
    const QString strIp = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (strIp.isEmpty())
        return false;
    QProcess ip;
    ip.start(strIp, {QStringLiteral("-o"), QStringLiteral("route"), QStringLiteral("get"), kGroup});
    if (!ip.waitForFinished(10000) || ip.exitCode() != 0)
        return false;
    return QString::fromLocal8Bit(ip.readAllStandardOutput()).contains(QStringLiteral(" dev lo "));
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

int droppedLinesLogged(const QStringList& lLines)
{
    int iLines = 0;
    for (const QString& strLine : lLines)
        iLines += strLine.contains(QStringLiteral("no peer connected")) ? 1 : 0;
    return iLines;
}

Message textMessage(const QString& strText)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, QString());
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

class TestComDeviceSocket : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;
    std::unique_ptr<ComThread> m_pThread;
    MessageSink m_sink;
    QHash<QIODevice*, QByteArray> m_hRead;

    // Everything the test's end of a connection has received so far (QTRY_COMPARE evaluates its argument twice).
    const QByteArray& readSoFar(QIODevice& device)
    {
        QByteArray& baRead = m_hRead[&device];
        baRead += device.readAll();
        return baRead;
    }

    // Opens group ComDevice1 of type "Socket" with these keys on a fresh device thread and starts reading.
    bool openDevice(const QVariantMap& keys)
    {
        QFile::remove(m_strProject);
        QVariantMap allKeys = keys;
        allKeys.insert(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
        allKeys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        writeGroup(m_strProject, kKey, allKeys);
        m_pThread = std::make_unique<ComThread>(m_strProject, kKey, DT_SOCKET, QString());
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        if (!m_pThread->open(kKey))
            return false;
        m_pThread->startDevice();
        return true;
    }

    ComDeviceSocket* driver() const { return static_cast<ComDeviceSocket*>(m_pThread->m_pComDevice); }

    // Runs f in the driver's thread and returns its result.
    template <class F>
    auto inDriverThread(F f) -> decltype(f())
    {
        return inThreadOf(driver(), f);
    }

    qint64 writeNow(const QByteArray& baData, const QString& strMetadata = QString())
    {
        return inDriverThread([&] { return driver()->write(baData, strMetadata); });
    }

    void send(const QByteArray& baData, const QString& strMetadata = QString())
    {
        m_pThread->slotSendMessage(bytesMessage(baData, strMetadata));
    }

    static QVariantMap tcpServerKeys(quint16 uPort, const QString& strAddress = QString())
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Tcp")},
                {QStringLiteral("Mode"), QStringLiteral("Server")},
                {QStringLiteral("LocalAddress"), strAddress},
                {QStringLiteral("LocalPort"), uPort}};
    }

    static QVariantMap udpKeys(quint16 uLocalPort, const QString& strRemote, quint16 uRemotePort,
                               const QString& strMode = QStringLiteral("Client"))
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Udp")},
                {QStringLiteral("Mode"), strMode},
                {QStringLiteral("LocalAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("LocalPort"), uLocalPort},
                {QStringLiteral("RemoteAddress"), strRemote},
                {QStringLiteral("RemotePort"), uRemotePort}};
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

    // A device object on group strKey of the project file with these keys (type "Socket" unless given).
    std::unique_ptr<ComObject> openObject(const QString& strKey, const QVariantMap& keys)
    {
        QVariantMap allKeys = keys;
        if (!allKeys.contains(QStringLiteral("DeviceType")))
            allKeys.insert(QStringLiteral("DeviceType"), QStringLiteral("Socket"));
        allKeys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        allKeys.insert(QStringLiteral("Title"), strKey);
        writeGroup(m_strProject, strKey, allKeys);
        auto pObject = std::make_unique<ComObject>(m_strProject, strKey);
        if (!pObject->open(strKey))
            return nullptr;
        pObject->startDevice();
        return pObject;
    }

    static QStringList textsOf(const MessageSink& sink)
    {
        QStringList lTexts;
        for (const Message& msg : sink.m_lMessages)
            lTexts.append(msg.m_strPayload);
        return lTexts;
    }

    static QVariantMap telnetKeys(quint16 uPort)
    {
        return {{QStringLiteral("Protocol"), QStringLiteral("Telnet")},
                {QStringLiteral("Mode"), QStringLiteral("Client")},
                {QStringLiteral("RemoteAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("RemotePort"), uPort},
                {QStringLiteral("User"), QStringLiteral("admin")},
                {QStringLiteral("Password"), QStringLiteral("pa55word")},
                {QStringLiteral("LineDelimiterSend"), QStringLiteral("\r\n")}};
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
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    void cleanup()
    {
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_sink.m_lMessages.clear();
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

    void tcpServerDeliversWaitingClientThatLeft()
    {
        const quint16 uPort = freeTcpPort();
        QVERIFY(openDevice(tcpServerKeys(uPort)));
        auto pFirst = connectServedClient(uPort, "first");
        QVERIFY(pFirst);
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, uPort);
            QVERIFY(leaving.waitForConnected(10000));
            leaving.write("left:early");
            QVERIFY(leaving.waitForBytesWritten(10000));
            leaving.disconnectFromHost();
        }
        pFirst->disconnectFromHost();
        QTRY_VERIFY(m_sink.bytes().endsWith("left:early"));
        // The one that left is not held: the next client is served.
        auto pThird = connectServedClient(uPort, "third");
        QVERIFY(pThird);
        send("to third");
        QTRY_COMPARE(readSoFar(*pThird), QByteArray("to third"));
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

    // ---- UDP --------------------------------------------------------------------------------------------------

    void udpExchangesDatagrams_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("client") << QStringLiteral("Client");
        QTest::newRow("server") << QStringLiteral("Server");
    }

    void udpExchangesDatagrams()
    {
        QFETCH(QString, mode);
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        const quint16 uLocalPort = freeUdpPort();
        QVERIFY(openDevice(udpKeys(uLocalPort, QStringLiteral("127.0.0.1"), peer.localPort(), mode)));
        send("d1");
        send("d2");
        QList<quint16> lSenderPorts;
        QByteArray baReceived;
        QTRY_VERIFY((baReceived += datagramsOf(peer, &lSenderPorts)) == "d1|d2|");
        QCOMPARE(lSenderPorts, QList<quint16>({uLocalPort, uLocalPort}));

        // The peer's answers reach the transmit socket, anyone else's the receive socket: both are read.
        peer.writeDatagram("p1", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("p1"));
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        other.writeDatagram("o1", QHostAddress::LocalHost, uLocalPort);
        other.writeDatagram("o2", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("p1o1o2"));
        QCOMPARE(m_sink.m_lMessages.size(), 3);
    }

    // An empty datagram is taken out of the socket, so the ones behind it are still received.
    void udpEmptyDatagramDoesNotBlock()
    {
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        const quint16 uLocalPort = freeUdpPort();
        QVERIFY(openDevice(udpKeys(uLocalPort, QStringLiteral("127.0.0.1"), peer.localPort())));
        LogCapture log;
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        other.writeDatagram(QByteArray(), QHostAddress::LocalHost, uLocalPort);
        other.writeDatagram("after", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("after"));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::read: received empty message!")));
    }

    void udpTargetOverride_data()
    {
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<int>("peer");
        QTest::newRow("address and port") << QStringLiteral("TargetAddress=127.0.0.1,TargetPort=%2") << 2;
        QTest::newRow("one more equals sign") << QStringLiteral("TargetAddress==127.0.0.1,TargetPort=%2") << 2;
        QTest::newRow("port alone changes nothing") << QStringLiteral("TargetPort=%2") << 1;
        QTest::newRow("blank after the comma: address only")
            << QStringLiteral("TargetAddress=127.0.0.1, TargetPort=%2") << 1;
        QTest::newRow("later portion wins") << QStringLiteral("TargetAddress=127.0.0.1,TargetPort=%2,TargetPort=%1") << 1;
    }

    void udpTargetOverride()
    {
        QFETCH(QString, metadata);
        QFETCH(int, peer);
        QUdpSocket first;
        QUdpSocket second;
        QVERIFY(first.bind(QHostAddress::LocalHost, 0));
        QVERIFY(second.bind(QHostAddress::LocalHost, 0));
        QVERIFY(openDevice(udpKeys(freeUdpPort(), QStringLiteral("127.0.0.1"), first.localPort())));
        send("data", QString(metadata)
                         .replace(QStringLiteral("%1"), QString::number(first.localPort()))
                         .replace(QStringLiteral("%2"), QString::number(second.localPort())));
        QUdpSocket& target = peer == 1 ? first : second;
        QUdpSocket& notTarget = peer == 1 ? second : first;
        QTRY_VERIFY(target.hasPendingDatagrams());
        QCOMPARE(datagramsOf(target), QByteArray("data|"));
        QVERIFY(!notTarget.hasPendingDatagrams());
    }

    void targetOverrideParsing_data()
    {
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("example") << QStringLiteral("TargetAddress=192.168.1.20,TargetPort=5000") << true
                                 << QStringLiteral("192.168.1.20") << 5000;
        QTest::newRow("port alone") << QStringLiteral("TargetPort=5000") << false << QStringLiteral("1.2.3.4") << 7;
        QTest::newRow("double equals") << QStringLiteral("TargetAddress==10.0.0.1") << true << QStringLiteral("10.0.0.1") << 7;
        QTest::newRow("blank after comma") << QStringLiteral("TargetAddress=10.0.0.1, TargetPort=5000") << true
                                           << QStringLiteral("10.0.0.1") << 7;
        QTest::newRow("host name is no address") << QStringLiteral("TargetAddress=localhost") << true
                                                 << QStringLiteral("0.0.0.0") << 7;
        QTest::newRow("port that is no number") << QStringLiteral("TargetAddress=10.0.0.1,TargetPort=x") << true
                                                << QStringLiteral("10.0.0.1") << 0;
        QTest::newRow("port out of range") << QStringLiteral("TargetAddress=10.0.0.1,TargetPort=70000") << true
                                           << QStringLiteral("10.0.0.1") << 0;
        QTest::newRow("case matters") << QStringLiteral("targetaddress=10.0.0.1") << false << QStringLiteral("1.2.3.4") << 7;
        QTest::newRow("contained, not at a portion start") << QStringLiteral("xTargetAddress=10.0.0.1,TargetPort=9") << true
                                                         << QStringLiteral("1.2.3.4") << 9;
    }

    void targetOverrideParsing()
    {
        QFETCH(QString, metadata);
        QFETCH(bool, applies);
        QFETCH(QString, address);
        QFETCH(int, port);
        quint32 uAddress = ComDeviceSocket::ipv4FromText(QStringLiteral("1.2.3.4"));
        quint16 uPort = 7;
        QCOMPARE(ComDeviceSocket::applyTargetOverride(metadata, uAddress, uPort), applies);
        QCOMPARE(QHostAddress(uAddress).toString(), address);
        QCOMPARE(int(uPort), port);
    }

    // 0.0.0.0 would address this host itself; such a datagram is refused instead.
    void udpInvalidTargetIsRefused()
    {
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        QVERIFY(openDevice(udpKeys(freeUdpPort(), QStringLiteral("127.0.0.1"), peer.localPort())));
        QCOMPARE(writeNow("bad", QStringLiteral("TargetAddress=no.such.address")), qint64(-1));
        QCOMPARE(writeNow("good"), qint64(4));
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QCOMPARE(datagramsOf(peer), QByteArray("good|"));
    }

    // Without a peer address the pair only receives.
    void udpWithoutPeerOnlyReceives()
    {
        const quint16 uLocalPort = freeUdpPort();
        QVERIFY(openDevice(udpKeys(uLocalPort, QString(), 0)));
        QCOMPARE(writeNow("x"), qint64(-1));
        QUdpSocket other;
        other.writeDatagram("in", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("in"));
    }

    void multicastRange_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("group");
        QTest::newRow("239.1.2.3") << QStringLiteral("239.1.2.3") << true;
        QTest::newRow("224.0.0.0") << QStringLiteral("224.0.0.0") << true;
        QTest::newRow("239.255.255.255") << QStringLiteral("239.255.255.255") << true;
        QTest::newRow("240.0.0.1") << QStringLiteral("240.0.0.1") << false;
        QTest::newRow("223.255.255.255") << QStringLiteral("223.255.255.255") << false;
        QTest::newRow("no address") << QString() << false;
    }

    void multicastRange()
    {
        QFETCH(QString, address);
        QFETCH(bool, group);
        QCOMPARE(ComDeviceSocket::isMulticastGroup(ComDeviceSocket::ipv4FromText(address)), group);
    }

    void udpMulticastOnLoopback()
    {
        if (!multicastRouteOnLoopback()) {
            // Never join a group on a real interface: run in a network namespace of our own that has only lo.
            if (inPrivateNetworkNamespace())
                QFAIL("the private network namespace has no multicast route on lo");
            const NamespaceRun run = runInPrivateNetworkNamespace(
                QStringLiteral("ip link set lo up && ip route add 224.0.0.0/4 dev lo"), this, "udpMulticastOnLoopback");
            if (!run.bMade)
                QSKIP(qPrintable(QStringLiteral("multicast to the test group does not stay on lo here, and no private "
                                                "network namespace can be made: ")
                                 + run.strOutput));
            QVERIFY2(run.bPassed, qPrintable(run.strOutput));
            return;
        }
        const QHostAddress group(kGroup);
        QUdpSocket member;
        QVERIFY(member.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        const quint16 uGroupPort = member.localPort();
        QVERIFY(member.joinMulticastGroup(group));
        QVERIFY(openDevice(udpKeys(0, kGroup, uGroupPort)));
        QCOMPARE(inDriverThread([this] { return driver()->m_pUdpSocketRx->localPort(); }), uGroupPort);

        send("from device");
        QTRY_VERIFY(member.hasPendingDatagrams());
        QCOMPARE(datagramsOf(member), QByteArray("from device|"));
        member.writeDatagram("from member", group, uGroupPort);
        // The device's own datagram came back before this one; it was dropped.
        QTRY_COMPARE(m_sink.bytes(), QByteArray("from member"));
        QCOMPARE(m_sink.m_lMessages.size(), 1);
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

    // ---- Telnet -----------------------------------------------------------------------------------------------

    // The send delimiter is the configured one until the first text arrives, a line feed from then on. The user
    // name is text (UTF-8), the delimiter after it framing (one byte per character).
    void telnetLogsInAndExchangesData_data()
    {
        QTest::addColumn<QByteArray>("banner");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("userBytes");
        QTest::addColumn<QByteArray>("lineEnd");
        const QString strAdmin = QStringLiteral("admin");
        QTest::newRow("prompt first") << QByteArray() << QStringLiteral("\r\n") << strAdmin << QByteArray("admin")
                                      << QByteArray("\r\n");
        QTest::newRow("banner first") << QByteArray("Welcome\r\n") << QStringLiteral("\r\n") << strAdmin
                                      << QByteArray("admin") << QByteArray("\n");
        QTest::newRow("delimiter beyond ASCII, user beyond ASCII")
            << QByteArray() << QStringLiteral("\u00a7\u00ff") << QStringLiteral("j\u00f6rg")
            << QByteArray("j\xC3\xB6rg") << QByteArray("\xA7\xFF\xFF", 3);
    }

    void telnetLogsInAndExchangesData()
    {
        QFETCH(QByteArray, banner);
        QFETCH(QString, delimiter);
        QFETCH(QString, user);
        QFETCH(QByteArray, userBytes);
        QFETCH(QByteArray, lineEnd);
        TestTcpServer server;
        QVERIFY(server.listen());
        LogCapture log;
        QVariantMap keys = telnetKeys(server.port());
        keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        keys.insert(QStringLiteral("User"), user);
        QVERIFY(openDevice(keys));
        QTRY_COMPARE(server.count(), 1);
        server.send(QByteArray("\xFF\xFD\x18\xFF\xFB\x01", 6));
        QTRY_COMPARE(server.received(), QByteArray("\xFF\xFC\x18\xFF\xFE\x01", 6));
        server.connection()->readAll();
        server.m_lReceived[0].clear();
        if (!banner.isEmpty()) {
            server.send(banner);
            QTRY_COMPARE(m_sink.texts(), QString::fromLatin1(banner));
        }
        server.send("login: ");
        QTRY_COMPARE(server.received(), userBytes + lineEnd);
        server.send("Password: ");
        QTRY_COMPARE(server.received(), userBytes + lineEnd + "pa55word" + lineEnd);
        server.send("\r\n$ ");
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("\r\n$ \n")));
        QCOMPARE(m_sink.texts(), QString::fromLatin1(banner) + QStringLiteral("login: \nPassword: \n\r\n$ \n"));

        server.m_lReceived[0].clear();
        send(QByteArray("a\xFF" "b", 3));
        QTRY_COMPARE(server.received(), QByteArray("a\xFF\xFF" "b\n", 5));
        server.send("abc");
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("$ \nabc\n")));
        server.send("line\n");
        QTRY_VERIFY(m_sink.texts().endsWith(QStringLiteral("abc\nline\n")));

        for (const QString& strLine : log.lines())
            QVERIFY2(!strLine.contains(QStringLiteral("pa55word")), qPrintable(strLine));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::telnetLoginRequired")));
    }

    // Each line reaches the Telnet server with one line end, whether the device object's line framing added it
    // or the Telnet link does.
    void telnetSendsEachLineOnce_data()
    {
        QTest::addColumn<bool>("lineMode");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("wire");
        const QStringList lHello{QStringLiteral("hello 1"), QStringLiteral("hello 2")};
        QTest::newRow("line framing, LF") << true << QStringLiteral("\n") << lHello << QByteArray("hello 1\nhello 2\n");
        QTest::newRow("no framing, LF") << false << QStringLiteral("\n") << lHello << QByteArray("hello 1\nhello 2\n");
        QTest::newRow("line framing, CR LF") << true << QStringLiteral("\r\n") << lHello
                                             << QByteArray("hello 1\r\nhello 2\r\n");
        QTest::newRow("no framing, text ends with LF")
            << false << QStringLiteral("\r\n") << QStringList{QStringLiteral("ls\n")} << QByteArray("ls\n");
        QTest::newRow("no framing, UTF-8 text") << false << QStringLiteral("\n")
                                                << QStringList{QStringLiteral("caf\u00e9")} << QByteArray("caf\xC3\xA9\n");
        // A delimiter beyond ASCII goes out one byte per character, whichever side adds it, after UTF-8 text.
        QTest::newRow("line framing, delimiter beyond ASCII")
            << true << QStringLiteral("\u00a7") << QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("ls")}
            << QByteArray("caf\xC3\xA9\xA7ls\xA7");
        QTest::newRow("no framing, delimiter beyond ASCII")
            << false << QStringLiteral("\u00a7") << QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("ls")}
            << QByteArray("caf\xC3\xA9\xA7ls\xA7");
    }

    void telnetSendsEachLineOnce()
    {
        QFETCH(bool, lineMode);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, wire);
        TestTcpServer server;
        QVERIFY(server.listen());
        QFile::remove(m_strProject);
        QVariantMap keys = telnetKeys(server.port());
        keys.insert(QStringLiteral("LineMode"), lineMode);
        keys.insert(QStringLiteral("LineDelimiterSend"), delimiter);
        auto pObject = openObject(QStringLiteral("ComDevice1"), keys);
        QVERIFY(pObject);
        QTRY_COMPARE(server.count(), 1);
        for (const QString& strText : std::as_const(texts))
            pObject->sendMessage(textMessage(strText));
        QTRY_COMPARE(server.received(), wire);
        pObject->close();
    }

    void telnetCloseLogsOut()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QVERIFY(openDevice(telnetKeys(server.port())));
        QTRY_COMPARE(server.count(), 1);
        m_pThread->close();
        QTRY_COMPARE(server.received(), QByteArray("\xFF\xFD\x12", 3));
        QTRY_COMPARE(server.connection()->state(), QAbstractSocket::UnconnectedState);
    }

    void telnetThatLostItsServerRefusesData()
    {
        TestTcpServer server;
        QVERIFY(server.listen());
        QVERIFY(openDevice(telnetKeys(server.port())));
        QTRY_COMPARE(server.count(), 1);
        QCOMPARE(writeNow("x"), qint64(1));
        LogCapture log;
        server.connection()->disconnectFromHost();
        QTRY_VERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::telnetConnectionError: RemoteHostClosedError")));
        QCOMPARE(writeNow("y"), qint64(-1));
    }

    void telnetWithoutServerFailsToOpen()
    {
        LogCapture log;
        QVERIFY(!openDevice(telnetKeys(freeTcpPort())));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::open: TELNET: m_bTelnetClientOpened = false")));
    }
};

QTEST_GUILESS_MAIN(TestComDeviceSocket)

#include "tst_comdevicesocket.moc"
