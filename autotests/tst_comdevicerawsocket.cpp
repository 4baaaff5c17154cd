// The packet-capture device on "lo" through a real device thread and a real communication object on a project
// file. Capturing needs root or CAP_NET_RAW; without them those tests skip and say why. Each test uses UDP
// ports of its own (held bound by the test) or a marker of its own.

#include "app/globals.h"
#include "devicetestsupport.h"
#include "modaldialogs.h"
#include "devices/comdevicerawsocket.h"
#include "devices/comobject.h"
#include "devices/comthread.h"
#include "devices/pcap.h"
#include "devices/pcaplibrary.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

#include <memory>

namespace {

const QString kKey = QStringLiteral("ComDevice1");

// Wraps raw bytes as a message whose text payload is their upper-case hex, the form the
// binary-mode devices below take for sending; for example bytes 0x0A 0xFF become "0AFF".
Message hexMessage(const QByteArray& baBytes)
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), QString::fromLatin1(baBytes.toHex().toUpper()),
                   QString());
}

// A frame of 60 bytes for the local experimental EtherType 0x88B5, carrying the marker.
QByteArray experimentalFrame(const QByteArray& baMarker)
{
    // The first 14 bytes are the frame header, and the marker follows them directly.
    QByteArray baFrame = byteValues({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0, 0, 0, 0, 2, 0x88, 0xb5});
    baFrame += baMarker;
    // Pads with dots up to 60 bytes, so a 20-byte marker gets 26 dots (14 + 20 + 26 = 60). A
    // marker that already reaches 60 bytes adds no padding.
    while (baFrame.size() < 60)
        baFrame.append('.');
    return baFrame;
}

// A capture of the test's own on lo that keeps every frame it sees; without capture rights it holds the reason.
class Watcher
{
public:
    explicit Watcher(const QString& strFilter)
        : m_pcap(QStringLiteral("lo"))
    {
        // A failed open leaves the watcher closed with the reason kept for QSKIP. The connect
        // below still runs, so framesWith then simply finds nothing.
        if (!m_pcap.open(QStringLiteral("lo"), strFilter, 1))
            m_strSkip = QStringLiteral("packet capture needs root or CAP_NET_RAW: ") + m_pcap.m_strError;
        // Every frame the capture emits lands in m_seen, which keeps all of them, so later calls
        // still see frames from earlier reads.
        QObject::connect(&m_pcap, &Pcap::signalDataReceived, &m_seen, &MessageSink::receive);
    }
    bool isOpen() const { return m_pcap.isOpen(); }
    const QString& skipReason() const { return m_strSkip; }
    // Reads what waits, then gives the frames seen so far that carry the marker.
    QList<QByteArray> framesWith(const QByteArray& baMarker)
    {
        // Pulls what the capture has waiting into m_seen before filtering, so each call sees the
        // newest frames.
        m_pcap.read(1000);
        QList<QByteArray> lFrames;
        // Scans every message seen so far, not only the new ones. A frame counted once stays
        // counted, and the unique markers keep a correct count at exactly one.
        for (const Message& msg : m_seen.m_lMessages) {
            if (msg.m_baPayload.contains(baMarker))
                lFrames.append(msg.m_baPayload);
        }
        return lFrames;
    }
    // Each call reads afresh, which lets QTRY_COMPARE poll it until the frame shows up.
    int countWith(const QByteArray& baMarker) { return int(framesWith(baMarker).size()); }

private:
    Pcap m_pcap;
    MessageSink m_seen;
    QString m_strSkip;
};

// Declares the watcher in the caller's scope, so it captures from this point to the end of the
// test function. QSKIP returns from that function, so the macro only works as a statement there.
#define WATCH_OR_SKIP(name, filter)                                                                               \
    Watcher name{filter};                                                                                        \
    if (!name.isOpen())                                                                                          \
        QSKIP(qPrintable(name.skipReason()));

} // namespace

