// The audio object in a real project: the texts it sends for each block, its settings, and how connecting the
// project gives it a device object under its own group that feeds it blocks.

#include "audioprojectfixture.h"
#include "audiosignal.h"
#include "pulseaudiofixture.h"

#include "app/threadobjecthandle.h"
#include "devices/comdevice.h"
#include "devices/comdevicefactory.h"
#include "devices/comobject.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>

namespace {

// A test driver for the type "Audio": while open it hands up a raw block of 1,024 mono 16-bit frames of a
// 1,000 Hz tone at 48 kHz every 20 ms. Without a meta-object of its own.
class SineBlockDevice : public ComDevice
{
public:
    using ComDevice::ComDevice;
    // Matches the ComDeviceCreator signature, so DriverRegistration can install it; once
    // installed, a project connected during the test builds this driver for DT_AUDIO in place of
    // the registered one.
    static ComDevice* create(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    {
        return new SineBlockDevice(pThread, strSettingsFile, strKey);
    }
    // Nothing is read: the block format is fixed in open() and ignores whatever keys the object
    // group holds.
    void readSettings() override {}
    // Opening starts a 20 ms timer that the device owns. Each tick builds one 1,024-frame block,
    // passing the running frame count as pcmBlock's last argument, and hands the block up.
    bool open(QIODevice::OpenMode) override
    {
        m_pTimer = new QTimer(this);
        QObject::connect(m_pTimer, &QTimer::timeout, this, [this] {
            // The source is the device key, and target and metadata stay empty.
            Message msg(m_strKey, QString(), QDateTime::currentDateTime(),
                        pcmBlock(1024, 48000, 1, 16, {{1000, 0.1, 0}}, m_iFrame), QString());
            // The count grows by one block each tick: after three ticks it is 3,072.
            m_iFrame += 1024;
            // Marked raw, as block() below marks the blocks the tests hand in directly.
            msg.m_bRaw = true;
            Q_EMIT signalMessageReceived(msg);
        });
        m_pTimer->start(20);
        return true;
    }
    // Deleting the timer stops the ticks, and resetting the pointer lets a later open() create a
    // fresh one.
    void close() override
    {
        delete m_pTimer;
        m_pTimer = nullptr;
        m_bIsOpen = false;
    }
    // The remaining overrides do nothing: the timer in open() is this driver's only source of
    // data, and writes are dropped with 0 bytes reported.
    void read() override {}
    qint64 write(const QByteArray&, const QString&) override { return 0; }
    void slotStartDevice() override {}
    void slotStopDevice() override {}
    void slotStartSimulation() override {}
    void slotStopSimulation() override {}
    void slotStartRead() override {}

private:
    QTimer* m_pTimer = nullptr;
    // The first frame of the next block; it starts at 0 for each new device.
    qint64 m_iFrame = 0;
};

// Swaps the device creator for one type for the lifetime of the object. Construction installs the
// given creator and keeps the one setComDeviceCreator hands back, and destruction puts that one
// back, so the test driver is gone once the test returns. Copying is deleted so the previous
// creator is restored exactly once.
class DriverRegistration
{
public:
    DriverRegistration(device_t eType, ComDeviceCreator pfnCreate)
        : m_eType(eType)
        , m_pfnPrevious(setComDeviceCreator(eType, pfnCreate))
    {
    }
    ~DriverRegistration() { setComDeviceCreator(m_eType, m_pfnPrevious); }
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    device_t m_eType;
    ComDeviceCreator m_pfnPrevious;
};

// Wraps a payload as a raw message from "AudioObject1", the object group the fixture writes. The
// time defaults to now, and a test passes its own time when it checks that the time is carried
// over.
Message block(const QByteArray& baPayload, const QDateTime& tTime = QDateTime::currentDateTime())
{
    Message msg(QStringLiteral("AudioObject1"), QString(), tTime, baPayload, QString());
    msg.m_bRaw = true;
    return msg;
}

} // namespace

// Each test writes and opens a fresh project through the fixture in init() and drops it in
// cleanup(). The audio server runs once for the whole test case.
class TestConfigItemAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Stops the server started in initTestCase, after every test has cleaned up its project.
    void cleanupTestCase() { m_pulse.stop(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void constructionDecodesOneChannelOf8Bits();
    void textsPerBlock_data();
    void textsPerBlock();
    void textsComeInChannelOrderWithTheBlockTime();
    void readSettingsChangesNothingWhileStarted();
    void toolBarAndPicture();
    void deviceObjectUnderTheObjectsGroup_data();
    void deviceObjectUnderTheObjectsGroup();

private:
    QStringList sent(ConfigItemAudio* pAudio, const Message& msg);

    AudioProjectFixture m_fixture;
    PulseAudioFixture m_pulse;
};

void TestConfigItemAudio::initTestCase()
{
    AudioProjectFixture::initTestCase();
    // The object sets up the audio back end; it must find this server, not start one of its own.
    m_pulse.start();
}

// Collects the payload of every signalHMessage emitted while processMessage runs. The connection
// is removed right after the call, so only texts emitted before processMessage returns are
// counted.
QStringList TestConfigItemAudio::sent(ConfigItemAudio* pAudio, const Message& msg)
{
    QStringList lTexts;
    const QMetaObject::Connection connection =
        connect(pAudio, &ConfigItem::signalHMessage, this, [&lTexts](Message mMsg) { lTexts.append(mMsg.m_strPayload); });
    pAudio->processMessage(msg);
    disconnect(connection);
    return lTexts;
}

// The factory-built object reports one channel of 8 bits even though its group stores 2 channels
// of 16 bits. Only the explicit readSettings call at the end loads the stored format.
void TestConfigItemAudio::constructionDecodesOneChannelOf8Bits()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 2},
                                                            {QStringLiteral("SampleSize"), 16}});
    m_fixture.openProject();
    // A second object on the same groups, as the factory builds it, before anybody reads its settings again.
    QList<ConfigItem*> lItems;
    // Built under the item key ConfigItem1 of the same project file. The unique_ptr destroys it
    // when the test ends, apart from the project's own audio item.
    std::unique_ptr<ConfigItem> pItem(ConfigItemFactory::construct(
        QStringLiteral("AudioObject"), m_fixture.m_pProject->m_pConfigViewer->m_pConfigScene, &lItems,
        m_fixture.projectFile(), QStringLiteral("ConfigItem1")));
    auto* pAudio = qobject_cast<ConfigItemAudio*>(pItem.get());
    QVERIFY(pAudio);
    QCOMPARE(pAudio->m_iChannels, 1);
    QCOMPARE(pAudio->m_iSampleSize, 8);
    QCOMPARE(pAudio->m_iFrequency, 48000);
    QCOMPARE(pAudio->m_iObservedFrequency, 1000);
    // 2,048 bytes of 8-bit mono are 2,048 frames of one channel.
    QCOMPARE(sent(pAudio, block(QByteArray(2048, char(127)))), QStringList({QStringLiteral("signal(0, 1000)=0")}));
    // Every byte counts as a frame: 2,048 bytes divided by (1 channel × 1 byte) gives 2,048.
    QCOMPARE(pAudio->m_analyzer.frames(), 2048);
    pAudio->readSettings();
    QCOMPARE(pAudio->m_iChannels, 2);
    QCOMPARE(pAudio->m_iSampleSize, 16);
}

