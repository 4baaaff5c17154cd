// The USB driver in a real device thread on a project file, over the scripted libusb: settings, opening and
// its errors, reports as messages, sending (also before the read loop runs and write-only), write time-outs,
// and "reconnect" to another serial number.

#include "devicetestsupport.h"
#include "inthreadof.h"
#include "usbtestsupport.h"

#include "devices/comdeviceusb.h"
#include "devices/comthread.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// 0x4711 is 18193 and 0x0816 is 2070, the same values usbKeys writes as VendorID and ProductID, so
// a probe added with these ids matches the settings.
constexpr quint16 kVendor = 0x4711;
constexpr quint16 kProduct = 0x0816;

// Builds the settings of one USB device as the driver reads them from the project group. Only the
// serial number varies, and it is also the last part of DeviceName, which the "already opened"
// error quotes. Endpoints 129 (0x81) and 2 are the read and write endpoints the tests check.
QVariantMap usbKeys(const QString& strSerial = QStringLiteral("0123"))
{
    return {{QStringLiteral("DeviceType"), QStringLiteral("USB")},
            {QStringLiteral("DeviceName"), QStringLiteral("Maker, Probe, %1").arg(strSerial)},
            {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
            {QStringLiteral("VendorID"), 18193},
            {QStringLiteral("ProductID"), 2070},
            {QStringLiteral("VersionNumber"), 0},
            {QStringLiteral("SerialNumber"), strSerial},
            {QStringLiteral("Configuration"), 1},
            {QStringLiteral("Interface"), 0},
            {QStringLiteral("ReadEndpoint"), 129},
            {QStringLiteral("WriteEndpoint"), 2}};
}

} // namespace

class TestComDeviceUsb : public QObject
{
    Q_OBJECT

private:
    // Holds the project file for the whole run; each open rewrites it.
    QTemporaryDir m_dir;
    QString m_strProject;
    // Installs the scripted libusb backend for one test function. It must outlive the thread,
    // whose driver talks to that backend.
    std::unique_ptr<FakeUsbScope> m_pScope;
    std::unique_ptr<ComThread> m_pThread;
    MessageSink m_sink;

    // Valid only between init and cleanup, while m_pScope is set.
    FakeUsbBackend& fake() { return m_pScope->fake(); }

