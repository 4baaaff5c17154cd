// Capture and injection through the real capture library on "lo". Capturing needs root or CAP_NET_RAW; without
// them the capture tests skip and say why. Each test uses a UDP port of its own (held bound by the test, so
// that no other program sends to it) or a marker of its own.

#include "devicetestsupport.h"
#include "devices/pcap.h"
#include "devices/pcaplibrary.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// lo's Ethernet header of an IPv4 or IPv6 frame: both addresses zero, then the EtherType.
QByteArray loopbackHeader(quint16 uEtherType)
{
    return QByteArray(12, '\0') + byteValues({uEtherType >> 8, uEtherType & 0xff});
}

// A frame of 60 bytes for the local experimental EtherType 0x88B5, carrying the marker.
QByteArray experimentalFrame(const QByteArray& baMarker)
{
    QByteArray baFrame = byteValues({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0, 0, 0, 0, 1, 0x88, 0xb5});
    baFrame += baMarker;
    for (int i = 0; baFrame.size() < 60; ++i)
        baFrame.append(char(i));
    return baFrame;
}

// One read, then whether the marker has been captured so far.
bool readAndFind(Pcap& pcap, const MessageSink& sink, const QByteArray& baMarker)
{
    pcap.read(1000);
    return sink.bytes().contains(baMarker);
}

int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestPcap : public QObject
{
    Q_OBJECT

private:
    // A capture on lo with the filter, or a skip with the library's reason.
    std::unique_ptr<Pcap> captureOrSkip(const QString& strFilter, QString* pstrSkip);

private Q_SLOTS:
    // Without the library (these run first: loading is process-wide and never undone).
    void withoutLibraryNothingIsCalled();

    void loadLibrary();
    void openOnLoopback_data();
    void openOnLoopback();
    void failedOpenLeavesNoHandle_data();
    void failedOpenLeavesNoHandle();
    void longFrameIsCutToTheSnapshotLength();
    void waitingFramesComeFromOneRead();
    void injectedFrameIsCapturedByteForByte();
    void tooShortFrameIsRefused();
    void readOnQuietInterfaceReturns();
    void closeAndOpenLeaveNoDescriptor();
    void closeTwiceIsHarmless();
    void closeFromAFrameReceiver();
    void devicesListLoopback();
    void interfaceWithoutIpv4IsCaptured();
    void vanishedInterfaceIsReportedOnce();
};

std::unique_ptr<Pcap> TestPcap::captureOrSkip(const QString& strFilter, QString* pstrSkip)
{
    // Loaded here as well, so that a capture test run on its own finds the library.
    if (!isLibPcapLoaded()) {
        setLibPcapFileName(QStringLiteral("pcap"));
        loadOptionalLibraries();
    }
    auto pPcap = std::make_unique<Pcap>(QStringLiteral("lo"));
    if (pPcap->open(QStringLiteral("lo"), strFilter, 1))
        return pPcap;
    *pstrSkip = QStringLiteral("packet capture needs root or CAP_NET_RAW: ") + pPcap->m_strError;
    return nullptr;
}