void TestConfigItemAudio::textsPerBlock_data()
{
    // Each row gives the object group's keys, one block and the exact texts that block must
    // produce.
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QByteArray>("baBlock");
    QTest::addColumn<QStringList>("lTexts");
    const QVariantMap mono = {{QStringLiteral("Frequency"), 48000},
                              {QStringLiteral("Channels"), 1},
                              {QStringLiteral("SampleSize"), 16},
                              {QStringLiteral("ObservedFrequency"), 1000}};
    // 1,024 frames of one 16-bit channel holding a 1,000 Hz tone, reused by most rows.
    const QByteArray baTone = pcmBlock(1024, 48000, 1, 16, {{1000, 0.1, 0}});
    QTest::newRow("1000 Hz observed 1000") << mono << baTone << QStringList{QStringLiteral("signal(0, 1000)=1")};
    QVariantMap observe3000 = mono;
    observe3000.insert(QStringLiteral("ObservedFrequency"), 3000);
    // Observing a frequency the block does not hold gives 0 on the same tone.
    QTest::newRow("1000 Hz observed 3000") << observe3000 << baTone << QStringList{QStringLiteral("signal(0, 3000)=0")};
    // The tone lies far from the observed 1,000 Hz, so the result is 0.
    QTest::newRow("23000 Hz observed 1000")
        << mono << pcmBlock(1024, 48000, 1, 16, {{23000, 0.1, 0}}) << QStringList{QStringLiteral("signal(0, 1000)=0")};
    QVariantMap noFrequency = mono;
    noFrequency.insert(QStringLiteral("Frequency"), QString());
    // With the stored frequency blank, the same tone is no longer found at 1,000 Hz.
    QTest::newRow("stored frequency empty") << noFrequency << baTone << QStringList{QStringLiteral("signal(0, 1000)=0")};
    QVariantMap size0 = mono;
    size0.insert(QStringLiteral("SampleSize"), 0);
    // Neither 0 nor 24 keeps the 16-bit block from showing its tone: both rows expect what the
    // plain 16-bit row expects.
    QTest::newRow("sample size 0") << size0 << baTone << QStringList{QStringLiteral("signal(0, 1000)=1")};
    QVariantMap size24 = mono;
    size24.insert(QStringLiteral("SampleSize"), 24);
    QTest::newRow("sample size 24") << size24 << baTone << QStringList{QStringLiteral("signal(0, 1000)=1")};
    QVariantMap channels17 = mono;
    channels17.insert(QStringLiteral("Channels"), 17);
    // Seventeen channels produce no texts at all, not even zeros for the first channels.
    QTest::newRow("17 channels") << channels17 << pcmBlock(1024, 48000, 17, 16, {}) << QStringList();
    QVariantMap stereo = mono;
    stereo.insert(QStringLiteral("Channels"), 2);
    // An empty block still gives one zero text per channel, here two for stereo.
    QTest::newRow("empty block") << stereo << QByteArray()
                                 << QStringList{QStringLiteral("signal(0, 1000)=0"), QStringLiteral("signal(1, 1000)=0")};
}

