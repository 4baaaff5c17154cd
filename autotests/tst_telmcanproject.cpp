// The adapter object in a real project with its real device object, talking to a simulated adapter on a
// pseudo-terminal: connecting opens the adapter and restores its blocks, its CAN frames reach the scene decoded
// by the object's CAN database, and disconnecting closes it.

#include "devicetestsupport.h"
#include "programfixture.h"
#include "loopbackdevice.h"
#include "telmcanpeer.h"
#include "testconfigitem.h"

#include "adapter/configitemtelmcan.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/comdevicefactory.h"
#include "devices/comdevicers232.h"
#include "scene/childwindowconfigviewer.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Recorder = TestConfigItem<IT_LOGVIEWER>;

// Builds an RS-232 driver in the ComDeviceCreator shape. connectRestoreDecodeDisconnect registers
// it for DT_USB, so the V1 row, which goes through the USB slot, still reaches the
// pseudo-terminal.
ComDevice* createRs232(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
{
    return new ComDeviceRs232(pThread, strSettingsFile, strKey);
}

// Puts a driver into the table for a type for the life of the object.
class DriverRegistration
{
public:
    // setComDeviceCreator returns the creator it replaces. That creator is kept so the destructor
    // can put it back, which undoes a registration made in a test row when the row's scope ends,
    // also on an early return from a failed check.
    DriverRegistration(device_t eType, ComDeviceCreator pfnCreate)
        : m_eType(eType), m_pfnPrevious(setComDeviceCreator(eType, pfnCreate))
    {
    }
    ~DriverRegistration() { setComDeviceCreator(m_eType, m_pfnPrevious); }
    // Copying is forbidden so the previous creator is restored exactly once.
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    device_t m_eType;
    ComDeviceCreator m_pfnPrevious;
};

// The text that the motohawk.dbc translation gives for frame 0x1F0 with payload 804A0F0000000000.
// It is compared on the first connect and again after each reconnect.
const QString g_strDecoded = QStringLiteral("ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01");

} // namespace

// Each test function runs in a fresh program. init prepares it, registers the recorder kind, opens
// the main window and starts a peer on a new pseudo-terminal, and cleanup takes these down again.
class TestTelmCanProject : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectRestoreDecodeDisconnect_data();
    void connectRestoreDecodeDisconnect();
    void adapterThatKeptItsBlocksIsNotReconfigured();
    void reportsPushedByTheAdapter();
    void databaseLoads();
    void replayCommandsReachTheDriver();

private:
    void writeProject(const QString& strType, const QVariantMap& extraKeys);
    ConfigItem* item(const QString& strKey) const;
    // ConfigItem1 is the adapter group written by writeProject; qobject_cast gives nullptr if the
    // item under that key is of another class.
    ConfigItemTelmCan* adapter() const { return qobject_cast<ConfigItemTelmCan*>(item(QStringLiteral("ConfigItem1"))); }
    Recorder* recorder() const { return asTestItem<IT_LOGVIEWER>(item(QStringLiteral("ConfigItem2"))); }
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }
    // A result of 1 from connectProject counts as success; any other value fails the calling
    // QVERIFY.
    bool connectProject() { return m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject) == 1; }
    void disconnectProject() { m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject); }

    std::unique_ptr<TestKindRegistration> m_pRecorderKind;
    std::unique_ptr<TelmCanPeer> m_pPeer;
    Project* m_pProject = nullptr;
};

void TestTelmCanProject::initTestCase()
{
    initProgram();
}

// The recorder kind is registered before the window opens and before any project is read, so the
// LogViewerObject item of the written project is built as a Recorder that keeps what it receives.
void TestTelmCanProject::init()
{
    QVERIFY(prepareProgram(true));
    m_pRecorderKind = std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<Recorder>);
    openMainWindow();
    m_pPeer = std::make_unique<TelmCanPeer>();
    // The test stops here when the peer has no usable pseudo-terminal, before any project names
    // its slave in the device keys.
    QVERIFY(m_pPeer->isValid());
}

void TestTelmCanProject::cleanup()
{
    // m_pProject is only a pointer to a project held by the window's explorer, so it is cleared
    // before that window closes.
    m_pProject = nullptr;
    QVERIFY(closeMainWindow());
    m_pRecorderKind.reset();
    m_pPeer.reset();
    QVERIFY(leaveProgram());
}

