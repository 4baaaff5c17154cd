// The audio driver: how it cuts what it receives into blocks, and, on a private PulseAudio server with a sine
// source, how it opens an input by its description and hands up raw blocks until it is closed.

#include "devicetestsupport.h"
#include "pulseaudiofixture.h"

#include "devices/comdeviceaudio.h"
#include "devices/comthread.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

class TestComDeviceAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cutting_data();
    void cutting();
    void opensByDescription();
    void unknownInputFails();
    void blocksGoOnAfterStopNotAfterClose();
    void sendsAreDropped();
    void noBlockIsDroppedWhileTheConsumerKeepsUp_data();
    void noBlockIsDroppedWhileTheConsumerKeepsUp();

private:
    std::unique_ptr<ComDeviceAudio> makeDevice(const QVariantMap& keys);
    void requireServer();

    PulseAudioFixture m_pulse;
    // Reason the sound server could not be started, or empty when it runs; every test that needs
    // real input checks it through requireServer.
    QString m_strSkip;
    // Recreated for each test in init and removed in cleanup, so every test writes its project
    // file into a fresh directory.
    std::unique_ptr<QTemporaryDir> m_pDir;
    QString m_strFile;
};

void TestComDeviceAudio::initTestCase()
{
    // Set once, before any test creates a settings object with the default format.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
    // Before any audio call of this process.
    m_strSkip = m_pulse.start(48000, 1000);
}

void TestComDeviceAudio::cleanupTestCase()
{
    m_pulse.stop();
}

void TestComDeviceAudio::init()
{
    // Each test gets its own directory, so keys written by one test never reach the next.
    m_pDir = std::make_unique<QTemporaryDir>();
    m_strFile = m_pDir->filePath(QStringLiteral("audio.vop"));
}

void TestComDeviceAudio::cleanup()
{
    m_pDir.reset();
}

void TestComDeviceAudio::requireServer()
{
    // QSKIP ends the calling test function at once, so the caller's remaining steps do not run
    // without a server.
    if (!m_strSkip.isEmpty())
        QSKIP(qPrintable(m_strSkip));
}

// Writes the keys as group AudioObject1 of the per-test file and builds the driver without a
// parent from that group; the same name comes back as the source of every message.
std::unique_ptr<ComDeviceAudio> TestComDeviceAudio::makeDevice(const QVariantMap& keys)
{
    writeGroup(m_strFile, QStringLiteral("AudioObject1"), keys);
    return std::make_unique<ComDeviceAudio>(nullptr, m_strFile, QStringLiteral("AudioObject1"));
}

void TestComDeviceAudio::cutting_data()
{
    QTest::addColumn<int>("iChannels");
    QTest::addColumn<int>("iSampleSize");
    QTest::addColumn<QList<int>>("lChunks");
    QTest::addColumn<int>("iBlocks");
    QTest::addColumn<int>("iBlockSize");
    QTest::addColumn<int>("iRest");
    // Stereo 16 bit gives blocks of 2 channels × 2 bytes × 1024 = 4096 bytes; 10000 bytes make 2
    // blocks (8192) and leave 1808.
    QTest::newRow("stereo 16 bit") << 2 << 16 << QList<int>{10000} << 2 << 4096 << 1808;
    // The same 10000 bytes (1000+3000+95+1+5904) in uneven reads must give the same blocks and
    // rest as one read, so blocks do not depend on read boundaries.
    QTest::newRow("stereo 16 bit in small reads") << 2 << 16 << QList<int>{1000, 3000, 95, 1, 5904} << 2 << 4096 << 1808;
    // 1 × 1 × 1024 = 1024-byte blocks; 3000 bytes give 2 blocks (2048) and keep 952.
    QTest::newRow("mono 8 bit") << 1 << 8 << QList<int>{3000} << 2 << 1024 << 952;
    // 1 × 4 × 1024 = 4096 bytes, exactly one block, nothing kept.
    QTest::newRow("mono 32 bit") << 1 << 32 << QList<int>{4096} << 1 << 4096 << 0;
    // The format falls back to 16 bits, and so do the blocks.
    QTest::newRow("size 24 gives 16 bit blocks") << 1 << 24 << QList<int>{5000} << 2 << 2048 << 904;
    // With no channels the block size is 0: nothing is sent and nothing is kept.
    QTest::newRow("channels 0 keep nothing") << 0 << 16 << QList<int>{10000} << 0 << 0 << 0;
    // A block here would be 2^28 × 4 × 1024 bytes, more than is ever received, so no block goes
    // out and all 10000 bytes stay buffered.
    QTest::newRow("channels beyond any block") << (1 << 28) << 32 << QList<int>{10000} << 0 << 0 << 10000;
}