#define CAPTURE_OR_SKIP(name, filter)                                                                             \
    QString strSkip_##name;                                                                                      \
    std::unique_ptr<Pcap> name = captureOrSkip(filter, &strSkip_##name);                                         \
    if (!name)                                                                                                   \
        QSKIP(qPrintable(strSkip_##name));

void TestPcap::withoutLibraryNothingIsCalled()
{
    QVERIFY(!isLibPcapLoaded());
    QVERIFY(!Pcap::loadDevices());
    QVERIFY(Pcap::getDevices().isEmpty());

    Pcap pcap(QStringLiteral("lo"));
    QVERIFY(!pcap.open(QStringLiteral("lo"), QString(), 1));
    QVERIFY(!pcap.m_strError.isEmpty());
    QVERIFY(!pcap.isOpen());
    QCOMPARE(pcap.read(1000), 0);
    QCOMPARE(pcap.write("0123456789abcdef", 16), qint64(-1));
    pcap.close();
}

void TestPcap::loadLibrary()
{
    setLibPcapFileName(QStringLiteral("pcap"));
    loadOptionalLibraries();
    QVERIFY(isLibPcapLoaded());
}

void TestPcap::openOnLoopback_data()
{
    QTest::addColumn<bool>("bFilter");
    QTest::newRow("no filter") << false;
    QTest::newRow("udp port") << true;
}

void TestPcap::openOnLoopback()
{
    QFETCH(bool, bFilter);
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    const QString strFilter = bFilter ? QStringLiteral("udp port %1").arg(receiver.localPort()) : QString();
    CAPTURE_OR_SKIP(pPcap, strFilter);
    QVERIFY(pPcap->isOpen());
    QVERIFY(pPcap->m_strError.isEmpty());

    MessageSink sink;
    connect(pPcap.get(), &Pcap::signalDataReceived, &sink, &MessageSink::receive);
    const QByteArray baMarker = "open-on-loopback-" + QByteArray::number(receiver.localPort());
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(baMarker, QHostAddress::LocalHost, receiver.localPort()), qint64(baMarker.size()));
    QTRY_VERIFY(readAndFind(*pPcap, sink, baMarker));
    if (bFilter) {
        for (const Message& msg : sink.m_lMessages)
            QVERIFY(msg.m_baPayload.endsWith(baMarker));
    }
}

void TestPcap::failedOpenLeavesNoHandle_data()
{
    QTest::addColumn<QString>("strDevice");
    QTest::addColumn<QString>("strFilter");
    QTest::addColumn<QString>("strError");
    QTest::newRow("filter that does not compile") << QStringLiteral("lo") << QStringLiteral("udp prot 1")
                                                  << QStringLiteral("syntax error");
    QTest::newRow("no such interface") << QStringLiteral("nosuch0") << QString()
                                       << QStringLiteral("see \"Packet capture rights\" in the README");
}

void TestPcap::failedOpenLeavesNoHandle()
{
    QFETCH(QString, strDevice);
    QFETCH(QString, strFilter);
    QFETCH(QString, strError);
    {
        CAPTURE_OR_SKIP(pProbe, QString());
    }
    LogCapture log;
    Pcap pcap(strDevice);
    QVERIFY(!pcap.open(strDevice, strFilter, 1));
    QVERIFY2(pcap.m_strError.contains(strError), qPrintable(pcap.m_strError));
    QVERIFY(!pcap.isOpen());
    QCOMPARE(pcap.read(1000), 0);
    QCOMPARE(pcap.write("0123456789abcdef", 16), qint64(-1));
    QVERIFY(!log.lines().filter(QStringLiteral("Pcap::write: no capture open on ") + strDevice).isEmpty());
}

void TestPcap::longFrameIsCutToTheSnapshotLength()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    CAPTURE_OR_SKIP(pPcap, QStringLiteral("udp dst port %1").arg(receiver.localPort()));
    MessageSink sink;
    connect(pPcap.get(), &Pcap::signalDataReceived, &sink, &MessageSink::receive);

    QUdpSocket sender;
    const QByteArray baDatagram(1500, 'x');
    QCOMPARE(sender.writeDatagram(baDatagram, QHostAddress::LocalHost, receiver.localPort()), qint64(1500));
    QTRY_VERIFY(readAndFind(*pPcap, sink, QByteArray(100, 'x')));
    QCOMPARE(sink.m_lMessages.size(), 1);
    const Message& msg = sink.m_lMessages.first();
    QCOMPARE(msg.m_baPayload.size(), Pcap::kSnapLength);
    QVERIFY(msg.m_baPayload.startsWith(loopbackHeader(0x0800)));
    QVERIFY(msg.m_baPayload.endsWith(QByteArray(100, 'x')));
    QVERIFY(msg.m_strPayload.isEmpty());
    QVERIFY(msg.m_strSource.isEmpty() && msg.m_strTarget.isEmpty() && msg.m_strMetadata.isEmpty());
    QVERIFY(qAbs(msg.m_tTimestamp.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestPcap::waitingFramesComeFromOneRead()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    CAPTURE_OR_SKIP(pPcap, QStringLiteral("udp dst port %1").arg(receiver.localPort()));
    MessageSink sink;
    connect(pPcap.get(), &Pcap::signalDataReceived, &sink, &MessageSink::receive);

    QUdpSocket sender;
    for (int i = 0; i < 50; ++i)
        QVERIFY(sender.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, receiver.localPort()) > 0);
    // Once every datagram has reached the receiver, every frame has passed the capture as well; the library
    // hands them over when its ring block is complete, after its 1 ms time-out.
    int iArrived = 0;
    while (iArrived < 50 && (receiver.hasPendingDatagrams() || receiver.waitForReadyRead(5000))) {
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
            ++iArrived;
        }
    }
    QCOMPARE(iArrived, 50);
    QThread::msleep(200);
    QCOMPARE(pPcap->read(1000), 50);
    QCOMPARE(sink.m_lMessages.size(), 50);
    for (int i = 0; i < 50; ++i)
        QVERIFY(sink.m_lMessages.at(i).m_baPayload.endsWith(QByteArray::number(i)));
    QCOMPARE(pPcap->read(1000), 0);
}

void TestPcap::injectedFrameIsCapturedByteForByte()
{
    const QByteArray baMarker = "inject-" + QByteArray::number(::getpid());
    CAPTURE_OR_SKIP(pReceiver, QStringLiteral("ether proto 0x88b5"));
    CAPTURE_OR_SKIP(pSender, QString());
    MessageSink sink;
    connect(pReceiver.get(), &Pcap::signalDataReceived, &sink, &MessageSink::receive);

    const QByteArray baFrame = experimentalFrame(baMarker);
    QCOMPARE(baFrame.size(), 60);
    QCOMPARE(pSender->write(baFrame.constData(), baFrame.size()), qint64(60));
    QTRY_VERIFY(readAndFind(*pReceiver, sink, baMarker));
    QList<QByteArray> lOurs;
    for (const Message& msg : sink.m_lMessages) {
        if (msg.m_baPayload.contains(baMarker))
            lOurs.append(msg.m_baPayload);
    }
    QCOMPARE(lOurs.size(), 1);
    QCOMPARE(lOurs.first(), baFrame);
}

void TestPcap::tooShortFrameIsRefused()
{
    CAPTURE_OR_SKIP(pPcap, QString());
    LogCapture log;
    QCOMPARE(pPcap->write("short", 5), qint64(-1));
    QVERIFY(!log.lines().filter(QStringLiteral("Pcap::write: error on pcap_inject")).isEmpty());
    // The capture goes on working.
    const QByteArray baFrame = experimentalFrame("after-short");
    QCOMPARE(pPcap->write(baFrame.constData(), baFrame.size()), qint64(60));
}

// A read must never wait for a frame: the device thread serves its sends and its close between reads. The
// read runs in a thread of its own so that a read that blocks fails the test instead of hanging it.
void TestPcap::readOnQuietInterfaceReturns()
{
    QUdpSocket quiet;
    QVERIFY(quiet.bind(QHostAddress::LocalHost, 0));
    CAPTURE_OR_SKIP(pPcap, QStringLiteral("udp port %1").arg(quiet.localPort()));
    std::atomic<int> iResult{-1};
    std::thread reader([&] { iResult = pPcap->read(1000); });
    for (int i = 0; i < 1000 && iResult < 0; ++i)
        QThread::msleep(10);
    const bool bReturned = iResult >= 0;
    if (!bReturned)
        reader.detach();  // the process ends with the failure
    else
        reader.join();
    QVERIFY2(bReturned, "read blocked on a quiet interface");
    QCOMPARE(iResult.load(), 0);
}

void TestPcap::closeAndOpenLeaveNoDescriptor()
{
    CAPTURE_OR_SKIP(pPcap, QString());
    pPcap->close();
    const int iBefore = openFileCount();
    for (int i = 0; i < 10; ++i) {
        QVERIFY(pPcap->open(QStringLiteral("lo"), QStringLiteral("udp port 9"), 1));
        QVERIFY(pPcap->isOpen());
        pPcap->close();
        QVERIFY(!pPcap->isOpen());
    }
    QCOMPARE(openFileCount(), iBefore);
}

void TestPcap::closeTwiceIsHarmless()
{
    CAPTURE_OR_SKIP(pPcap, QString());
    LogCapture log;
    pPcap->close();
    pPcap->close();
    QVERIFY(!pPcap->isOpen());
    QCOMPARE(log.lines().filter(QStringLiteral("Pcap::close: fp_pcap_breakloop")).size(), 2);
    QCOMPARE(pPcap->read(1000), 0);
}

// A receiver that closes the capture while the library dispatches: the dispatch ends, and the handle is released
// after it, not under it.
void TestPcap::closeFromAFrameReceiver()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    CAPTURE_OR_SKIP(pPcap, QStringLiteral("udp dst port %1").arg(receiver.localPort()));
    int iFrames = 0;
    connect(pPcap.get(), &Pcap::signalDataReceived, this, [&] {
        ++iFrames;
        pPcap->close();
    });
    QUdpSocket sender;
    for (int i = 0; i < 5; ++i)
        QVERIFY(sender.writeDatagram("close-from-receiver", QHostAddress::LocalHost, receiver.localPort()) > 0);
    QTRY_VERIFY(pPcap->read(1000) > 0 || iFrames > 0);
    QCOMPARE(iFrames, 1);
    QVERIFY(!pPcap->isOpen());
    QCOMPARE(pPcap->read(1000), 0);
    // The same object opens again.
    QVERIFY(pPcap->open(QStringLiteral("lo"), QString(), 1));
}