ConfigItem* TestTelmCanProject::item(const QString& strKey) const
{
    // Linear search of the open project's items by settings key. It returns nullptr when no item
    // has the key, so callers check the result before using it.
    for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
        if (pItem->m_strSettingsKey == strKey)
            return pItem;
    }
    return nullptr;
}

// The device keys as the adapter dialog writes them.
void TestTelmCanProject::writeProject(const QString& strType, const QVariantMap& extraKeys)
{
    // ConfigItem1 is the adapter, and its TargetItem sends its output to ConfigItem2, the
    // recorder. The adapter's own device keys live in the group named by its ItemName,
    // TelmCanObject1.
    const QString strFile = projectFile();
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                {QStringLiteral("ItemType"), QStringLiteral("TelmCanObject")},
                {QStringLiteral("ItemName"), QStringLiteral("TelmCanObject1")},
                {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
    writeGroup(strFile, QStringLiteral("ConfigItem2"),
               {{QStringLiteral("Title"), QStringLiteral("Log")},
                {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
    // linkKeys supplies the keys that point the device at the peer's slave end. Title, DeviceType
    // and the database name go on top, and extraKeys are inserted last so a test can replace any
    // of them.
    QVariantMap keys = TelmCanPeer::linkKeys(m_pPeer->slave());
    keys.insert(QStringLiteral("Title"), QStringLiteral("Adapter"));
    keys.insert(QStringLiteral("DeviceType"), strType);
    keys.insert(QStringLiteral("FBCanDbcFile"), QStringLiteral("motohawk.dbc"));
    for (auto it = extraKeys.cbegin(); it != extraKeys.cend(); ++it)
        keys.insert(it.key(), it.value());
    writeGroup(strFile, QStringLiteral("TelmCanObject1"), keys);
    // The database is copied next to the project file because FBCanDbcFile names it without a
    // path.
    QVERIFY(QFile::copy(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc"), m_pDir->filePath(QStringLiteral("motohawk.dbc"))));
}

void TestTelmCanProject::connectRestoreDecodeDisconnect_data()
{
    // Each row runs the whole scenario with a different DeviceType; the V1 row reaches the
    // pseudo-terminal only through the DT_USB registration below.
    QTest::addColumn<QString>("strType");
    QTest::newRow("V2 on its serial driver") << "telmCanV2";
    QTest::newRow("V1 through the USB slot") << "telmCanV1";
}

void TestTelmCanProject::connectRestoreDecodeDisconnect()
{
    QFETCH(QString, strType);
    const DriverRegistration usbOnPty(DT_USB, &createRs232);
    // The stored values can be traced in the opening telegrams: activity 090101 goes out as
    // 00010200090101, baud rate 500 (0x01F4) as 0901000001F4, and modes 257 (0x0101) as
    // 090108000101.
    writeProject(strType, {{QStringLiteral("FBlockActivity"), QStringLiteral("090101")},
                           {QStringLiteral("FBCanBaudRate"), 500},
                           {QStringLiteral("FBCanTxRxModes"), 257}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
    QVERIFY(m_pProject);
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(pAdapter);
    QVERIFY(connectProject());

    // Opened, asked, found without blocks, given its stored ones back, asked again; each report of the CAN block
    // active asks it for its state.
    const QStringList lOpening = {"0001010001", "00010301", "00010601", "00010201", "00010200090101",
                                  "0901000001F4", "090108000101", "00010201", "09010001", "09010801",
                                  "09010001", "09010801"};
    // The whole telegram list of the peer is compared in order, so an extra, missing or reordered
    // telegram fails; the adapter has up to 20 s to finish.
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams, lOpening, 20000);
    // Block 0x0901 counts as active only once the adapter's activity report has been processed,
    // which may come after the last telegram above.
    QTRY_VERIFY_WITH_TIMEOUT(pAdapter->controlIsFBlockActive(ushort(0x0901)), 20000);
    // The peer's answer to the version request is shown by the adapter as 1.2.3.4.
    QCOMPARE(pAdapter->getInstalledFirmwareVersion(), QStringLiteral("1.2.3.4"));
    QVERIFY(m_pPeer->m_lErrors.isEmpty());

    // The worked example leaves framed as the adapter reads it.
    m_pPeer->m_lTelegrams.clear();
    // ID 0x123 with DLC 3 gives the five header bytes 0901010000, the ID in four bytes 00000123,
    // the DLC 03 and then the data.
    pAdapter->FBCan_Message_Start(false, 0x123, 3, QStringLiteral("A1B2C3"));
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams, QStringList{"09010100000000012303A1B2C3"}, 20000);
    // frame wraps a telegram as the link carries it: FD, then the length in two bytes (13 bytes
    // here, so 00 0D), then the telegram, then FE.
    QCOMPARE(TelmCanPeer::frame(QByteArray::fromHex("09010100000000012303A1B2C3")).toHex(' ').toUpper(),
             QByteArray("FD 00 0D 09 01 01 00 00 00 00 01 23 03 A1 B2 C3 FE"));
    // Bytes equal to the framing bytes travel escaped and arrive whole.
    pAdapter->FBCan_Message_Start(false, 0xFCFDFE, 8, QStringLiteral("FCFDFEFCFDFEFCFD"));
    // The second telegram must match byte for byte after unframing, with FC, FD and FE in both the
    // ID and the data.
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams.size(), 2, 20000);
    QCOMPARE(m_pPeer->m_lTelegrams[1], QStringLiteral("0901010000" "00FCFDFE" "08" "FCFDFEFCFDFEFCFD"));

    // A frame of the database, and one it does not know.
    recorder()->m_lReceivedMessages.clear();
    // The last argument is the adapter time stamp, which shows in the metadata as TimeStamp=77.
    m_pPeer->pushCanFrame(0x1F0, QStringLiteral("804A0F0000000000"), 77);
    // 0x7FE is not in the database, so it goes on as the eight lowercase digits of its ID followed
    // by the payload, 000007feFDFE.
    m_pPeer->pushCanFrame(0x7FE, QStringLiteral("FDFE"), 78);
    QTRY_COMPARE_WITH_TIMEOUT(recorder()->m_lReceivedMessages.size(), 2, 20000);
    QCOMPARE(recorder()->m_lReceivedMessages[0].m_strPayload, g_strDecoded);
    QCOMPARE(recorder()->m_lReceivedMessages[0].m_strMetadata,
             QStringLiteral("telmCan, CAN, TimeStamp=77, Tx=0, Extended=0, ID=000001f0, PayloadLength=8, "
                            "Payload=804A0F0000000000"));
    QCOMPARE(recorder()->m_lReceivedMessages[1].m_strPayload, QStringLiteral("000007feFDFE"));

    // Reconnecting twice loads the database once and decodes the same.
    disconnectProject();
    // 0001010000 is the closing counterpart of the opening 0001010001; by the time it has arrived
    // the peer's line must be closed.
    QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->m_lTelegrams.contains(QStringLiteral("0001010000")), 20000);
    QVERIFY(!m_pPeer->m_bOpen);
    for (int i = 0; i < 2; ++i) {
        // The count is taken before connecting, so the check below asks for two more 00010301
        // telegrams however many earlier rounds sent.
        const qsizetype iAsked = m_pPeer->m_lTelegrams.count(QStringLiteral("00010301"));
        QVERIFY(connectProject());
        QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->m_bOpen, 20000);
        // A second answer of the same kind asks for the database again. (The answer to the last close may
        // also still wait on the line and count as one.)
        m_pPeer->send(QStringLiteral("0001010C01"));
        // One 00010301 follows the opening and one follows the extra answer; the >= lets the late
        // answer to the last close count as a third.
        QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->m_lTelegrams.count(QStringLiteral("00010301")) >= iAsked + 2, 20000);
        recorder()->m_lReceivedMessages.clear();
        m_pPeer->pushCanFrame(0x1F0, QStringLiteral("804A0F0000000000"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder()->m_lReceivedMessages.size(), 1, 20000);
        QCOMPARE(recorder()->m_lReceivedMessages[0].m_strPayload, g_strDecoded);
        // m_lLoadedCanDbs keeps one entry across both reconnects, so a reconnect does not load the
        // database a second time.
        QCOMPARE(pAdapter->m_lLoadedCanDbs.size(), 1);
        disconnectProject();
        // Waiting for the closed line keeps this round's closing telegrams apart from the next
        // round's opening ones.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pPeer->m_bOpen, 20000);
    }
}

// Blocks the adapter reports active are kept; the stored configuration does not go out.
void TestTelmCanProject::adapterThatKeptItsBlocksIsNotReconfigured()
{
    // The peer's activity table starts with block 0601 active, so its first activity report is not
    // empty.
    m_pPeer->m_activity.insert(QStringLiteral("0601"), true);
    writeProject(QStringLiteral("telmCanV2"), {{QStringLiteral("FBlockActivity"), QStringLiteral("090101")}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
    QVERIFY(m_pProject);
    QVERIFY(connectProject());
    // After the activity report only the query for the active block 0601 follows. The stored
    // 090101 is never sent, and the CAN queries seen in the first test are absent.
    const QStringList lOpening = {"0001010001", "00010301", "00010601", "00010201", "06010001"};
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams, lOpening, 20000);
    // The object takes the adapter's 060101 in place of the stored value.
    QCOMPARE(adapter()->m_strFBlockActivity, QStringLiteral("060101"));
    // RS-232 data loops back through the adapter's channel and reaches the scene as a line.
    recorder()->m_lReceivedMessages.clear();
    // The text comes back through the peer's loop and reaches the recorder as one line.
    adapter()->FBRs232_Message_Start(1, QStringLiteral("hello"));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder()->m_lReceivedMessages.isEmpty(), 20000);
    QCOMPARE(recorder()->m_lReceivedMessages[0].m_strPayload, QStringLiteral("hello"));
    // A telegram far above the link's 64-byte write limit still arrives whole, and comes back whole.
    const QString strLong = QStringLiteral("0123456789\u00fc\u00fd\u00fe").repeated(16).left(200);
    QCOMPARE(strLong.size(), 200);
    m_pPeer->m_lTelegrams.clear();
    recorder()->m_lReceivedMessages.clear();
    adapter()->FBRs232_Message_Start(1, strLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams.size(), 1, 20000);
    // The expected telegram is the header 04010100 followed by the text's UTF-8 with CR LF
    // appended, in upper-case hex.
    QCOMPARE(m_pPeer->m_lTelegrams[0],
             QStringLiteral("04010100") + QString::fromLatin1((strLong + QStringLiteral("\r\n")).toUtf8().toHex()).toUpper());
    QTRY_VERIFY_WITH_TIMEOUT(!recorder()->m_lReceivedMessages.isEmpty(), 20000);
    QCOMPARE(recorder()->m_lReceivedMessages[0].m_strPayload, strLong);
    QVERIFY(m_pPeer->m_lErrors.isEmpty());
    disconnectProject();
}

// A long trace in parts becomes one command on the scene; the I2C bus master's read takes the waiting answer.
void TestTelmCanProject::reportsPushedByTheAdapter()
{
    m_pPeer->m_bAnswerState = true;
    writeProject(QStringLiteral("telmCanV2"), {{QStringLiteral("FBI2cMode"), QStringLiteral("Slave")}});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
    QVERIFY(m_pProject);
    QVERIFY(connectProject());
    // 00010201 ends the opening sequence in the other tests, so the adapter has finished opening
    // before the trace is pushed.
    QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->m_lTelegrams.contains(QStringLiteral("00010201")), 20000);

    // 20 copies of a 13-character text containing ä make 260 characters, which pushTrace splits
    // into 3 parts.
    const QString strTrace = QStringLiteral("trace line \u00e4 ").repeated(20);
    recorder()->m_lReceived.clear();
    m_pPeer->pushTrace(strTrace, 3);
    // The recorder sees a single entry, command: followed by the whole text, so the parts were
    // joined before anything went on.
    QTRY_COMPARE_WITH_TIMEOUT(recorder()->m_lReceived, QStringList{QStringLiteral("command:") + strTrace}, 20000);

    // The answer is stored before the request arrives; the read then sends it as 0201010050AABB,
    // the address 50 followed by the data.
    adapter()->FBI2c_Message_Set(0x50, QStringLiteral("AABB"));
    m_pPeer->m_lTelegrams.clear();
    m_pPeer->pushI2cReadRequest();
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams, QStringList{QStringLiteral("0201010050AABB")}, 20000);
    QVERIFY(m_pPeer->m_lErrors.isEmpty());
    disconnectProject();
}

void TestTelmCanProject::databaseLoads()
{
    writeProject(QStringLiteral("telmCanV2"), {});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
    QVERIFY(m_pProject);
    ConfigItemTelmCan* pAdapter = adapter();
    // translate returns nonzero when this frame is decoded: ID 000001F0, DLC 08 and its eight data
    // bytes. Only a loaded database can decode it.
    const auto decodes = [pAdapter] {
        QString strDecoded;
        int iPos = 0;
        return pAdapter->m_translator.translate(QByteArray::fromHex("000001F008804A0F0000000000"), strDecoded,
                                                Translator::MODE_CAN, iPos) != 0;
    };
    // An empty name loads nothing, so the frame stays undecoded.
    pAdapter->slotLoadCanDb(QString());
    QVERIFY(!decodes());

    // In this program setup the warning box is logged as an info message. ignoreMessage hides it,
    // and it also fails the test if the message never appears.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: DBC Warning Error on "
                                                                      "reading DBC file contend:\\n.*missing.dbc")));
    pAdapter->slotLoadCanDb(QStringLiteral("missing.dbc"));
    // Gives the event loop a short turn after the failed load.
    QTest::qWait(50);

    const QString strAbsolute = QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc");
    pAdapter->slotLoadCanDb(strAbsolute);
    QVERIFY(decodes());
    // Closing removes the database, so the same frame no longer decodes.
    pAdapter->slotCloseCanDb();
    QVERIFY(!decodes());
    // A relative name, as written to FBCanDbcFile, also loads.
    pAdapter->slotLoadCanDb(QStringLiteral("motohawk.dbc"));
    QVERIFY(decodes());
}