void TestConfigItemAudio::textsPerBlock()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QByteArray, baBlock);
    QFETCH(QStringList, lTexts);
    // The row's keys are the only content of AudioObject1, and readSettings loads them before any
    // block goes in.
    m_fixture.writeProject(QStringLiteral("AudioObject1"), keys);
    m_fixture.openProject();
    ConfigItemAudio* pAudio = m_fixture.audio();
    QVERIFY(pAudio);
    pAudio->readSettings();
    QCOMPARE(sent(pAudio, block(baBlock)), lTexts);
    // And again: nothing of one block stays behind in the next.
    QCOMPARE(sent(pAudio, block(baBlock)), lTexts);
}

// Four 32-bit channels, each given its own tone list. The texts must follow channel index 0 to 3,
// and each one must carry the block's time, the item title as its source, no target and no raw
// flag.
void TestConfigItemAudio::textsComeInChannelOrderWithTheBlockTime()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 4},
                                                            {QStringLiteral("SampleSize"), 32},
                                                            {QStringLiteral("ObservedFrequency"), 3000}});
    m_fixture.openProject();
    ConfigItemAudio* pAudio = m_fixture.audio();
    pAudio->readSettings();
    // A fixed time with milliseconds, so the comparison shows the timestamp comes from the block
    // and not from the clock.
    const QDateTime tBlock = QDateTime::fromString(QStringLiteral("2026-03-01T10:20:30.456Z"), Qt::ISODateWithMs);
    QList<Message> lSent;
    connect(pAudio, &ConfigItem::signalHMessage, this, [&lSent](Message mMsg) { lSent.append(mMsg); });
    // Channel 0 holds 3,000 Hz, channel 1 only 1,000 Hz, channel 2 silence, and channel 3 3,000 Hz
    // at half the amplitude. The expected texts are therefore 1, 0, 0, 1.
    pAudio->processMessage(block(pcmBlock(1024, 48000, 4, 32, {{3000, 0.1, 0}, {1000, 0.1, 0}, {0, 0, 0}, {3000, 0.05, 2}}),
                                 tBlock));
    QStringList lTexts;
    for (const Message& msg : std::as_const(lSent)) {
        lTexts.append(msg.m_strPayload);
        QCOMPARE(msg.m_tTimestamp, tBlock);
        QCOMPARE(msg.m_strSource, QStringLiteral("Mic"));
        QVERIFY(msg.m_strTarget.isEmpty());
        QVERIFY(!msg.m_bRaw);
    }
    QCOMPARE(lTexts, QStringList({QStringLiteral("signal(0, 3000)=1"), QStringLiteral("signal(1, 3000)=0"),
                                  QStringLiteral("signal(2, 3000)=0"), QStringLiteral("signal(3, 3000)=1")}));
}