void TestComDeviceAudio::cutting()
{
    QFETCH(int, iChannels);
    QFETCH(int, iSampleSize);
    QFETCH(QList<int>, lChunks);
    QFETCH(int, iBlocks);
    QFETCH(int, iBlockSize);
    QFETCH(int, iRest);
    auto pDevice = makeDevice({{QStringLiteral("Frequency"), 48000},
                               {QStringLiteral("Channels"), iChannels},
                               {QStringLiteral("SampleSize"), iSampleSize}});
    MessageSink sink;
    connect(pDevice.get(), &ComDevice::signalMessageReceived, &sink, [&sink](const Message& msg) { sink.receive(msg); });
    QByteArray baAll;
    int iNext = 0;
    for (const int iChunk : lChunks) {
        QByteArray baChunk(iChunk, Qt::Uninitialized);
        // Bytes count 0..250 and wrap; since 251 divides none of the block sizes, a block cut at
        // the wrong offset or out of order differs from the matching slice of baAll.
        for (char& c : baChunk)
            c = char(iNext++ % 251);
        baAll += baChunk;
        pDevice->appendSamples(baChunk);
    }
    QCOMPARE(sink.m_lMessages.size(), iBlocks);
    for (int i = 0; i < iBlocks; ++i) {
        const Message& msg = sink.m_lMessages.at(i);
        QVERIFY(msg.m_bRaw);
        QCOMPARE(msg.m_strSource, QStringLiteral("AudioObject1"));
        QVERIFY(msg.m_strPayload.isEmpty());
        // Block i must be exactly bytes i*size up to (i+1)*size of everything fed in, in order.
        QCOMPARE(msg.m_baPayload, baAll.mid(qsizetype(i) * iBlockSize, iBlockSize));
    }
    // What is less than a block waits in m_baSamples for the next read.
    QCOMPARE(pDevice->m_baSamples.size(), iRest);
}