// play, pause and stop reach the device's driver in its thread; record and clear do not, and other commands go on.
void TestTelmCanProject::replayCommandsReachTheDriver()
{
    // RS-232 devices become loopback drivers whose calls LoopbackLog counts; the reset clears the
    // counts left by earlier tests.
    const LoopbackRegistration loopback(DT_RS232);
    LoopbackLog::reset();
    writeProject(QStringLiteral("telmCanV2"), {});
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
    QVERIFY(m_pProject);
    ConfigItemTelmCan* pAdapter = adapter();
    const auto command = [pAdapter](const QString& strPayload, const QString& strMetadata) {
        pAdapter->processCommand(Message(QString(), QString(), QDateTime::currentDateTime(), strPayload, strMetadata));
    };
    // This play is sent before the project is connected and must not reach a driver; the start
    // count of 1 after connecting bears that out.
    command(QString(), QStringLiteral("play"));
    QVERIFY(connectProject());
    // The spy starts after connecting, so only the commands below are counted as passed on.
    QSignalSpy passedOn(pAdapter, &ConfigItem::signalHCommand);
    for (const char* pszWord : {"record", "clear", "play", "pause", "stop"})
        command(QString(), QLatin1String(pszWord));
    // The driver calls run in the device's thread, so the counts are waited for rather than read
    // at once.
    QTRY_COMPARE_WITH_TIMEOUT(LoopbackLog::s_iReadStops.load(), 1, 20000);
    QCOMPARE(LoopbackLog::s_iReadStarts.load(), 1);
    QCOMPARE(LoopbackLog::s_iPauses.load(), 1);
    // All five recognised words are consumed and none is passed on.
    QCOMPARE(passedOn.size(), 0);
    // The match is on the metadata and is case-sensitive: both Play, and play given as the payload
    // with empty metadata, go on.
    command(QString(), QStringLiteral("Play"));
    command(QStringLiteral("play"), QString());
    QCOMPARE(passedOn.size(), 2);
    disconnectProject();
    // Disconnecting does not start reading again.
    QCOMPARE(LoopbackLog::s_iReadStarts.load(), 1);
}

QTEST_MAIN(TestTelmCanProject)
#include "tst_telmcanproject.moc"