class TestComDeviceRawSocket : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;

    std::unique_ptr<ComObject> makeObject(const QVariantMap& extraKeys)
    {
        // Removing the project file first keeps keys of an earlier test out of the group.
        QFile::remove(m_strProject);
        // DeviceName and OpenMode default to lo and ReadWrite only when the caller gives none.
        // DeviceType and BinaryMode are always forced.
        QVariantMap keys = extraKeys;
        keys.insert(QStringLiteral("DeviceType"), QStringLiteral("RawSocket"));
        if (!keys.contains(QStringLiteral("DeviceName")))
            keys.insert(QStringLiteral("DeviceName"), QStringLiteral("lo"));
        if (!keys.contains(QStringLiteral("OpenMode")))
            keys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
        keys.insert(QStringLiteral("BinaryMode"), true);
        writeGroup(m_strProject, kKey, keys);
        return std::make_unique<ComObject>(m_strProject, kKey);
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    // The box comes from the GUI thread, which waits in the open meanwhile: open must not wait for the user.
    void missingLibraryIsShownInABox()
    {
        // A path that cannot exist, so loading fails whatever libpcap the system has.
        const QString strMissing = QStringLiteral("/nonexistent/libpcap-gone.so.1");
        setLibPcapFileName(strMissing);
        loadOptionalLibraries();
        QVERIFY(!isLibPcapLoaded());
        QString strTitle;
        QString strText;
        // The answer is armed before the open. The box appears later on the GUI thread, after open
        // has already returned false.
        answerNextModal<QMessageBox>([&](QMessageBox* pBox) {
            strTitle = pBox->windowTitle();
            strText = pBox->text();
            pBox->accept();
        });
        auto pObject = makeObject({});
        QVERIFY(!pObject->open(kKey));
        // The title is only filled once the box has gone through the event loop, which QTRY gives
        // time for.
        QTRY_COMPARE(strTitle, QStringLiteral("Open libpcap"));
        QVERIFY(strText.startsWith(QStringLiteral("Cannot find ") + strMissing + QStringLiteral(".\n")));
    }

    // Runs before the others: the library is loaded for good at its end.
    void missingLibraryIsAnnounced()
    {
        const QString strMissing = QStringLiteral("/nonexistent/libpcap-gone.so.1");
        setLibPcapFileName(strMissing);
        loadOptionalLibraries();
        QVERIFY(!isLibPcapLoaded());
        // In daemon mode the box text goes to the log as a MessageBox::information line instead of
        // a dialog. The flag is reset right after the open so the other test still gets a box.
        g_bDaemon = true;
        LogCapture log;
        auto pObject = makeObject({});
        QVERIFY(!pObject->open(kKey));
        g_bDaemon = false;
        QCOMPARE(pObject->getErrorString(), QStringLiteral("ComDeviceRawSocket::open: libpcap is not loaded"));
        const QStringList lLines = log.lines().filter(QStringLiteral("MessageBox::information:"));
        QCOMPARE(lLines.size(), 1);
        QVERIFY(lLines.first().contains(QStringLiteral("Open libpcap")));
        QVERIFY(lLines.first().contains(QStringLiteral("Cannot find ") + strMissing + QLatin1Char('.')));
        QVERIFY(lLines.first().contains(QStringLiteral("Settings->Optional Libraries->libpcap")));

        // Loads the library under the name "pcap" so the capture tests can open. If this load
        // fails, every later open is refused.
        setLibPcapFileName(QStringLiteral("pcap"));
        loadOptionalLibraries();
        QVERIFY(isLibPcapLoaded());
    }

    void emptyDeviceNameIsRefused()
    {
        writeGroup(m_strProject, kKey, {{QStringLiteral("DeviceType"), QStringLiteral("RawSocket")},
                                        {QStringLiteral("DeviceName"), QString()},
                                        {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
        // Built on a ComThread directly, bypassing makeObject, so DeviceName can stay empty. close
        // is still called although the open failed.
        ComThread thread(m_strProject, kKey, DT_RAWSOCKET, QString());
        QVERIFY(thread.m_pComDevice);
        QVERIFY(!thread.open(kKey));
        QCOMPARE(thread.getErrorString(), QStringLiteral("ComDeviceRawSocket::open: m_strDevice is empty"));
        thread.close();
    }

    void filteredDatagramsArriveOnePerFrame()
    {
        QUdpSocket wanted;
        QUdpSocket other;
        QVERIFY(wanted.bind(QHostAddress::LocalHost, 0));
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        // An unfiltered watcher serves only as a probe of capture rights here.
        WATCH_OR_SKIP(probe, QString());

        // The filter lets through only the wanted port, so the interleaved "other" datagrams test
        // that filtering happens.
        auto pObject = makeObject({{QStringLiteral("FilterExpression"), QStringLiteral("udp port %1").arg(wanted.localPort())}});
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        QVERIFY2(pObject->open(kKey), qPrintable(pObject->getErrorString()));
        pObject->startDevice();

        QUdpSocket sender;
        const QList<QByteArray> lWanted = {"wanted-one", "wanted-two", "wanted-three"};
        for (int i = 0; i < lWanted.size(); ++i) {
            QVERIFY(sender.writeDatagram("other-" + QByteArray::number(i), QHostAddress::LocalHost, other.localPort()) > 0);
            QVERIFY(sender.writeDatagram(lWanted.at(i), QHostAddress::LocalHost, wanted.localPort()) > 0);
        }
        QTRY_COMPARE(sink.m_lMessages.size(), 3);
        // After the three arrive, a short wait shows that no fourth message slipped through.
        QTest::qWait(100);
        QCOMPARE(sink.m_lMessages.size(), 3);
        for (int i = 0; i < lWanted.size(); ++i) {
            const QString strHex = sink.m_lMessages.at(i).m_strPayload;
            QVERIFY(!strHex.isEmpty());
            // The hex must be upper case and must survive a round trip through the bytes, so it
            // carries no separators.
            QCOMPARE(strHex, strHex.toUpper());
            const QByteArray baFrame = QByteArray::fromHex(strHex.toLatin1());
            QCOMPARE(baFrame.toHex().toUpper(), strHex.toLatin1());
            QVERIFY(baFrame.endsWith(lWanted.at(i)));
            // Header 14 + IPv4 header 20 + UDP header 8 + payload; "wanted-one" thus gives 14 + 20
            // + 8 + 10 = 52 bytes.
            QCOMPARE(baFrame.size(), 14 + 20 + 8 + lWanted.at(i).size());
        }
        pObject->close();
    }

    void sentFramesAreInjected_data()
    {
        QTest::addColumn<QString>("strOpenMode");
        QTest::addColumn<bool>("bStart");
        // The rows send before startDevice, after it, and on a write-only device, so injection
        // must not depend on reading.
        QTest::newRow("before the start") << QStringLiteral("ReadWrite") << false;
        QTest::newRow("started") << QStringLiteral("ReadWrite") << true;
        QTest::newRow("write-only") << QStringLiteral("WriteOnly") << false;
    }

    void sentFramesAreInjected()
    {
        QFETCH(QString, strOpenMode);
        QFETCH(bool, bStart);
        WATCH_OR_SKIP(watcher, QStringLiteral("ether proto 0x88b5"));

        auto pObject = makeObject({{QStringLiteral("OpenMode"), strOpenMode}});
        QVERIFY2(pObject->open(kKey), qPrintable(pObject->getErrorString()));
        if (bStart)
            pObject->startDevice();
        // The process id and row tag make the marker unique, so frames from another run or row on
        // lo are never counted.
        const QByteArray baMarker = QStringLiteral("inj-%1-%2").arg(::getpid()).arg(QTest::currentDataTag()).toLatin1();
        const QByteArray baFrame = experimentalFrame(baMarker);
        pObject->sendMessage(hexMessage(baFrame));
        // Exactly one: a frame injected twice, or captured twice, fails here.
        QTRY_COMPARE(watcher.countWith(baMarker), 1);
        // The whole frame must come back byte for byte, padding included.
        QCOMPARE(watcher.framesWith(baMarker).first(), baFrame);
        pObject->close();
    }

    void readOnlyRefusesToSend()
    {
        WATCH_OR_SKIP(watcher, QStringLiteral("ether proto 0x88b5"));
        auto pObject = makeObject({{QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}});
        QVERIFY(pObject->open(kKey));
        pObject->startDevice();
        LogCapture log;
        const QByteArray baMarker = "read-only-" + QByteArray::number(::getpid());
        pObject->sendMessage(hexMessage(experimentalFrame(baMarker)));
        // The device's write is refused, and the queue logs that all 60 bytes were dropped, along
        // with the reason below.
        QTRY_VERIFY(!log.lines().filter(QStringLiteral("ComDevice::slotSendMessages: ComDevice1: write failed, 60 bytes "
                                                       "dropped")).isEmpty());
        QVERIFY(!log.lines().filter(QStringLiteral("ComDeviceRawSocket::write: lo is not open for writing")).isEmpty());
        // The wait gives a wrongly sent frame time to appear on lo before the count is checked.
        QTest::qWait(100);
        QCOMPARE(watcher.countWith(baMarker), 0);
        pObject->close();
    }

    void refusedFrameIsDroppedOnce()
    {
        WATCH_OR_SKIP(watcher, QStringLiteral("ether proto 0x88b5"));
        auto pObject = makeObject({});
        QVERIFY(pObject->open(kKey));
        pObject->startDevice();
        LogCapture log;
        // Five bytes, which pcap_inject refuses. The frame sent after it must still go out, so a
        // refused frame does not block the queue.
        pObject->sendMessage(hexMessage("short"));
        const QByteArray baMarker = "after-short-" + QByteArray::number(::getpid());
        pObject->sendMessage(hexMessage(experimentalFrame(baMarker)));
        QTRY_COMPARE(watcher.countWith(baMarker), 1);
        QTest::qWait(50);
        // One error line and one drop line: the refused frame is dropped once and not retried.
        QCOMPARE(log.lines().filter(QStringLiteral("Pcap::write: error on pcap_inject")).size(), 1);
        QCOMPARE(log.lines().filter(QStringLiteral("write failed, 5 bytes dropped")).size(), 1);
        pObject->close();
    }

    void closeAndReopenCaptureAgain()
    {
        QUdpSocket wanted;
        QVERIFY(wanted.bind(QHostAddress::LocalHost, 0));
        WATCH_OR_SKIP(probe, QString());
        // "dst" limits the capture to the datagram sent toward the port, giving one message per
        // datagram.
        auto pObject = makeObject({{QStringLiteral("FilterExpression"), QStringLiteral("udp dst port %1").arg(wanted.localPort())}});
        MessageSink sink;
        connect(pObject.get(), &ComObject::signalVMessage, &sink, &MessageSink::receive);
        QUdpSocket sender;
        for (int iRound = 0; iRound < 3; ++iRound) {
            // Each round opens, starts and closes the same object, so every reopen must start a
            // capture that works again.
            QVERIFY2(pObject->open(kKey), qPrintable(pObject->getErrorString()));
            pObject->startDevice();
            const QByteArray baMarker = "round-" + QByteArray::number(iRound);
            QVERIFY(sender.writeDatagram(baMarker, QHostAddress::LocalHost, wanted.localPort()) > 0);
            // The count is cumulative, so round 2 waits for 3 messages in all.
            QTRY_COMPARE(sink.m_lMessages.size(), iRound + 1);
            QVERIFY(QByteArray::fromHex(sink.m_lMessages.last().m_strPayload.toLatin1()).endsWith(baMarker));
            pObject->close();
            QVERIFY(!pObject->m_bIsOpen);
        }
        // Closed: nothing is captured any more.
        QVERIFY(sender.writeDatagram("closed", QHostAddress::LocalHost, wanted.localPort()) > 0);
        // The wait gives a still-running capture time to deliver; the count must stay at 3.
        QTest::qWait(100);
        QCOMPARE(sink.m_lMessages.size(), 3);
    }
};

// QTEST_MAIN rather than the GUI-less variant, since one test shows a QMessageBox.
QTEST_MAIN(TestComDeviceRawSocket)
#include "tst_comdevicerawsocket.moc"
