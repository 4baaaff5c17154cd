/*
 * Tests the CAN driver in two ways: the static conversion from a bus frame to a message, and round
 * trips over a shared virtual bus with a peer device made once per run. Each test opens a fresh
 * driver thread through open(), whose messages are stored under a mutex from the driver's thread
 * and searched from the main thread; cleanup closes that thread. Messages on the driver side carry
 * a 4-byte big-endian identifier, whose top bit asks for the extended format on sending, then a
 * length byte and the payload. Tests sending to the peer read its frames with peerReceived, and
 * init first empties what earlier tests left.
 */
#include "devicetestsupport.h"
#include "virtualcanpeer.h"

#include "devices/comdevicecan.h"
#include "devices/comthread.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

// Runs on Qt's "virtualcan" plugin: one TCP server on 127.0.0.1 that every process on the machine shares, so the
// frames of this test carry identifiers and a payload byte of their own, and it takes a CTest resource lock.
//
// The test's own peer is created first, in the main thread: the plugin's server lives in the thread that
// started it, and a device thread of the driver ends with each test.

namespace {

// Texts that messageFromFrame puts in the text payload for remote request and error frames,
// compared as they stand.
const char kRemoteRequestText[] = "43616E52656D6F7465526571756573744672616D65";
const char kErrorText[] = "43616E4572726F724672616D65";

// Turns a hex literal of the tables below into its bytes.
QByteArray bytes(const char* pHex)
{
    return QByteArray::fromHex(pHex);
}

// Most significant byte first: 0x123 becomes 00 00 01 23, the form the driver uses at the start of
// each message.
QByteArray idBytes(quint32 uId)
{
    QByteArray baId(4, '\0');
    for (int i = 0; i < 4; ++i)
        baId[i] = char(uId >> (24 - 8 * i));
    return baId;
}

} // namespace