void TestComDeviceAudio::opensByDescription()
{
    requireServer();
    const QList<QAudioDevice> lInputs = QMediaDevices::audioInputs();
    QStringList lNames;
    for (const QAudioDevice& input : lInputs)
        lNames.append(input.description());
    // The failure text lists every input found, so a missing sine source shows what was there
    // instead.
    QVERIFY2(lNames.contains(m_pulse.sineDescription()), qPrintable(lNames.join(QStringLiteral(", "))));

    auto pDevice = makeDevice({{QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                               {QStringLiteral("DeviceType"), QStringLiteral("Audio")},
                               {QStringLiteral("Frequency"), 48000},
                               {QStringLiteral("Channels"), 1},
                               {QStringLiteral("SampleSize"), 16}});
    MessageSink sink;
    connect(pDevice.get(), &ComDevice::signalMessageReceived, &sink, [&sink](const Message& msg) { sink.receive(msg); });
    QVERIFY2(pDevice->openDevice(QStringLiteral("AudioObject1")), qPrintable(pDevice->getErrorString()));
    QVERIFY(pDevice->m_pAudioSource);
    // Asked for 16 bits, the format must be signed 16-bit integers, which the sine check below
    // reads.
    QCOMPARE(pDevice->m_format.sampleFormat(), QAudioFormat::Int16);
    // Waits up to 20 s for three blocks; each is 1 channel × 2 bytes × 1024 = 2048 bytes.
    QTRY_VERIFY_WITH_TIMEOUT(sink.m_lMessages.size() >= 3, 20000);
    for (const Message& msg : std::as_const(sink.m_lMessages)) {
        QVERIFY(msg.m_bRaw);
        QCOMPARE(msg.m_strSource, QStringLiteral("AudioObject1"));
        QCOMPARE(msg.m_baPayload.size(), 2048);
    }
    // It is the sine: a peak-to-peak swing over the block, not silence.
    const QByteArray& ba = sink.m_lMessages.constLast().m_baPayload;
    // Both start at 0, so even a constant block of one value other than 0 gives a swing; silence
    // gives 0 and fails the check above 1000.
    qint16 iMin = 0, iMax = 0;
    for (qsizetype i = 0; i + 1 < ba.size(); i += 2) {
        const qint16 iSample = qFromLittleEndian<qint16>(ba.constData() + i);
        iMin = std::min(iMin, iSample);
        iMax = std::max(iMax, iSample);
    }
    QVERIFY2(iMax - iMin > 1000, qPrintable(QStringLiteral("%1 .. %2").arg(iMin).arg(iMax)));
    pDevice->close();
    // Closing releases the audio source.
    QVERIFY(!pDevice->m_pAudioSource);
}

void TestComDeviceAudio::unknownInputFails()
{
    requireServer();
    auto pDevice = makeDevice({{QStringLiteral("DeviceName"), QStringLiteral("Microphone that is not there")},
                               {QStringLiteral("Frequency"), 48000},
                               {QStringLiteral("Channels"), 1},
                               {QStringLiteral("SampleSize"), 16}});
    // No input has this description, so opening fails and no source is created.
    QVERIFY(!pDevice->openDevice(QStringLiteral("AudioObject1")));
    QVERIFY(!pDevice->m_pAudioSource);
    // The error text names the device that was asked for.
    QVERIFY(pDevice->getErrorString().contains(QStringLiteral("Microphone that is not there")));
}

void TestComDeviceAudio::blocksGoOnAfterStopNotAfterClose()
{
    requireServer();
    auto pDevice = makeDevice({{QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                               {QStringLiteral("Frequency"), 48000},
                               {QStringLiteral("Channels"), 2},
                               {QStringLiteral("SampleSize"), 16}});
    MessageSink sink;
    connect(pDevice.get(), &ComDevice::signalMessageReceived, &sink, [&sink](const Message& msg) { sink.receive(msg); });
    QVERIFY2(pDevice->openDevice(QStringLiteral("AudioObject1")), qPrintable(pDevice->getErrorString()));
    pDevice->slotStartDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!sink.m_lMessages.isEmpty(), 20000);
    // Stereo 16 bit, so 2 × 2 × 1024 = 4096 bytes per block.
    QCOMPARE(sink.m_lMessages.constFirst().m_baPayload.size(), 4096);
    pDevice->slotStopDevice();
    const qsizetype iAtStop = sink.m_lMessages.size();
    // Stopping does not end delivery: more than two further blocks must still arrive.
    QTRY_VERIFY_WITH_TIMEOUT(sink.m_lMessages.size() > iAtStop + 2, 20000);
    pDevice->slotClose();
    const qsizetype iAtClose = sink.m_lMessages.size();
    // After closing, no block may arrive for 300 ms.
    QTest::qWait(300);
    QCOMPARE(sink.m_lMessages.size(), iAtClose);
}

void TestComDeviceAudio::sendsAreDropped()
{
    // Runs without the server and without opening the device: sending is checked on its own.
    auto pDevice = makeDevice({{QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                               {QStringLiteral("Channels"), 1},
                               {QStringLiteral("SampleSize"), 16}});
    for (int i = 0; i < 5; ++i)
        pDevice->slotSendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("x"), QString()));
    // None of the five messages is queued for transmission.
    QVERIFY(pDevice->m_lTxQueue.isEmpty());
    // A write reports 0 bytes written.
    QCOMPARE(pDevice->write(QByteArray("abc"), QString()), qint64(0));
}

void TestComDeviceAudio::noBlockIsDroppedWhileTheConsumerKeepsUp_data()
{
    QTest::addColumn<int>("iRate");
    QTest::addColumn<int>("iChannels");
    QTest::addColumn<int>("iSampleSize");
    // Each row has its own block size (channels × bytes per sample × 1024); the thresholds below
    // only use the block count per second.
    QTest::newRow("48 kHz mono 16 bit") << 48000 << 1 << 16;
    QTest::newRow("48 kHz stereo 32 bit") << 48000 << 2 << 32;
    QTest::newRow("44.1 kHz 8 channels 16 bit") << 44100 << 8 << 16;
}