    // The probe's release is 0x0100 (256). The row "release too low" asks for 512 and so finds no
    // device. The returned index names this device in later queueReport, written and unplug calls.
    int addProbe(const QString& strSerial)
    {
        return fake().addDevice(kVendor, kProduct, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"), strSerial);
    }

    // Writes group ComDevice1 (keys mapped to an invalid QVariant are left out) and opens it on a fresh thread.
    bool open(const QVariantMap& overrides = {}, device_t eType = DT_USB)
    {
        // Starts from no file, so nothing from an earlier call or row stays in the group.
        QFile::remove(m_strProject);
        QVariantMap keys = usbKeys();
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
            if (it.value().isValid())
                keys.insert(it.key(), it.value());
            else
                keys.remove(it.key());
        }
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), keys);
        // A new thread replaces and destroys any earlier one held here.
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), eType, QString());
        // Connected before the open, so no message of the device can be missed.
        connect(m_pThread.get(), &ComThread::signalMessageReceived, &m_sink, &MessageSink::receive);
        // On failure, getErrorString of the thread carries the text that openFailures compares.
        return m_pThread->open(QStringLiteral("ComDevice1"));
    }

    // The static_cast holds for the device types under test; usbTypesRunThisDriver checks each one
    // with qobject_cast.
    ComDeviceUsb* driver() const { return static_cast<ComDeviceUsb*>(m_pThread->m_pComDevice); }

    // Runs f in the driver's thread, after everything handed to it before, and returns its result.
    template <class F>
    auto inDriverThread(F f)
    {
        return inThreadOf(driver(), f);
    }

    void send(const QByteArray& baData)
    {
        // A plain send carries only the bytes in baData; the other fields stay empty.
        m_pThread->slotSendMessage(Message(QString(), QString(), QDateTime(), baData, QString()));
    }

    void command(const QString& strText, const QString& strMetadata = QString())
    {
        // A command's text and metadata travel separately; the driver acts only on the metadata
        // "reconnect", with the text as the new serial number.
        m_pThread->slotSendCommand(Message(QString(), QString(), QDateTime(), strText, strMetadata));
    }

    // A report on the device's first endpoint arrives as a message (after those before it).
    bool reportArrives(int iDevice, const QByteArray& baReport)
    {
        // The count before the queue lets a caller expect exactly one new message, whatever came
        // earlier.
        const qsizetype iBefore = m_sink.m_lMessages.size();
        // 0x81 is the read endpoint set in usbKeys, so the driver's read transfer picks this
        // report up.
        fake().queueReport(iDevice, 0x81, baReport);
        // Ten seconds bound the wait when the report never arrives; the check below then fails.
        QDeadlineTimer deadline(10000);
        while (m_sink.m_lMessages.size() == iBefore && !deadline.hasExpired())
            QTest::qWait(1);
        // Fails on a second message as well as on none. Thus with one message before, the result
        // is true only at two messages, the last holding exactly baReport.
        return m_sink.m_lMessages.size() == iBefore + 1 && m_sink.m_lMessages.last().m_baPayload == baReport;
    }

    // Whether the driver handles no more events: the count stays put over a while.
    bool pollingHasEnded()
    {
        // eventHandlings counts how often the driver asked the backend to handle events. If it
        // stays the same over 100 ms, the read loop has stopped.
        const qint64 iBefore = fake().eventHandlings();
        QTest::qWait(100);
        return fake().eventHandlings() == iBefore;
    }

    QString storedSerial() const
    {
        // Reads the file, not the driver, so a change made only in memory does not show here.
        Settings settings(m_strProject);
        return settings.value(QStringLiteral("ComDevice1/SerialNumber")).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Message and device_t cross threads through queued signals, so their metatypes must be
        // registered before any thread starts.
        registerMessageMetaType();
        registerDeviceTypeMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
    }

    // Runs before each test function and each data row, so every case starts with no devices and
    // no recorded calls.
    void init() { m_pScope = std::make_unique<FakeUsbScope>(); }

    void cleanup()
    {
        // The thread is closed before it is destroyed, so the driver releases its handles first.
        // verifyFakeUsbClean then sees the state after that release.
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_sink.m_lMessages.clear();
        verifyFakeUsbClean(fake());
        // The scope goes last, after the thread that used its backend is gone.
        m_pScope.reset();
    }

    // USB and the two adapter types that talk through it.
    void usbTypesRunThisDriver_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("USB") << int(DT_USB);
        QTest::newRow("telmCanV1") << int(DT_TELMCAN_V1);
        QTest::newRow("Varkett") << int(DT_VARKETT);
    }

    void usbTypesRunThisDriver()
    {
        // The type comes from the data as an int and is cast back to device_t for the open.
        QFETCH(int, type);
        addProbe(QStringLiteral("0123"));
        // All three types must end in the USB driver on the same settings.
        QVERIFY(open({}, device_t(type)));
        QVERIFY(qobject_cast<ComDeviceUsb*>(driver()));
    }

    void settingsKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        const QVariant none;
        // 18193 read back as 0x4711 shows the decimal setting used as is.
        QTest::newRow("vendor") << "VendorID" << QVariant(18193) << "vendorId" << QVariant(0x4711);
        // Only the low 16 bits are kept: 70000 & 0xffff is 4464.
        QTest::newRow("vendor beyond 16 bits") << "VendorID" << QVariant(70000) << "vendorId" << QVariant(70000 & 0xffff);
        QTest::newRow("vendor missing") << "VendorID" << none << "vendorId" << QVariant(0);
        // A hex string does not convert to a number, so the field stays 0.
        QTest::newRow("vendor not a number") << "VendorID" << QVariant("0x4711") << "vendorId" << QVariant(0);
        QTest::newRow("product") << "ProductID" << QVariant(2070) << "productId" << QVariant(0x0816);
        QTest::newRow("version") << "VersionNumber" << QVariant(512) << "versionNumber" << QVariant(0x0200);
        QTest::newRow("serial") << "SerialNumber" << QVariant("00AB") << "serialNumber" << QVariant("00AB");
        QTest::newRow("serial missing") << "SerialNumber" << none << "serialNumber" << QVariant(QString());
        QTest::newRow("configuration") << "Configuration" << QVariant(2) << "configuration" << QVariant(2);
        // A missing Configuration gives 1, while missing Interface and endpoints give 0.
        QTest::newRow("configuration missing") << "Configuration" << none << "configuration" << QVariant(1);
        QTest::newRow("interface") << "Interface" << QVariant(3) << "interfaceNumber" << QVariant(3);
        QTest::newRow("interface missing") << "Interface" << none << "interfaceNumber" << QVariant(0);
        QTest::newRow("read endpoint") << "ReadEndpoint" << QVariant(129) << "readEndpoint" << QVariant(0x81);
        // 0x181 keeps its low 8 bits, 0x81, as for the vendor above.
        QTest::newRow("read endpoint beyond 8 bits") << "ReadEndpoint" << QVariant(0x181) << "readEndpoint"
                                                     << QVariant(0x81);
        QTest::newRow("read endpoint missing") << "ReadEndpoint" << none << "readEndpoint" << QVariant(0);
        QTest::newRow("write endpoint") << "WriteEndpoint" << QVariant(2) << "writeEndpoint" << QVariant(2);
        QTest::newRow("write endpoint missing") << "WriteEndpoint" << none << "writeEndpoint" << QVariant(0);
    }

    void settingsKeys()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // The group is written without the key under test, then with the row's value if that value
        // is valid. A row with an invalid QVariant thus tests the key's default.
        QFile::remove(m_strProject);
        QVariantMap keys = usbKeys();
        keys.remove(key);
        if (value.isValid())
            keys.insert(key, value);
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), keys);
        // Built directly without a thread or an open: reading the settings alone must fill
        // m_deviceInfo.
        ComDeviceUsb device(nullptr, m_strProject, QStringLiteral("ComDevice1"));
        const UsbDeviceInfo& info = device.m_deviceInfo;
        const QVariantMap fields = {{QStringLiteral("vendorId"), int(info.vendorId)},
                                    {QStringLiteral("productId"), int(info.productId)},
                                    {QStringLiteral("versionNumber"), int(info.versionNumber)},
                                    {QStringLiteral("serialNumber"), info.serialNumber},
                                    {QStringLiteral("configuration"), int(info.configuration)},
                                    {QStringLiteral("interfaceNumber"), int(info.interfaceNumber)},
                                    {QStringLiteral("readEndpoint"), int(info.readEndpoint)},
                                    {QStringLiteral("writeEndpoint"), int(info.writeEndpoint)}};
        // Compared as strings, so an int field and an int expectation match even if their variant
        // types differ, and an empty serial matches QString().
        QCOMPARE(fields.value(field).toString(), expected.toString());
        // Manufacturer and product come from none of the keys, so the constructor leaves both
        // empty.
        QVERIFY(info.manufacturer.isEmpty() && info.product.isEmpty());
    }

    void openFailures_data()
    {
        QTest::addColumn<QVariantMap>("overrides");
        QTest::addColumn<QString>("error");
        // An invalid QVariant removes DeviceName in open(); the next row keeps the key with an
        // empty value. Both fail the same way.
        QTest::newRow("no device name") << QVariantMap{{QStringLiteral("DeviceName"), QVariant()}}
                                        << QStringLiteral("ComDeviceUsb::open: m_strDevice is empty");
        QTest::newRow("empty device name") << QVariantMap{{QStringLiteral("DeviceName"), QString()}}
                                           << QStringLiteral("ComDeviceUsb::open: m_strDevice is empty");
        // The error names vendor, product, version and serial in decimal: 18193 2070 0 0999.
        QTest::newRow("no such serial") << QVariantMap{{QStringLiteral("SerialNumber"), QStringLiteral("0999")}}
                                        << QStringLiteral("ComDeviceUsb::open: failure on open USB device: 18193 2070 "
                                                          "0 0999: Device not found.");
        QTest::newRow("release too low") << QVariantMap{{QStringLiteral("VersionNumber"), 0x0200}}
                                         << QStringLiteral("ComDeviceUsb::open: failure on open USB device: 18193 "
                                                           "2070 512 0123: Device not found.");
        // Without an open mode the failure text is a general one, not the driver's own.
        QTest::newRow("no open mode") << QVariantMap{{QStringLiteral("OpenMode"), QVariant()}}
                                      << QStringLiteral("Error on open QIODevice");
    }

    void openFailures()
    {
        QFETCH(QVariantMap, overrides);
        QFETCH(QString, error);
        addProbe(QStringLiteral("0123"));
        QVERIFY(!open(overrides));
        QCOMPARE(m_pThread->getErrorString(), error);
        // A failed open, whatever its cause, leaves no handle open in the fake.
        QCOMPARE(fake().openHandles(), 0);
    }

    void noDeviceAtAll()
    {
        // No probe was added, so even the serial from the settings finds no device.
        QVERIFY(!open());
        QCOMPARE(m_pThread->getErrorString(),
                 QStringLiteral("ComDeviceUsb::open: failure on open USB device: 18193 2070 0 0123: Device not found."));
    }

    void openTwiceIsRefused()
    {
        addProbe(QStringLiteral("0123"));
        QVERIFY(open());
        // The second open on the same thread is refused and names the device by its DeviceName.
        QVERIFY(!m_pThread->open(QStringLiteral("ComDevice1")));
        QCOMPARE(m_pThread->getErrorString(),
                 QStringLiteral("ComDeviceUsb::open: device Maker, Probe, 0123 is all ready opened"));
    }

    void reportsArriveAsMessages()
    {
        const int iDevice = addProbe(QStringLiteral("0123"));
        QVERIFY(open());
        // Reports become messages only once the device is started.
        m_pThread->startDevice();
        // 1024 bytes with the pattern i*13 (which wraps within a char) give a payload whose bytes
        // differ. Any lost, reordered or truncated byte would then show.
        QByteArray baBig(1024, Qt::Uninitialized);
        for (int i = 0; i < baBig.size(); ++i)
            baBig[i] = char(i * 13);
        QVERIFY(reportArrives(iDevice, baBig));
        QVERIFY(reportArrives(iDevice, "ab"));
        // On the second endpoint as well.
        fake().queueReport(iDevice, 0x83, "second");
        QTRY_COMPARE(m_sink.m_lMessages.size(), 3);
        QCOMPARE(m_sink.m_lMessages.last().m_baPayload, QByteArray("second"));
        // Reports carry no metadata.
        QVERIFY(m_sink.m_lMessages.last().m_strMetadata.isEmpty());
    }

    // Sending depends on the device being open for writing, not on the read loop.
    void sendingWithoutTheReadLoop_data()
    {
        QTest::addColumn<QString>("openMode");
        QTest::addColumn<bool>("startFirst");
        // Write-only has no read loop even when started; the first row sends before any start.
        QTest::newRow("before the start") << "ReadWrite" << false;
        QTest::newRow("write-only") << "WriteOnly" << true;
        QTest::newRow("read and write, started") << "ReadWrite" << true;
    }

    void sendingWithoutTheReadLoop()
    {
        QFETCH(QString, openMode);
        QFETCH(bool, startFirst);
        const int iDevice = addProbe(QStringLiteral("0123"));
        QVERIFY(open({{QStringLiteral("OpenMode"), openMode}}));
        if (startFirst)
            m_pThread->startDevice();
        send("one");
        send("two");
        // written joins every byte the device took, in order, so "onetwo" also shows the order of
        // the sends.
        QTRY_COMPARE(fake().written(iDevice), QByteArray("onetwo"));
        // Writes go to the endpoint from WriteEndpoint, 2.
        QCOMPARE(fake().writes().first().iEndpoint, 2);
        if (!startFirst) {
            // Starting later must not lose or repeat what went out before: the total becomes
            // "onetwothree".
            m_pThread->startDevice();
            send("three");
            QTRY_COMPARE(fake().written(iDevice), QByteArray("onetwothree"));
        }
    }

    void readOnlyDropsWhatIsSent()
    {
        const int iDevice = addProbe(QStringLiteral("0123"));
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}}));
        m_pThread->startDevice();
        // Created after the start, so it holds only the lines that follow the send.
        LogCapture log;
        send("one");
        QTRY_VERIFY(!log.lines().filter(QStringLiteral("is not open for writing")).isEmpty());
        QVERIFY(fake().written(iDevice).isEmpty());
        // A read-only device still reads after it dropped a send.
        QVERIFY(reportArrives(iDevice, "in"));
    }

    // A write that timed out before a byte went out is tried again; a partial one sends the rest.
    void timedOutWritesGoOutLater_data()
    {
        QTest::addColumn<int>("transferred");
        QTest::newRow("nothing went out") << 0;
        QTest::newRow("part went out") << 2;
    }

    void timedOutWritesGoOutLater()
    {
        QFETCH(int, transferred);
        const int iDevice = addProbe(QStringLiteral("0123"));
        QVERIFY(open());
        // The next write ends in a time-out after transferred bytes went out.
        fake().queueWriteResult(LIBUSB_ERROR_TIMEOUT, transferred);
        send("hello");
        QTRY_COMPARE(fake().written(iDevice), QByteArray("hello"));
        // Exactly two writes: the one that timed out and the retry. With 2 bytes out, the first
        // carries "he" and the second "llo"; with 0, both carry "hello".
        QCOMPARE(fake().writes().size(), 2);
        QCOMPARE(fake().writes().first().baData, QByteArray("hello").left(transferred));
    }

    // A refused write is logged and dropped, so it does not hold up what follows; a device that went away
    // refuses everything, and its read transfers end without being resubmitted.
    void failingWritesAreDropped_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QByteArray>("sent");
        // With a stall only the first write fails, so "next" goes out; an unplugged device takes
        // nothing.
        QTest::newRow("stall") << false << QByteArray("next");
        QTest::newRow("device gone") << true << QByteArray();
    }

    void failingWritesAreDropped()
    {
        QFETCH(bool, unplug);
        QFETCH(QByteArray, sent);
        const int iDevice = addProbe(QStringLiteral("0123"));
        QVERIFY(open());
        m_pThread->startDevice();
        if (unplug)
            fake().unplug(iDevice);
        else
            fake().queueWriteResult(LIBUSB_ERROR_PIPE, 0);
        LogCapture log;
        send("stalled");
        send("next");
        // "next" is 4 bytes; "stalled" is 7, the size in the check below.
        const QString strNextDropped = QStringLiteral("ComDevice::slotSendMessages: ComDevice1: write failed, 4 bytes "
                                                      "dropped");
        if (unplug)
            QTRY_VERIFY(log.lines().contains(strNextDropped));
        QTRY_COMPARE(fake().written(iDevice), sent);
        QVERIFY(log.lines().contains(QStringLiteral("ComDevice::slotSendMessages: ComDevice1: write failed, 7 bytes "
                                                    "dropped")));
        if (unplug)
            QTRY_COMPARE(fake().inFlight(), 0);
        else
            QVERIFY(!log.lines().contains(strNextDropped));
    }

    void reconnectSwitchesDevices()
    {
        const int iFirst = addProbe(QStringLiteral("0123"));
        const int iSecond = addProbe(QStringLiteral("0456"));
        QVERIFY(open());
        m_pThread->startDevice();
        QVERIFY(reportArrives(iFirst, "first"));
        // The serial number to switch to goes as text, the command as metadata.
        command(QStringLiteral("0456"), QStringLiteral("reconnect"));
        QVERIFY(reportArrives(iSecond, "second"));
        send("out");
        QTRY_COMPARE(fake().written(iSecond), QByteArray("out"));
        // After the switch, nothing went to the first device.
        QVERIFY(fake().written(iFirst).isEmpty());
        // The first device was let go; the file keeps its serial number.
        QCOMPARE(fake().openHandles(), 1);
        // The switch changes only the driver's m_deviceInfo, read in the driver's thread below;
        // the project file keeps 0123.
        QCOMPARE(storedSerial(), QStringLiteral("0123"));
        QCOMPARE(inDriverThread([this] { return driver()->m_deviceInfo.serialNumber; }), QStringLiteral("0456"));
    }

    void failedReconnectStopsReading()
    {
        const int iFirst = addProbe(QStringLiteral("0123"));
        QVERIFY(open());
        m_pThread->startDevice();
        QVERIFY(reportArrives(iFirst, "first"));
        command(QStringLiteral("0999"), QStringLiteral("reconnect"));
        // The error is read in the driver's thread and polled, because the reconnect runs there
        // after the command is queued.
        QTRY_COMPARE(inDriverThread([this] { return driver()->getErrorString(); }),
                     QStringLiteral("ComDeviceUsb::open: failure on open USB device: 18193 2070 0 0999: Device not "
                                    "found."));
        // The first device was let go before the failed open, so no handle remains.
        QCOMPARE(fake().openHandles(), 0);
        QVERIFY(pollingHasEnded());
        fake().queueReport(iFirst, 0x81, "lost");
        // 50 ms without a new message: the report waits in the fake, unread.
        QTest::qWait(50);
        QCOMPARE(m_sink.m_lMessages.size(), 1);
        // Another reconnect may follow, and reading resumes with it.
        command(QStringLiteral("0123"), QStringLiteral("reconnect"));
        // The report queued while reading was stopped arrives once the same device is opened
        // again.
        QTRY_COMPARE(m_sink.m_lMessages.size(), 2);
        QCOMPARE(m_sink.m_lMessages.last().m_baPayload, QByteArray("lost"));
    }

    // Reconnecting keeps the one read loop, so one stop ends all polling.
    void stopAfterReconnectsEndsPolling()
    {
        const int iFirst = addProbe(QStringLiteral("0123"));
        const int iSecond = addProbe(QStringLiteral("0456"));
        QVERIFY(open());
        m_pThread->startDevice();
        // Three reconnects end on 0456; each one keeps the one read loop instead of adding one.
        for (const QString& strSerial : {QStringLiteral("0456"), QStringLiteral("0123"), QStringLiteral("0456")})
            command(strSerial, QStringLiteral("reconnect"));
        QVERIFY(reportArrives(iSecond, "third"));
        m_pThread->stopRead();
        // m_bReadIdle is read in the driver's thread and polled until the loop has left.
        QTRY_VERIFY(inDriverThread([this] { return bool(driver()->m_bReadIdle); }));
        QVERIFY(pollingHasEnded());
        // The first device is added only so there is something to switch between.
        Q_UNUSED(iFirst);
        // And a start runs one loop again.
        m_pThread->startRead();
        QVERIFY(reportArrives(iSecond, "again"));
    }

    // Reconnecting a device that was never started starts reading; write-only stays without a read loop.
    void reconnectWhileIdle_data()
    {
        QTest::addColumn<QString>("openMode");
        QTest::newRow("read and write") << "ReadWrite";
        QTest::newRow("write-only") << "WriteOnly";
    }

    void reconnectWhileIdle()
    {
        QFETCH(QString, openMode);
        addProbe(QStringLiteral("0123"));
        const int iSecond = addProbe(QStringLiteral("0456"));
        QVERIFY(open({{QStringLiteral("OpenMode"), openMode}}));
        // No startDevice was called before this reconnect.
        command(QStringLiteral("0456"), QStringLiteral("reconnect"));
        send("out");
        QTRY_COMPARE(fake().written(iSecond), QByteArray("out"));
        // A write-only device writes after the reconnect but gets no read loop: polling stays off
        // and the driver is idle.
        if (openMode == QLatin1String("WriteOnly")) {
            QVERIFY(pollingHasEnded());
            QVERIFY(inDriverThread([this] { return bool(driver()->m_bReadIdle); }));
        } else {
            QVERIFY(reportArrives(iSecond, "in"));
        }
    }

    // Only "reconnect" in the metadata is a command of this driver.
    void otherCommandsChangeNothing_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("metadata");
        // The payload alone is not a command, and the metadata is compared with its case:
        // "Reconnect" does nothing.
        QTest::newRow("reconnect as payload") << "reconnect" << "";
        QTest::newRow("Reconnect") << "0456" << "Reconnect";
        QTest::newRow("open") << "open" << "";
        QTest::newRow("close") << "close" << "";
        QTest::newRow("reopen") << "reopen" << "";
    }

    void otherCommandsChangeNothing()
    {
        QFETCH(QString, payload);
        QFETCH(QString, metadata);
        const int iFirst = addProbe(QStringLiteral("0123"));
        addProbe(QStringLiteral("0456"));
        // With probes "0456" and "reconnect" present, a reconnect taken wrongly from the first two
        // rows would find a device and show as open and close calls.
        addProbe(QStringLiteral("reconnect"));
        QVERIFY(open());
        m_pThread->startDevice();
        // Only calls made after the command count below.
        fake().clearCalls();
        command(payload, metadata);
        // Reading goes on from the first device after the command.
        QVERIFY(reportArrives(iFirst, "still"));
        QVERIFY(fake().calls().filter(QStringLiteral("close")).isEmpty());
        QVERIFY(fake().calls().filter(QStringLiteral("open")).isEmpty());
    }

    void closeReleasesTheDevice()
    {
        addProbe(QStringLiteral("0123"));
        // Interface 1, not the default 0, so the release in the call log names the configured
        // interface.
        QVERIFY(open({{QStringLiteral("Interface"), 1}}));
        m_pThread->startDevice();
        m_pThread->close();
        QCOMPARE(fake().openHandles(), 0);
        QVERIFY(fake().calls().contains(QStringLiteral("release 0 1")));
        // m_bIsOpen is atomic and is read in the driver's thread after the close.
        QCOMPARE(inDriverThread([this] { return driver()->m_bIsOpen.load(); }), false);
        // A reconnect after the close opens nothing.
        command(QStringLiteral("0123"), QStringLiteral("reconnect"));
        QVERIFY(pollingHasEnded());
        QCOMPARE(fake().openHandles(), 0);
    }
};

QTEST_GUILESS_MAIN(TestComDeviceUsb)
#include "tst_comdeviceusb.moc"