class TestComDeviceCan : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strProject;
    // Connected once in initTestCase, in the main thread, and kept for every test.
    std::unique_ptr<QCanBusDevice> m_pPeer;
    // Every frame read from the peer so far in the current test; kept so later checks can still
    // match frames read during earlier polls.
    QList<QCanBusFrame> m_lPeerFrames;
    std::unique_ptr<ComThread> m_pThread;
    // Guards m_lReceived, filled in the driver's thread and searched in the main thread.
    std::mutex m_mutex;
    QList<Message> m_lReceived;
    // Per run: identifiers no other test run uses at the same time, and a payload byte.
    quint32 m_uStandardId = 0;
    // Set in initTestCase within 0x01000000..0x01FFFFFF, above 0x7FF and so only sendable as an
    // extended identifier.
    quint32 m_uExtendedId = 0;
    // Appended to every payload this test sends, so frames of other runs on the shared server are
    // not mistaken for its own.
    char m_cNonce = 0;

    bool open(const QVariantMap& keys = QVariantMap())
    {
        // Removed first so keys left by an earlier test's overrides do not stay in the group.
        QFile::remove(m_strProject);
        QVariantMap allKeys{{QStringLiteral("DeviceType"), QStringLiteral("CAN")},
                            {QStringLiteral("DeviceName"), QStringLiteral("/virtualcan/can0")},
                            {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                            {QStringLiteral("BaudRate"), QStringLiteral("500000")},
                            {QStringLiteral("CanFD"), true}};
        // Keys given by the test replace the defaults above, such as CanFD or DeviceName.
        allKeys.insert(keys);
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), allKeys);
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), DT_CAN, QString());
        connect(
            m_pThread->m_pComDevice, &ComDevice::signalMessageReceived, this,
            [this](const Message& msg) {
                std::lock_guard<std::mutex> locker(m_mutex);
                m_lReceived.append(msg);
            },
            Qt::DirectConnection);
        // On failure the thread is kept, so openFailures can still read its error string.
        if (!m_pThread->open(QStringLiteral("ComDevice1")))
            return false;
        m_pThread->startDevice();
        return true;
    }

    bool received(const QByteArray& baData)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (const Message& msg : std::as_const(m_lReceived)) {
            if (msg.m_baPayload == baData)
                return true;
        }
        return false;
    }

    bool receivedText(const QString& strText)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (const Message& msg : std::as_const(m_lReceived)) {
            if (msg.m_strPayload == strText)
                return true;
        }
        return false;
    }

    // The plugin connects a device in the background and delivers frames only to connected devices: the peer
    // sends a probe frame until the driver has received one.
    bool waitUntilDriverListens()
    {
        // One above the test's standard identifier, at most 0x700, so still a standard frame and
        // distinct from the frames the tests send.
        const quint32 uProbeId = m_uStandardId + 1;
        const QByteArray baProbe(1, m_cNonce);
        // Up to 200 tries 50 ms apart, about 10 s, before giving up.
        for (int i = 0; i < 200; ++i) {
            m_pPeer->writeFrame(QCanBusFrame(uProbeId, baProbe));
            QTest::qWait(50);
            // The driver reports a 1-byte frame as the identifier bytes, length 1 and the byte.
            if (received(idBytes(uProbeId) + char(1) + baProbe))
                return true;
        }
        return false;
    }

    void send(const QByteArray& baData)
    {
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), baData, QString()));
    }

    // Whether the peer has seen a frame with this identifier, format and payload.
    bool peerReceived(quint32 uId, bool bExtended, const QByteArray& baPayload)
    {
        // Drains the peer into m_lPeerFrames before searching, so QTRY retries see every frame
        // that has come in.
        while (m_pPeer->framesAvailable() > 0)
            m_lPeerFrames.append(m_pPeer->readFrame());
        for (const QCanBusFrame& frame : std::as_const(m_lPeerFrames)) {
            if (frame.frameId() == uId && frame.hasExtendedFrameFormat() == bExtended && frame.payload() == baPayload)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
        const quint32 uRandom = QRandomGenerator::global()->generate();
        // 0x100 plus up to 0x5FF gives 0x100..0x6FF, a standard identifier that leaves room for
        // the probe identifier one above.
        m_uStandardId = 0x100 + uRandom % 0x600;
        m_uExtendedId = 0x01000000 | (uRandom & 0x00FFFFFF);
        // The top byte of the same random value, so the nonce does not repeat bits of the standard
        // identifier.
        m_cNonce = char(uRandom >> 24);

        m_pPeer = connectedVirtualCanPeer(QStringLiteral("can0"), true);
        QVERIFY(m_pPeer);
    }

    void cleanupTestCase()
    {
        m_pPeer->disconnectDevice();
        m_pPeer.reset();
    }

    void init()
    {
        // Frames left from earlier tests are read and discarded so peerReceived cannot match them.
        while (m_pPeer->framesAvailable() > 0)
            m_pPeer->readFrame();
        m_lPeerFrames.clear();
    }

    void cleanup()
    {
        // The driver's thread is closed before it is destroyed, and its messages are cleared for
        // the next test.
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_lReceived.clear();
    }

    // ---- frames and messages ----------------------------------------------------------------------------------

    void messageFromFrame_data()
    {
        QTest::addColumn<QCanBusFrame>("frame");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metadata");

        // Standard 0x123 with 2 bytes becomes 00000123, length 02, AABB.
        QTest::newRow("standard") << QCanBusFrame(0x123, bytes("AABB")) << bytes("0000012302AABB") << QString()
                                  << QString();
        QCanBusFrame extended(0x18DAF110, QByteArray());
        extended.setExtendedFrameFormat(true);
        // Received extended frames come back without the top flag bit: only the 4 identifier bytes
        // and length 0.
        QTest::newRow("extended, no flag bit") << extended << bytes("18DAF11000") << QString() << QString();
        // A 64-byte payload gives length byte 0x40.
        QTest::newRow("CAN FD") << QCanBusFrame(0x7FF, QByteArray(64, '\x5A'))
                                << bytes("000007FF40") + QByteArray(64, '\x5A') << QString() << QString();

        QCanBusFrame remote(QCanBusFrame::RemoteRequestFrame);
        remote.setFrameId(0x55);
        // Remote request frames yield no bytes, only the text constant.
        QTest::newRow("remote request") << remote << QByteArray() << QString::fromLatin1(kRemoteRequestText)
                                        << QString();

        QCanBusFrame busOff(QCanBusFrame::ErrorFrame);
        busOff.setError(QCanBusFrame::BusOffError);
        // The metadata names the error and adds AnyError after it.
        QTest::newRow("bus off") << busOff << QByteArray() << QString::fromLatin1(kErrorText)
                                 << QStringLiteral("BusOffError, AnyError");
        QCanBusFrame several(QCanBusFrame::ErrorFrame);
        several.setError(QCanBusFrame::UnknownError | QCanBusFrame::TransmissionTimeoutError
                         | QCanBusFrame::MissingAcknowledgmentError);
        // Errors are listed in the order of their bits, not the order they were combined, with
        // AnyError last.
        QTest::newRow("several errors, in bit order")
            << several << QByteArray() << QString::fromLatin1(kErrorText)
            << QStringLiteral("TransmissionTimeoutError, MissingAcknowledgmentError, UnknownError, AnyError");
    }

    void messageFromFrame()
    {
        QFETCH(QCanBusFrame, frame);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        Message msg;
        QVERIFY(ComDeviceCan::messageFromFrame(frame, &msg));
        QCOMPARE(msg.m_baPayload, bytes);
        QCOMPARE(msg.m_strPayload, text);
        QCOMPARE(msg.m_strMetadata, metadata);
        // The static conversion has no device, so the source stays empty, while a timestamp is
        // always set.
        QVERIFY(msg.m_strSource.isEmpty());
        QVERIFY(msg.m_tTimestamp.isValid());
    }

    void invalidFrameGivesNoMessage()
    {
        // Nine bytes without the CAN FD flag is not a valid frame, so no message is made.
        QCanBusFrame tooLong(0x123, QByteArray(9, 'x'));  // no CAN FD length
        Message msg;
        QVERIFY(!ComDeviceCan::messageFromFrame(tooLong, &msg));
        QVERIFY(!ComDeviceCan::messageFromFrame(QCanBusFrame(QCanBusFrame::InvalidFrame), &msg));
    }

    // ---- on the bus -------------------------------------------------------------------------------------------

    void receive_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("classic") << false << bytes("AABB");
        QTest::newRow("extended") << true << QByteArray();
        // 47 bytes plus the nonce make 48, a CAN FD length.
        QTest::newRow("CAN FD") << false << QByteArray(47, '\x11');  // 48 with the payload byte
    }

    void receive()
    {
        QFETCH(bool, extended);
        QFETCH(QByteArray, payload);
        // The nonce makes classic 3 bytes, extended 1 byte and CAN FD 48.
        payload.append(m_cNonce);
        QVERIFY(open());
        QVERIFY(waitUntilDriverListens());
        const quint32 uId = extended ? m_uExtendedId : m_uStandardId;
        QCanBusFrame frame(uId, payload);
        frame.setExtendedFrameFormat(extended);
        QVERIFY(m_pPeer->writeFrame(frame));
        // The message is the identifier bytes, the payload length as one byte, then the payload.
        QTRY_VERIFY(received(idBytes(uId) + char(payload.size()) + payload));
    }

    void receiveRemoteRequest()
    {
        QVERIFY(open());
        QVERIFY(waitUntilDriverListens());
        QCanBusFrame remote(QCanBusFrame::RemoteRequestFrame);
        // Uses the test's standard identifier so it cannot be taken for another run's frame.
        remote.setFrameId(m_uStandardId);
        QVERIFY(m_pPeer->writeFrame(remote));
        QTRY_VERIFY(receivedText(QString::fromLatin1(kRemoteRequestText)));
    }

    void send_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("payloadSize");
        // Each message ends with a length byte for the payload after the nonce is added: here 55
        // plus the nonce, 2 bytes.
        QTest::newRow("highest standard id") << bytes("000007FF0255") << 0x7FFu << false << 2;
        // 0x800 does not fit 11 bits, so the driver sends it in the extended format without the
        // flag bit.
        QTest::newRow("lowest id sent extended") << bytes("0000080001") << 0x800u << true << 1;
        // 0x80000123 sets the flag bit: identifier 0x123, sent extended.
        QTest::newRow("flag bit") << bytes("8000012301") << 0x123u << true << 1;
        QTest::newRow("eight bytes") << bytes("0000012308AABBCCDDEEFF00") << 0x123u << false << 8;
        // 11 bytes plus the nonce make 12, length 0x0C, a CAN FD length.
        QTest::newRow("CAN FD") << bytes("000001230C") + QByteArray(11, 'f') << 0x123u << false << 12;
    }

    void send()
    {
        QFETCH(QByteArray, message);
        QFETCH(quint32, id);
        QFETCH(bool, extended);
        QFETCH(int, payloadSize);
        message.append(m_cNonce);
        QVERIFY(open());
        // Sent without waiting for the driver to be connected; the queueing tested next carries it
        // out.
        send(message);
        // Everything after the 4 identifier bytes and the length byte.
        const QByteArray baPayload = message.mid(5);
        QCOMPARE(baPayload.size(), payloadSize);
        QTRY_VERIFY(peerReceived(id, extended, baPayload));
    }

    // Right after the open the plugin is still connecting and refuses frames: they stay queued and go out later.
    void framesQueuedBeforeTheBusIsUpArrive()
    {
        QVERIFY(open());
        // Three frames with payloads 00, 01, 02 each followed by the nonce, sent before the plugin
        // has connected.
        for (char c = 0; c < 3; ++c)
            send(idBytes(m_uStandardId) + char(2) + c + m_cNonce);
        for (char c = 0; c < 3; ++c)
            QTRY_VERIFY(peerReceived(m_uStandardId, false, QByteArray(1, c) + m_cNonce));
    }

    // A message that can never become a frame is dropped with its log line; the next one goes out.
    void badMessageDoesNotBlockTheNext_data()
    {
        QTest::addColumn<bool>("canFd");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("shorter than 5 bytes") << true << bytes("000001") << QStringLiteral("shorter than 5 bytes");
        // The length byte says 3 but only 2 bytes follow.
        QTest::newRow("length byte does not match") << true << bytes("0000012303AABB")
                                                    << QStringLiteral("payload length");
        // Nine bytes matches no CAN FD frame length.
        QTest::newRow("no such frame length") << true << bytes("0000012309") + QByteArray(9, 'x')
                                              << QStringLiteral("Frame isn't valid!");
        // A 12-byte payload needs CAN FD, turned off for this row.
        QTest::newRow("CAN FD frame on a classic bus") << false << bytes("000001230C") + QByteArray(12, 'x')
                                                       << QStringLiteral("CanFD is off");
    }

    void badMessageDoesNotBlockTheNext()
    {
        QFETCH(bool, canFd);
        QFETCH(QByteArray, message);
        QFETCH(QString, logLine);
        QVERIFY(open({{QStringLiteral("CanFD"), canFd}}));
        // The warning must appear; QTest fails the test if an expected message is never logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logLine)));
        send(message);
        // The good frame after the bad one must still reach the peer.
        send(idBytes(m_uStandardId) + char(1) + m_cNonce);
        QTRY_VERIFY(peerReceived(m_uStandardId, false, QByteArray(1, m_cNonce)));
    }

    // "Loopback" asks for the frames the driver itself sends.
    void loopbackReceivesOwnFrames()
    {
        QVERIFY(open({{QStringLiteral("Loopback"), true}}));
        const QByteArray baMessage = idBytes(m_uStandardId) + char(1) + m_cNonce;
        send(baMessage);
        // The driver's own frame comes back to it as a received message identical to the one it
        // sent.
        QTRY_VERIFY(received(baMessage));
    }

    void closeCommandDoesNothing()
    {
        QVERIFY(open());
        QVERIFY(waitUntilDriverListens());
        // After the close command the driver must still receive frames.
        m_pThread->slotSendCommand(Message(QString(), QString(), QDateTime(), QStringLiteral("close"), QString()));
        const QByteArray baPayload(1, m_cNonce);
        QVERIFY(m_pPeer->writeFrame(QCanBusFrame(m_uStandardId, baPayload)));
        QTRY_VERIFY(received(idBytes(m_uStandardId) + char(1) + baPayload));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("errorText");
        // An empty name and a name without a leading slash fail without an error text; an unknown
        // plugin fails with one.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("without leading slash") << QStringLiteral("virtualcan/can0") << false;
        QTest::newRow("unknown plugin") << QStringLiteral("/nosuchplugin/can0") << true;
    }

    void openFailures()
    {
        QFETCH(QString, device);
        QFETCH(bool, errorText);
        QVERIFY(!open({{QStringLiteral("DeviceName"), device}}));
        // Whether an error text exists must match the row.
        QCOMPARE(!m_pThread->getErrorString().isEmpty(), errorText);
    }
};

// Runs with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestComDeviceCan)

#include "tst_comdevicecan.moc"