void TestPcap::devicesListLoopback()
{
    QVERIFY(Pcap::loadDevices());
    QVERIFY2(Pcap::getDevices().contains(QStringLiteral("lo")), qPrintable(Pcap::getDevices().join(QLatin1Char(' '))));
}

// lo with ::1 only, in a private network namespace: opening must not depend on an IPv4 network.
void TestPcap::interfaceWithoutIpv4IsCaptured()
{
    if (!inPrivateNetworkNamespace()) {
        {
            CAPTURE_OR_SKIP(pProbe, QString());
        }
        const NamespaceRun run = runInPrivateNetworkNamespace(
            QStringLiteral("ip link set lo up && ip addr del 127.0.0.1/8 dev lo"), this, "interfaceWithoutIpv4IsCaptured");
        if (!run.bMade)
            QSKIP(qPrintable(QStringLiteral("no private network namespace can be made here: ") + run.strOutput));
        QVERIFY2(run.bPassed, qPrintable(run.strOutput));
        return;
    }

    setLibPcapFileName(QStringLiteral("pcap"));
    loadOptionalLibraries();
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHostIPv6, 0));
    QUdpSocket ipv4;
    QVERIFY(!ipv4.bind(QHostAddress::LocalHost, 0));  // no IPv4 here
    const quint16 uPort = receiver.localPort();
    for (const QString& strFilter : {QString(), QStringLiteral("udp port %1").arg(uPort)}) {
        LogCapture log;
        Pcap pcap(QStringLiteral("lo"));
        QVERIFY2(pcap.open(QStringLiteral("lo"), strFilter, 1), qPrintable(pcap.m_strError));
        QVERIFY(!log.lines().filter(QStringLiteral("Pcap::open: pcap_lookupnet failed")).isEmpty());
        MessageSink sink;
        connect(&pcap, &Pcap::signalDataReceived, &sink, &MessageSink::receive);
        const QByteArray baMarker = "no-ipv4-" + strFilter.toLatin1();
        QUdpSocket sender;
        QVERIFY(sender.writeDatagram(baMarker, QHostAddress::LocalHostIPv6, uPort) > 0);
        QTRY_VERIFY(readAndFind(pcap, sink, baMarker));
        for (const Message& msg : sink.m_lMessages) {
            if (msg.m_baPayload.endsWith(baMarker))
                QVERIFY(msg.m_baPayload.startsWith(loopbackHeader(0x86dd)));
        }
    }
}

