// The socket device over UDP: datagrams with its peer or the target a message names, and multicast.

#include "sockettestsupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Multicast group shared by the route check and the multicast test; it lies inside the range that
// multicastRange accepts.
const QString kGroup = QStringLiteral("239.255.77.1");

// Reads every pending datagram and joins them, each followed by '|', so "d1" then "d2" gives
// "d1|d2|" and an empty datagram gives "|"; sender ports are appended in the same order when a
// list is given.
QByteArray datagramsOf(QUdpSocket& socket, QList<quint16>* plSenderPorts = nullptr)
{
    QByteArray baAll;
    while (socket.hasPendingDatagrams()) {
        // At least one byte, so a zero-size datagram still has a buffer to be read into and is
        // taken out of the queue.
        QByteArray ba(qMax<qint64>(socket.pendingDatagramSize(), 1), Qt::Uninitialized);
        quint16 uPort = 0;
        const qint64 iSize = socket.readDatagram(ba.data(), ba.size(), nullptr, &uPort);
        baAll += ba.left(iSize) + '|';
        if (plSenderPorts)
            plSenderPorts->append(uPort);
    }
    return baAll;
}

// Whether multicast to the test group stays on the loopback interface here.
bool multicastRouteOnLoopback()
{
    const QString strIp = QStandardPaths::findExecutable(QStringLiteral("ip"));
    // Without the ip tool the route counts as not on loopback, and the multicast test takes the
    // namespace path.
    if (strIp.isEmpty())
        return false;
    QProcess ip;
    ip.start(strIp, {QStringLiteral("-o"), QStringLiteral("route"), QStringLiteral("get"), kGroup});
    // A timeout after ten seconds or a non-zero exit also counts as no loopback route.
    if (!ip.waitForFinished(10000) || ip.exitCode() != 0)
        return false;
    return QString::fromLocal8Bit(ip.readAllStandardOutput()).contains(QStringLiteral(" dev lo "));
}

} // namespace

class TestComDeviceSocketUdp : public QObject, private SocketDeviceFixture
{
    Q_OBJECT

private:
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

private Q_SLOTS:
    void initTestCase() { initProject(); }
    void cleanup() { closeDevice(); }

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
        // QTRY_VERIFY re-evaluates the expression, so datagrams arriving over several polls add up
        // in baReceived until they read "d1|d2|".
        QTRY_VERIFY((baReceived += datagramsOf(peer, &lSenderPorts)) == "d1|d2|");
        // Both datagrams must leave from the configured local port, in client and server mode
        // alike.
        QCOMPARE(lSenderPorts, QList<quint16>({uLocalPort, uLocalPort}));

        // The peer's answers reach the transmit socket, anyone else's the receive socket: both are read.
        peer.writeDatagram("p1", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("p1"));
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        other.writeDatagram("o1", QHostAddress::LocalHost, uLocalPort);
        other.writeDatagram("o2", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("p1o1o2"));
        // Three messages: one per datagram, none merged.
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
        // The empty datagram comes first; the sink gets only "after", and the log shows the empty
        // one was read and reported.
        other.writeDatagram(QByteArray(), QHostAddress::LocalHost, uLocalPort);
        other.writeDatagram("after", QHostAddress::LocalHost, uLocalPort);
        QTRY_COMPARE(m_sink.bytes(), QByteArray("after"));
        QVERIFY(log.lines().contains(QStringLiteral("ComDeviceSocket::read: received empty message!")));
    }

    void udpTargetOverride_data()
    {
        // %1 and %2 are replaced by the ports of the first and second socket; peer says which of
        // them must receive the datagram.
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<int>("peer");
        QTest::newRow("address and port") << QStringLiteral("TargetAddress=127.0.0.1,TargetPort=%2") << 2;
        // The extra '=' is skipped, so the address still parses as 127.0.0.1.
        QTest::newRow("one more equals sign") << QStringLiteral("TargetAddress==127.0.0.1,TargetPort=%2") << 2;
        // A port without an address does not apply, so the datagram goes to the configured peer,
        // the first socket.
        QTest::newRow("port alone changes nothing") << QStringLiteral("TargetPort=%2") << 1;
        // The blank makes " TargetPort" unrecognised, so only the address applies and the port
        // stays the first socket's.
        QTest::newRow("blank after the comma: address only")
            << QStringLiteral("TargetAddress=127.0.0.1, TargetPort=%2") << 1;
        // The second TargetPort replaces the first, sending to the first socket.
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
        // replace works in place, so a copy of metadata is edited.
        send("data", QString(metadata)
                         .replace(QStringLiteral("%1"), QString::number(first.localPort()))
                         .replace(QStringLiteral("%2"), QString::number(second.localPort())));
        QUdpSocket& target = peer == 1 ? first : second;
        QUdpSocket& notTarget = peer == 1 ? second : first;
        QTRY_VERIFY(target.hasPendingDatagrams());
        QCOMPARE(datagramsOf(target), QByteArray("data|"));
        // Checked only after the target has its datagram, so a stray copy would most likely have
        // arrived by now.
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
        // A port that is not a number, or above 65535 as in 70000, becomes 0 while the address
        // still applies.
        QTest::newRow("port that is no number") << QStringLiteral("TargetAddress=10.0.0.1,TargetPort=x") << true
                                                << QStringLiteral("10.0.0.1") << 0;
        QTest::newRow("port out of range") << QStringLiteral("TargetAddress=10.0.0.1,TargetPort=70000") << true
                                           << QStringLiteral("10.0.0.1") << 0;
        // The key is matched case-sensitively, so nothing changes.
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
        // QHostAddress(quint32) turns the number from ipv4FromText back into text for the
        // comparison.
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
        // An empty remote address with port 0 leaves nothing to send to, so writes return -1 while
        // receiving still works.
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
        // Shared, reusable binding lets the device's receive socket bind the same port, which is
        // checked below.
        QVERIFY(member.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        const quint16 uGroupPort = member.localPort();
        QVERIFY(member.joinMulticastGroup(group));
        // Local port 0 with the group as remote: the receive socket must end up on the group's
        // port.
        QVERIFY(openDevice(udpKeys(0, kGroup, uGroupPort)));
        // The port is read inside the driver thread through inDriverThread.
        QCOMPARE(inDriverThread([this] { return driver()->m_pUdpSocketRx->localPort(); }), uGroupPort);

        send("from device");
        QTRY_VERIFY(member.hasPendingDatagrams());
        QCOMPARE(datagramsOf(member), QByteArray("from device|"));
        member.writeDatagram("from member", group, uGroupPort);
        // The device's own datagram came back before this one; it was dropped.
        QTRY_COMPARE(m_sink.bytes(), QByteArray("from member"));
        // One message only: the device's own looped-back datagram was not delivered to the sink.
        QCOMPARE(m_sink.m_lMessages.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestComDeviceSocketUdp)

#include "tst_comdevicesocketudp.moc"