// While m_bDeviceStarted is set, readSettings keeps the format, the observed frequency and the
// title. Once it is cleared, the next readSettings takes the new values.
void TestConfigItemAudio::readSettingsChangesNothingWhileStarted()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 2},
                                                            {QStringLiteral("SampleSize"), 16}});
    m_fixture.openProject();
    ConfigItemAudio* pAudio = m_fixture.audio();
    pAudio->readSettings();
    // Set directly, without a running device.
    pAudio->m_bDeviceStarted = true;
    writeGroup(m_fixture.projectFile(), QStringLiteral("AudioObject1"),
               {{QStringLiteral("Frequency"), 8000},
                {QStringLiteral("Channels"), 1},
                {QStringLiteral("SampleSize"), 8},
                {QStringLiteral("ObservedFrequency"), 500}});
    // The title lives in the item group ConfigItem1, and the format lives in AudioObject1.
    writeGroup(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), {{QStringLiteral("Title"), QStringLiteral("Other")}});
    pAudio->readSettings();
    QCOMPARE(pAudio->m_iFrequency, 48000);
    QCOMPARE(pAudio->m_iChannels, 2);
    QCOMPARE(pAudio->m_iSampleSize, 16);
    QCOMPARE(pAudio->m_iObservedFrequency, 1000);
    QCOMPARE(pAudio->m_strTitle, QStringLiteral("Mic"));
    // Still decoding the old format.
    QCOMPARE(sent(pAudio, block(pcmBlock(1024, 48000, 2, 16, {{1000, 0.1, 0}}))).size(), 2);
    pAudio->m_bDeviceStarted = false;
    pAudio->readSettings();
    QCOMPARE(pAudio->m_iFrequency, 8000);
    QCOMPARE(pAudio->m_strTitle, QStringLiteral("Other"));
}

void TestConfigItemAudio::toolBarAndPicture()
{
    // An empty object group still yields the audio item type, its picture, a loaded pixmap and a
    // tool bar of configure, separator and help.
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {});
    m_fixture.openProject();
    ConfigItemAudio* pAudio = m_fixture.audio();
    QCOMPARE(pAudio->m_eItemType, IT_AUDIO);
    QCOMPARE(pAudio->m_strPicture, QStringLiteral("./images/audio-card.png"));
    QVERIFY(pAudio->m_pPixmap && !pAudio->m_pPixmap->isNull());
    QStringList lActions;
    const QList<QAction*> lToolBarActions = pAudio->m_pToolBar->actions();
    for (QAction* pAction : lToolBarActions)
        lActions.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    QCOMPARE(lActions, QStringList({QStringLiteral("Configure AudioDevice"), QStringLiteral("-"),
                                    QStringLiteral("AudioDevice Help")}));
}

void TestConfigItemAudio::deviceObjectUnderTheObjectsGroup_data()
{
    QTest::addColumn<QString>("strGroup");
    QTest::newRow("AudioObject1") << QStringLiteral("AudioObject1");
    // What the dialog names a group when the item group had no name.
    QTest::newRow("ComDevice1") << QStringLiteral("ComDevice1");
}

// The device object exists only between connect and disconnect, and it sits under whichever group
// the data row names. The test driver feeds it sine blocks, and the recorder must see at least
// three texts, every one reporting the tone.
void TestConfigItemAudio::deviceObjectUnderTheObjectsGroup()
{
    QFETCH(QString, strGroup);
    // Must stay alive while the project is connected; it goes out of scope only after the
    // disconnect below.
    const DriverRegistration driver(DT_AUDIO, &SineBlockDevice::create);
    m_fixture.writeProject(strGroup, {{QStringLiteral("DeviceName"), QStringLiteral("test sine")},
                                      {QStringLiteral("Frequency"), 48000},
                                      {QStringLiteral("Channels"), 1},
                                      {QStringLiteral("SampleSize"), 16},
                                      {QStringLiteral("ObservedFrequency"), 1000}});
    m_fixture.openProject();
    Project* pProject = m_fixture.m_pProject;
    // Opening the project alone creates no device object.
    QVERIFY(!ThreadObjectHandle::getObject(pProject, strGroup));
    QCOMPARE(m_fixture.m_pMainWindow->m_pProjectExplorer->connectProject(pProject), 1);
    auto* pDevice = qobject_cast<ComObject*>(ThreadObjectHandle::getObject(pProject, strGroup));
    QVERIFY(pDevice);
    QCOMPARE(pDevice->m_eDeviceType, DT_AUDIO);
    Recorder* pLog = m_fixture.recorder();
    // Three texts need about three 20 ms ticks; the 20-second limit only caps the wait.
    QTRY_VERIFY_WITH_TIMEOUT(pLog->m_lReceivedMessages.size() >= 3, 20000);
    const QStringList lTexts = AudioProjectFixture::texts(pLog);
    // Every recorded text must report the tone, not just the first three.
    for (const QString& strText : lTexts)
        QCOMPARE(strText, QStringLiteral("signal(0, 1000)=1"));
    // Texts reach the recorder with the audio item's title as their source.
    QCOMPARE(pLog->m_lReceivedMessages.constFirst().m_strSource, QStringLiteral("Mic"));
    QCOMPARE(m_fixture.m_pMainWindow->m_pProjectExplorer->disconnectProject(pProject), 0);
    QVERIFY(!ThreadObjectHandle::getObject(pProject, strGroup));
}

QTEST_MAIN(TestConfigItemAudio)
#include "tst_configitemaudio.moc"