// The driver in its own thread, as a project runs it, with a receiver that only counts. The sound server hands the
// samples over in bursts of two seconds; every block cut from what the source delivered in more than five seconds
// arrives (the rest, less than a block, waits for the next burst), none is dropped.
void TestComDeviceAudio::noBlockIsDroppedWhileTheConsumerKeepsUp()
{
    requireServer();
    QFETCH(int, iRate);
    QFETCH(int, iChannels);
    QFETCH(int, iSampleSize);
    writeGroup(m_strFile, QStringLiteral("ComDevice1"),
               {{QStringLiteral("DeviceType"), QStringLiteral("Audio")},
                {QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                {QStringLiteral("Frequency"), iRate},
                {QStringLiteral("Channels"), iChannels},
                {QStringLiteral("SampleSize"), iSampleSize}});
    // The thread builds the driver from group ComDevice1; the driver object is reached through
    // m_pComDevice.
    ComThread thread(m_strFile, QStringLiteral("ComDevice1"), DT_AUDIO, QString());
    auto* pDevice = qobject_cast<ComDeviceAudio*>(thread.m_pComDevice);
    QVERIFY(pDevice);
    // Blocks the driver handed over, counted in its own thread.
    std::atomic<qint64> iHandedOver{0};
    // Direct connection: the lambda runs in the driver's thread as each block is emitted, hence
    // the atomic counter read later from this thread.
    connect(pDevice, &ComDevice::signalMessageReceived, pDevice, [&iHandedOver] { ++iHandedOver; },
            Qt::DirectConnection);
    qint64 iArrived = 0;
    // Counted in this thread, after the block has crossed from the driver's thread.
    connect(&thread, &ComThread::signalMessageReceived, this, [&iArrived] { ++iArrived; });
    // That the consumer keeps up is this test's premise. A machine loaded far beyond its cores can keep this
    // thread from its event loop for long; then drops are right, and only the count is checked.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    qint64 iLongestStall = 0;
    QTimer turns;
    // A 20 ms timer in this thread's loop; the longest gap between two timeouts measures how long
    // this thread was kept from its event loop.
    connect(&turns, &QTimer::timeout, this,
            [&sinceTurn, &iLongestStall] { iLongestStall = qMax(iLongestStall, sinceTurn.restart()); });
    turns.start(20);
    QVERIFY(thread.open(QStringLiteral("ComDevice1")));
    thread.startDevice();
    qint64 iDropped = 0;
    // Reads the driver's drop count inside its own thread; this thread waits for the call to
    // return.
    const auto countDrops = [pDevice, &iDropped] {
        QMetaObject::invokeMethod(pDevice, [pDevice, &iDropped] { iDropped = pDevice->receiveDrops(); },
                                  Qt::BlockingQueuedConnection);
        return iDropped;
    };
    // Integer blocks per second: 48000/1024 = 46, so more than 230 blocks are needed; at 44100 it
    // is 43 and more than 215.
    const qint64 iBlocksPerSecond = iRate / 1024;
    QTRY_VERIFY_WITH_TIMEOUT(iArrived + countDrops() > 5 * iBlocksPerSecond, 30000);
    // The driver stops taking from the source; what it took is counted.
    QMetaObject::invokeMethod(
        pDevice,
        [pDevice, &iDropped] {
            // Cutting the source's signals from the driver stops any further reads, so the counts
            // taken here do not grow afterwards.
            pDevice->m_pAudioDevice->disconnect(pDevice);
            iDropped = pDevice->receiveDrops();
        },
        Qt::BlockingQueuedConnection);
    // Waits until every block handed over has reached this thread or been dropped, so nothing is
    // still on its way.
    QTRY_COMPARE(thread.m_receiveBudget.inFlight(), qint64(0));
    const qint64 iProduced = iHandedOver.load() + iDropped;
    thread.close();
    turns.stop();
    // Every block produced either arrived here or was counted as dropped, stall or not.
    QCOMPARE(iArrived + iDropped, iProduced);
    // A stall above 500 ms means this thread fell behind, and drops are then expected rather than
    // a failure.
    if (iLongestStall > 500) {
        qInfo("the event loop stalled for %lld ms: %lld block(s) dropped, not checked", iLongestStall, iDropped);
        return;
    }
    QCOMPARE(iDropped, qint64(0));
}

QTEST_MAIN(TestComDeviceAudio)
#include "tst_comdeviceaudio.moc"
