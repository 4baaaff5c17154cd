// End to end on Qt's "virtualcan" bus: a CAN device on can0 feeds translators with CAN databases, which feed a
// real log viewer and recording stand-ins. The test writes the frames from a bus device of its own.

#include "programfixture.h"
#include "testconfigitem.h"
#include "virtualcanpeer.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "app/settings.h"
#include "devices/comdevice.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/plaintextedit.h"
#include "translation/configitemtranslatorobject.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/configitemlogviewer.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Recorder = TestConfigItem<IT_FILTEROBJECT>;

void writeGroup(const QString& strFile, const QString& strGroup, const QVariantMap& keys)
{
    // The Settings object lives only for this call, so successive calls add groups to the same
    // file one by one, and the project is read from that file later.
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// The item group of a scene object: title, kind, object name and the groups it sends to.
void writeItem(const QString& strFile, const QString& strGroup, const QString& strTitle, const QString& strType,
               const QString& strName, const QStringList& lTargets = QStringList())
{
    // TargetItem is written only when targets are given, so leaf items such as recorders carry
    // just their three keys.
    QVariantMap keys{{QStringLiteral("Title"), strTitle},
                     {QStringLiteral("ItemType"), strType},
                     {QStringLiteral("ItemName"), strName}};
    if (!lTargets.isEmpty())
        keys.insert(QStringLiteral("TargetItem"), lTargets);
    writeGroup(strFile, strGroup, keys);
}

// The first message whose metadata contains strPart; empty when none came.
Message find(const Recorder* pRecorder, const QString& strPart)
{
    // Searches in arrival order; since the tests resend frames, a recorder may hold copies and the
    // first one wins. Matching on text such as canID=000001F0 skips frames that other runs put on
    // the shared bus.
    for (const Message& msg : pRecorder->m_lReceivedMessages) {
        if (msg.m_strMetadata.contains(strPart))
            return msg;
    }
    // A default Message has an empty payload, which the polling loops read as not arrived yet.
    return Message();
}

} // namespace

