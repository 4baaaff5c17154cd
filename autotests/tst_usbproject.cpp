// A project whose device group is a USB device connects through the driver table: over the scripted libusb its
// reports reach a wired receiver framed, what the scene sends reaches the device's endpoint and "reconnect"
// switches devices; on this machine's real libusb the connect reports that the device was not found.

#include "programfixture.h"
#include "devicetestsupport.h"
#include "testconfigitem.h"
#include "usbtestsupport.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "devices/configitemcomobject.h"
#include "scene/childwindowconfigviewer.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Recorder = TestConfigItem<IT_LOGVIEWER>;
using Sender = TestConfigItem<IT_FILTEROBJECT>;

// Gives the payloads the recorder has received, in arrival order, so a whole sequence of lines can
// be compared with one QStringList.
QStringList texts(const Recorder* pRecorder)
{
    QStringList lTexts;
    for (const Message& msg : pRecorder->m_lReceivedMessages)
        lTexts.append(msg.m_strPayload);
    return lTexts;
}

} // namespace

// Each test gets a fresh program and main window. init registers Recorder and Sender as the
// constructors for the log viewer and filter kinds before any project is opened, so the project's
// Log and Keyboard items are built as those test items. cleanup undoes these steps in reverse
// order.
class TestUsbProject : public QObject, public ProgramFixture
{
    Q_OBJECT

private:
    // Kept for one test only; cleared in cleanup after the main window is closed.
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // Not owned here; set to null in cleanup before the main window that opened it is closed.
    Project* m_pProject = nullptr;

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }

    // Keyboard (ConfigItem3) targets Probe (ConfigItem1), which targets Log (ConfigItem2), so a
    // sent message goes to the device and device lines come to the log. The device group holds the
    // decimal forms of the fake device's values: 18193 is 0x4711, 2070 is 0x0816 and read endpoint
    // 129 is 0x81.
    void writeProject()
    {
        const QString strFile = projectFile();
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Probe")},
                    {QStringLiteral("ItemType"), QStringLiteral("ComObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("ComDevice1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Log")},
                    {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
        writeGroup(strFile, QStringLiteral("ConfigItem3"),
                   {{QStringLiteral("Title"), QStringLiteral("Keyboard")},
                    {QStringLiteral("ItemType"), QStringLiteral("FilterObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("Filter1")},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem1")})}});
        // The serial 0123 selects the first of the two fake devices, which differ only in serial.
        // The receive delimiter is stored as the escaped text backslash-n, while the send
        // delimiter is a real newline character.
        writeGroup(strFile, QStringLiteral("ComDevice1"),
                   {{QStringLiteral("Title"), QStringLiteral("Probe")},
                    {QStringLiteral("Active"), true},
                    {QStringLiteral("DeviceType"), QStringLiteral("USB")},
                    {QStringLiteral("DeviceName"), QStringLiteral("Maker, Probe, 0123")},
                    {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                    {QStringLiteral("LineMode"), true},
                    {QStringLiteral("BinaryMode"), false},
                    {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                    {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")},
                    {QStringLiteral("VendorID"), 18193},
                    {QStringLiteral("ProductID"), 2070},
                    {QStringLiteral("VersionNumber"), 0},
                    {QStringLiteral("SerialNumber"), QStringLiteral("0123")},
                    {QStringLiteral("Configuration"), 1},
                    {QStringLiteral("Interface"), 0},
                    {QStringLiteral("ReadEndpoint"), 129},
                    {QStringLiteral("WriteEndpoint"), 2}});
    }

    // Linear search over the scene's items by settings key. It gives nullptr when none matches,
    // which the caller catches with one QVERIFY on all three pointers.
    ConfigItem* item(const QString& strKey) const
    {
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (pItem->m_strSettingsKey == strKey)
                return pItem;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initProgram();
    }

    void init()
    {
        QVERIFY(prepareProgram(false));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<Recorder>));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<Sender>));
        openMainWindow();
    }

    void cleanup()
    {
        m_pProject = nullptr;
        QVERIFY(closeMainWindow());
        m_lKinds.clear();
        QVERIFY(leaveProgram());
    }

    void scriptedDeviceOnTheScene()
    {
        // The scope holds the scripted backend for the whole test, up to the final check that it
        // was left clean.
        FakeUsbScope scope;
        FakeUsbBackend& fake = scope.fake();
        const int iFirst = fake.addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                          QStringLiteral("0123"));
        // Vendor, product, version and strings match the first device except the serial, so only
        // the serial stored in the project tells the two apart.
        const int iSecond = fake.addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                           QStringLiteral("0456"));
        writeProject();
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
        QVERIFY(m_pProject);
        auto* pProbe = qobject_cast<ConfigItemComObject*>(item(QStringLiteral("ConfigItem1")));
        auto* pLog = asTestItem<IT_LOGVIEWER>(item(QStringLiteral("ConfigItem2")));
        auto* pKeyboard = asTestItem<IT_FILTEROBJECT>(item(QStringLiteral("ConfigItem3")));
        QVERIFY(pProbe && pLog && pKeyboard);

        // The connect result is compared with 1, the same value the real-libusb test expects even
        // though the open fails there.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        // Reports are cut into lines, across report boundaries.
        fake.queueReport(iFirst, 0x81, "hel");
        fake.queueReport(iFirst, 0x81, "lo\nwor");
        fake.queueReport(iFirst, 0x81, "ld\n");
        // The three reports join to "hello\nworld\n". "hel" and "lo" make the first line, "wor"
        // waits for the next report and "ld" completes it, so exactly two lines arrive.
        QTRY_COMPARE_WITH_TIMEOUT(texts(pLog), QStringList({QStringLiteral("hello"), QStringLiteral("world")}), 20000);
        // Messages from the device carry the COM object's title as their source.
        QCOMPARE(pLog->m_lReceivedMessages.constFirst().m_strSource, QStringLiteral("Probe"));

        pKeyboard->sendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("ping"),
                                       QString()));
        // The send delimiter is appended to the payload: "ping" is written to the first device as
        // "ping\n".
        QTRY_COMPARE_WITH_TIMEOUT(fake.written(iFirst), QByteArray("ping\n"), 20000);

        // The payload names the serial of the other device. A single open handle afterwards shows
        // that the first device was released.
        pKeyboard->sendCommand(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("0456"),
                                       QStringLiteral("reconnect")));
        QTRY_COMPARE_WITH_TIMEOUT(fake.openHandles(), 1, 20000);
        // A report queued on the second device that reaches the log as a third line shows the read
        // side moved with the reconnect.
        fake.queueReport(iSecond, 0x81, "second\n");
        QTRY_COMPARE_WITH_TIMEOUT(texts(pLog).size(), 3, 20000);
        QCOMPARE(texts(pLog).constLast(), QStringLiteral("second"));
        pKeyboard->sendMessage(Message(QString(), QString(), QDateTime::currentDateTime(), QStringLiteral("pong"),
                                       QString()));
        // Writes also follow the switch and go to the second device.
        QTRY_COMPARE_WITH_TIMEOUT(fake.written(iSecond), QByteArray("pong\n"), 20000);
        // The switch is not written back: the project still stores the serial 0123.
        QCOMPARE(Settings(projectFile()).value(QStringLiteral("ComDevice1/SerialNumber")).toString(),
                 QStringLiteral("0123"));

        // Disconnect is expected to give 0, after which verifyFakeUsbClean checks the fake's
        // state.
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
        verifyFakeUsbClean(fake);
    }

    // This machine has no USB bus: in daemon mode the failed open is a log line instead of a box.
    void realLibusbReportsDeviceNotFound()
    {
        // The flag is set before connect so that the open failure takes the log path.
        g_bDaemon = true;
        writeProject();
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
        QVERIFY(m_pProject);
        // Started once the project is open, so the lines filtered below are the ones logged during
        // connect.
        LogCapture log;
        QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
        const QStringList lLines = log.lines().filter(QStringLiteral("MessageBox::warning:"));
        QCOMPARE(lLines.size(), 1);
        // The expected text shows the stored ids in decimal, version 0 and serial 0123, as written
        // by writeProject.
        QVERIFY2(lLines.first().endsWith(QStringLiteral("Opening of device 'Probe' failed:\nComDeviceUsb::open: "
                                                        "failure on open USB device: 18193 2070 0 0123: Device not "
                                                        "found.")),
                 qPrintable(lLines.first()));
        // Its result is not checked here.
        m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject);
    }
};

QTEST_MAIN(TestUsbProject)
#include "tst_usbproject.moc"