// An interface that goes away under the capture (an adapter unplugged): the read loop goes on every
// millisecond, so the failure is logged when it begins, not at every read. Runs on a veth pair in a private
// network namespace.
void TestPcap::vanishedInterfaceIsReportedOnce()
{
    if (!inPrivateNetworkNamespace()) {
        {
            CAPTURE_OR_SKIP(pProbe, QString());
        }
        const NamespaceRun run = runInPrivateNetworkNamespace(
            QStringLiteral("ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up"), this,
            "vanishedInterfaceIsReportedOnce");
        if (!run.bMade)
            QSKIP(qPrintable(QStringLiteral("no private network namespace with a veth pair can be made here: ")
                             + run.strOutput));
        QVERIFY2(run.bPassed, qPrintable(run.strOutput));
        return;
    }
    setLibPcapFileName(QStringLiteral("pcap"));
    loadOptionalLibraries();
    Pcap pcap(QStringLiteral("v0"));
    QVERIFY2(pcap.open(QStringLiteral("v0"), QString(), 1), qPrintable(pcap.m_strError));
    // A veth that has just come up may already carry the kernel's own IPv6 frames (router solicitation,
    // duplicate address detection): the read only has to work.
    QVERIFY(pcap.read(1000) >= 0);
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("v0")}), 0);
    LogCapture log;
    // Frames taken in before the interface went may still come out of the capture's buffer.
    for (int i = 0; i < 100; ++i)
        QVERIFY(pcap.read(1000) >= 0);
    const QStringList lErrors = log.lines().filter(QStringLiteral("Pcap::read: error on pcap_dispatch:"));
    QCOMPARE(lErrors.size(), 1);
    QVERIFY2(lErrors.first().contains(QStringLiteral("disappeared")), qPrintable(lErrors.first()));
    const QByteArray baFrame(60, '\xff');
    QCOMPARE(pcap.write(baFrame.constData(), baFrame.size()), qint64(-1));
    pcap.close();
    QVERIFY(!pcap.isOpen());
}

QTEST_GUILESS_MAIN(TestPcap)
#include "tst_pcap.moc"