class TestTranslatorObjectCan : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test, while prepareProgram runs before each one.
        initProgram();
    }

    void init()
    {
        QVERIFY(prepareProgram(false));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<Recorder>));
        openMainWindow();
    }

    void cleanup()
    {
        // Cleared first because the window it was opened through is about to close.
        m_pProject = nullptr;
        QVERIFY(closeMainWindow());
        // The registration goes only after the window has closed; the test's bus device is
        // released before leaving the program.
        m_lKinds.clear();
        m_pPeer.reset();
        QVERIFY(leaveProgram());
    }

    // One CAN device fans out to two translators. ConfigItem2 decodes with motohawk.dbc into the
    // log viewer and the first recorder. ConfigItem5 decodes with multiplex.dbc into a second
    // recorder.
    void canDeviceToLogViewer()
    {
        // The test's own bus device first, in this thread: the plugin's server lives in the thread that starts it.
        QVERIFY(connectPeer(true));
        // The project file lives in the fixture's temporary directory, while the CAN databases
        // come from the test data tree.
        const QString strFile = m_pDir->filePath(QStringLiteral("bench.vop"));
        const QString strData = QStringLiteral(VORANTIS_TEST_DATA "/dbc/");
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Can")},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem5")}}});
        // The device group sets CanFD; the peer was opened with CAN FD as well through
        // connectPeer(true).
        writeGroup(strFile, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("Title"), QStringLiteral("Can")},
                    {QStringLiteral("DeviceType"), QStringLiteral("Can")},
                    {QStringLiteral("DeviceName"), QStringLiteral("/virtualcan/can0")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("BaudRate"), QStringLiteral("500000")},
                    {QStringLiteral("CanFD"), true},
                    {QStringLiteral("BinaryMode"), true}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Motohawk")},
                    {QStringLiteral("ItemType"), QStringLiteral("TranslatorObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("TranslatorObject1")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem3"), QStringLiteral("ConfigItem4")}}});
        writeGroup(strFile, QStringLiteral("TranslatorObject1"),
                   {{QStringLiteral("CanFileName"), strData + QStringLiteral("motohawk.dbc")}});
        writeGroup(strFile, QStringLiteral("ConfigItem3"),
                   {{QStringLiteral("Title"), QStringLiteral("Log")},
                    {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
        writeGroup(strFile, QStringLiteral("LogViewer1"), {{QStringLiteral("ShowMetadata"), true}});
        writeGroup(strFile, QStringLiteral("ConfigItem4"),
                   {{QStringLiteral("Title"), QStringLiteral("Record")},
                    {QStringLiteral("ItemType"), QStringLiteral("FilterObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Filter1")}});
        writeGroup(strFile, QStringLiteral("ConfigItem5"),
                   {{QStringLiteral("Title"), QStringLiteral("Extended")},
                    {QStringLiteral("ItemType"), QStringLiteral("TranslatorObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("TranslatorObject2")},
                    {QStringLiteral("TargetItem"), QStringList{QStringLiteral("ConfigItem6")}}});
        writeGroup(strFile, QStringLiteral("TranslatorObject2"),
                   {{QStringLiteral("CanFileName"), strData + QStringLiteral("multiplex.dbc")}});
        writeGroup(strFile, QStringLiteral("ConfigItem6"),
                   {{QStringLiteral("Title"), QStringLiteral("RecordExtended")},
                    {QStringLiteral("ItemType"), QStringLiteral("FilterObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Filter2")}});

        // Opening builds the items from the groups above. The lookups that follow go by group
        // name, such as ConfigItem4, not by title.
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
        QVERIFY(m_pProject);
        auto* pRecorder = asTestItem<IT_FILTEROBJECT>(item(QStringLiteral("ConfigItem4")));
        auto* pExtended = asTestItem<IT_FILTEROBJECT>(item(QStringLiteral("ConfigItem6")));
        auto* pLog = dynamic_cast<ConfigItemLogViewer*>(item(QStringLiteral("ConfigItem3")));
        QVERIFY(pRecorder && pExtended && pLog);
        QVERIFY(dynamic_cast<ConfigItemTranslatorObject*>(item(QStringLiteral("ConfigItem2"))));
        // Frames are written only after this call, which the test expects to return 1.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);

        // Other runs may share the bus: the frames are told apart by their contents.
        QCanBusFrame known(0x1F0, QByteArray::fromHex("804A0F0000000000"));
        // 0x12A is expected to stay undecoded: its recorded payload is the raw frame rather than a
        // message name.
        QCanBusFrame unknown(0x12A, QByteArray::fromHex("ABCD"));
        // The 29-bit id needs the extended flag set on the next line. Its decoded result reaches
        // only the second recorder, which is why it is searched in pExtended.
        QCanBusFrame extended(0x123456, QByteArray::fromHex("0000000000000000"));
        extended.setExtendedFrameFormat(true);
        const auto sendAll = [&]() {
            m_pPeer->writeFrame(known);
            m_pPeer->writeFrame(unknown);
            m_pPeer->writeFrame(extended);
        };
        // The device polls slowly until its first frame: send until everything has arrived.
        QElapsedTimer timer;
        timer.start();
        // Loops until all three frames have reached their recorders, or 20 s have passed. A frame
        // that never arrives is caught by the checks below, not by the loop.
        while (timer.elapsed() < 20000
               && (find(pRecorder, QStringLiteral("canID=000001F0")).m_strPayload.isEmpty()
                   || find(pRecorder, QStringLiteral("canID=0000012A")).m_strPayload.isEmpty()
                   || find(pExtended, QStringLiteral("canID=00123456")).m_strPayload.isEmpty())) {
            // Every pass resends all three frames, so recorders may hold duplicates; find returns
            // the first.
            sendAll();
            QTest::qWait(200);
        }
        const Message mKnown = find(pRecorder, QStringLiteral("canID=000001F0"));
        // The decoded text goes into the payload and the raw frame into the metadata: the id as 8
        // hex digits, the length as 4, then the data bytes.
        QCOMPARE(mKnown.m_strPayload, QStringLiteral("ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01"));
        QCOMPARE(mKnown.m_strMetadata,
                 QStringLiteral("CAN, canID=000001F0, PayloadLength=0008, Payload=804A0F0000000000"));
        // Can is the title of both the ComObject item and its device group.
        QCOMPARE(mKnown.m_strSource, QStringLiteral("Can"));
        const Message mUnknown = find(pRecorder, QStringLiteral("canID=0000012A"));
        // An undecoded frame keeps its raw form as payload: 0000012A is the id, 02 the length and
        // ABCD the data.
        QCOMPARE(mUnknown.m_strPayload, QStringLiteral("0000012A02ABCD"));
        // Only the start is fixed; whatever follows the payload in the metadata is not pinned by
        // this check.
        QVERIFY2(mUnknown.m_strMetadata.startsWith(QLatin1String("CAN, canID=0000012A, PayloadLength=0002, Payload=ABCD, ")),
                 qPrintable(mUnknown.m_strMetadata));
        const Message mExtended = find(pExtended, QStringLiteral("canID=00123456"));
        // Only the message name is fixed for the multiplexed database; the signal values after it
        // are not compared.
        QVERIFY2(mExtended.m_strPayload.startsWith(QLatin1String("Message1,")), qPrintable(mExtended.m_strPayload));

        // The log viewer shows the decoded lines.
        ChildWindowLogViewer* pWindow = pLog->window();
        QVERIFY(pWindow);
        // The window is asked to refresh, then polled for up to 5 s until the decoded line shows
        // in its text edit.
        pWindow->slotActualize();
        QTRY_VERIFY_WITH_TIMEOUT(pWindow->m_pPlainTextEdit->toPlainText().contains(
                                     QStringLiteral("ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01")),
                                 5000);

        // Disconnecting is expected to return 0 before cleanup closes the window.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

    // An extended frame 0x121 and a standard frame 0x121 are two messages of one database; each decodes as
    // its own, through a real CAN device.
    void extendedBesideStandardOfTheSameNumber()
    {
        // Only classic frames are sent here, so the peer is opened without CAN FD.
        QVERIFY(connectPeer(false));
        // The database is written per run into the temporary directory, with one 16-bit signal per
        // message.
        const QString strDbc = m_pDir->filePath(QStringLiteral("clash.dbc"));
        QFile dbc(strDbc);
        QVERIFY(dbc.open(QIODevice::WriteOnly));
        // 2147483937 is 0x121 with bit 31, the database's mark of an extended id.
        dbc.write("BO_ 289 StandardMsg: 8 A\n SG_ s : 0|16@1+ (1,0) [0|0] \"\" B\n\n"
                  "BO_ 2147483937 ExtendedMsg: 8 A\n SG_ e : 0|16@1+ (1,0) [0|0] \"\" B\n\n");
        dbc.close();
        const QString strFile = m_pDir->filePath(QStringLiteral("clash.vop"));
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("clash")}});
        writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Can"), QStringLiteral("ComObject"),
                  QStringLiteral("ComDevice1"), {QStringLiteral("ConfigItem2")});
        // Unlike the first test's device group, this one has no baud rate, CanFD or title key.
        writeGroup(strFile, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("DeviceType"), QStringLiteral("Can")},
                    {QStringLiteral("DeviceName"), QStringLiteral("/virtualcan/can0")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("BinaryMode"), true}});
        writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("Clash"), QStringLiteral("TranslatorObject"),
                  QStringLiteral("TranslatorObject1"), {QStringLiteral("ConfigItem3")});
        writeGroup(strFile, QStringLiteral("TranslatorObject1"), {{QStringLiteral("CanFileName"), strDbc}});
        writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("Record"), QStringLiteral("FilterObject"),
                  QStringLiteral("Filter1"));
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
        QVERIFY(m_pProject);
        auto* pRecorder = asTestItem<IT_FILTEROBJECT>(item(QStringLiteral("ConfigItem3")));
        QVERIFY(pRecorder);
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);

        // Other runs may share the bus: the frames are told apart by payloads of this run.
        const quint16 uNonce = quint16(QRandomGenerator::global()->bounded(0x1000, 0xFFFF));
        QByteArray baStandard(2, '\0');
        // Little-endian order matches the @1 order of both signals. Example: nonce 0x1234 is sent
        // as 34 12 and expects StandardMsg,s=1234; the extended frame carries CB ED and expects
        // ExtendedMsg,e=edcb.
        qToLittleEndian(uNonce, baStandard.data());
        QByteArray baExtended(2, '\0');
        qToLittleEndian(quint16(uNonce ^ 0xFFFF), baExtended.data());
        const QCanBusFrame standard(0x121, baStandard);
        QCanBusFrame extended(0x121, baExtended);
        extended.setExtendedFrameFormat(true);
        // QString::arg with base 16 gives lowercase digits, padded with zeros to four.
        const QString strStandard = QStringLiteral("StandardMsg,s=%1").arg(uNonce, 4, 16, QLatin1Char('0'));
        const QString strExtended = QStringLiteral("ExtendedMsg,e=%1").arg(quint16(uNonce ^ 0xFFFF), 4, 16, QLatin1Char('0'));
        // Compares whole payloads, so frames carrying other runs' nonces never count.
        const auto received = [&](const QString& strText) {
            for (const Message& msg : pRecorder->m_lReceivedMessages) {
                if (msg.m_strPayload == strText)
                    return true;
            }
            return false;
        };
        // The device polls slowly until its first frame: send until both have arrived.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && (!received(strStandard) || !received(strExtended))) {
            m_pPeer->writeFrame(standard);
            m_pPeer->writeFrame(extended);
            QTest::qWait(200);
        }
        QVERIFY2(received(strStandard), qPrintable(strStandard));
        QVERIFY2(received(strExtended), qPrintable(strExtended));
        // Neither frame took the other's message.
        for (const Message& msg : pRecorder->m_lReceivedMessages) {
            // The swapped texts would appear only if a frame were decoded with the other message's
            // definition, since both ids are the number 0x121.
            QVERIFY2(msg.m_strPayload != QStringLiteral("ExtendedMsg,e=%1").arg(uNonce, 4, 16, QLatin1Char('0')),
                     qPrintable(msg.m_strPayload));
            QVERIFY2(msg.m_strPayload
                         != QStringLiteral("StandardMsg,s=%1").arg(quint16(uNonce ^ 0xFFFF), 4, 16, QLatin1Char('0')),
                     qPrintable(msg.m_strPayload));
        }
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    }

private:
    // The test's own bus device on can0; with bCanFd it also takes CAN FD frames.
    bool connectPeer(bool bCanFd)
    {
        // Kept in m_pPeer until cleanup, so the peer stays open for the whole test.
        m_pPeer = connectedVirtualCanPeer(QStringLiteral("can0"), bCanFd);
        return m_pPeer != nullptr;
    }

    ConfigItem* item(const QString& strKey) const
    {
        // Linear search by the settings group each item was loaded from. It needs m_pProject set,
        // and it returns null for an unknown key, which the callers turn into a failed QVERIFY.
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (pItem->m_strSettingsKey == strKey)
                return pItem;
        }
        return nullptr;
    }

    // Created by connectPeer and released in cleanup.
    std::unique_ptr<QCanBusDevice> m_pPeer;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // Set by each test from openProject; item() dereferences it, so it must be set before any
    // lookup.
    Project* m_pProject = nullptr;
};

// QTEST_MAIN creates the application object that the main window runs in.
QTEST_MAIN(TestTranslatorObjectCan)
#include "tst_translatorobjectcan.moc"
