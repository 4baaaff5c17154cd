// The USB access layer on a scripted libusb: enumeration and string descriptors, choosing and opening a
// device, the two read transfers, writes and the release order on close. The last test runs it on the real
// libusb of this machine, which has no USB bus.

#include "devicetestsupport.h"
#include "usbtestsupport.h"

#include "devices/usb.h"

#include <QtTest>

#include <memory>

// Each slot adds scripted devices to a fresh FakeUsbBackend reached through the FakeUsbScope that
// init creates, builds a Usb object, then checks its device list, results, error text and log
// against the call log the fake records. The fake can fail chosen calls, queue reports per
// endpoint, and count open handles and transfers in flight. Several slots are data driven, with a
// _data method whose columns are fetched by name. After every slot, cleanup runs
// verifyFakeUsbClean before dropping the scope. Declaring Completion as a metatype lets it be a
// QTest data column.
Q_DECLARE_METATYPE(FakeUsbBackend::Completion)

namespace {

// Ids of the device openDefault looks for; the manufacturer fallback prints this vendor id in
// lower-case hex, "0x4711".
constexpr quint16 kVendor = 0x4711;
constexpr quint16 kProduct = 0x0816;

// Lets data rows write descriptor bytes as plain ints such as 0xac, without casting each one to
// char.
QByteArray bytes(std::initializer_list<int> lValues)
{
    return byteValues(lValues);
}

// The device (fake number) whose interface was claimed last, -1 when none was.
int claimedDevice(const QStringList& lCalls)
{
    // Walks the log from the end so the most recent claim wins; the second space-separated field
    // is the fake device number, so a call like "claim 3 ..." yields 3.
    for (qsizetype i = lCalls.size() - 1; i >= 0; --i) {
        if (lCalls[i].startsWith(QLatin1String("claim ")))
            return lCalls[i].section(QLatin1Char(' '), 1, 1).toInt();
    }
    return -1;
}

// Byte i is (i * 7 + iSeed) & 0xff, so neighbouring bytes differ and a shifted or cut payload
// fails the comparison; for example i = 40 gives 280 & 0xff = 24.
QByteArray pattern(int iSize, int iSeed = 0)
{
    QByteArray ba(iSize, Qt::Uninitialized);
    for (int i = 0; i < iSize; ++i)
        ba[i] = char((i * 7 + iSeed) & 0xff);
    return ba;
}

} // namespace

class TestUsb : public QObject
{
    Q_OBJECT

private:
    // Replaced in init for every slot, so each test starts with an empty fake and its own call
    // log.
    std::unique_ptr<FakeUsbScope> m_pScope;
    FakeUsbBackend& fake() { return m_pScope->fake(); }

    // Searches for kVendor/kProduct with release 0, which accepts any release. It sets
    // configuration 1, claims interface uInterface and reads endpoint 0x81. The close tests look
    // for the interface in "release 0 2", and the failing-steps test for configuration 1 in
    // "set_configuration 3 1".
    bool openDefault(Usb& usb, const QString& strSerial = QStringLiteral("0123"), quint8 uInterface = 0)
    {
        return usb.open(kVendor, kProduct, 0, strSerial, 1, uInterface, 0x81);
    }

    // Polls until iCount messages arrived or a few seconds passed.
    static void pollFor(Usb& usb, const MessageSink& sink, qsizetype iCount)
    {
        // The five-second cap turns a message that never arrives into a failed count comparison
        // instead of a hung test.
        QDeadlineTimer deadline(5000);
        while (sink.m_lMessages.size() < iCount && !deadline.hasExpired())
            usb.poll();
    }

private Q_SLOTS:
    // Runs once, before any slot connects signalDataReceived to a MessageSink.
    void initTestCase() { registerMessageMetaType(); }

    void init() { m_pScope = std::make_unique<FakeUsbScope>(); }

    void cleanup()
    {
        // Checked before the scope is reset, so whatever a slot leaves behind is reported against
        // that slot.
        verifyFakeUsbClean(fake());
        m_pScope.reset();
    }

    void enumerationListsIdsAndTexts()
    {
        fake().addDevice(kVendor, kProduct, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        fake().addDevice(0x1234, 0x0001, 0x0210, QStringLiteral("Other"), QStringLiteral("Box"),
                         QStringLiteral("Z9"));
        // Only opening this device fails. It stays in the device count but is missing from the
        // list.
        const int iLocked = fake().addDevice(0x1234, 0x0002, 0, QStringLiteral("Locked"), QStringLiteral("X"),
                                             QStringLiteral("1"));
        fake().changeDevice(iLocked, [](FakeUsbBackend::Device& device) { device.bOpenFails = true; });
        const int iBroken = fake().addDevice(0x1234, 0x0003, 0, QStringLiteral("Broken"), QStringLiteral("Y"),
                                             QStringLiteral("2"));
        // Reading this device's descriptor fails, so it too is counted but not listed.
        fake().changeDevice(iBroken, [](FakeUsbBackend::Device& device) { device.bDescriptorFails = true; });
        LogCapture log;
        Usb usb{QString()};
        // Four counts every device the library enumerated, including the two that getDevices
        // leaves out.
        QCOMPARE(usb.m_iDeviceCount, 4);
        const QList<UsbDeviceInfo> lDevices = usb.getDevices();
        QCOMPARE(lDevices.size(), 2);
        QCOMPARE(lDevices[0].vendorId, kVendor);
        QCOMPARE(lDevices[0].productId, kProduct);
        QCOMPARE(lDevices[0].versionNumber, quint16(0x0100));
        QCOMPARE(lDevices[0].manufacturer, QStringLiteral("Maker"));
        QCOMPARE(lDevices[0].product, QStringLiteral("Probe"));
        QCOMPARE(lDevices[0].serialNumber, QStringLiteral("0123"));
        QCOMPARE(lDevices[0].configuration, quint8(0));
        QCOMPARE(lDevices[0].readEndpoint, quint8(0));
        QCOMPARE(lDevices[1].manufacturer, QStringLiteral("Other"));
        QCOMPARE(lDevices[1].serialNumber, QStringLiteral("Z9"));
        // Device 2 is the locked one, the third added, since the fake numbers devices from 0.
        QVERIFY(log.lines().contains(QStringLiteral("Usb::loadDevices: failed to open device 2 by descriptor")));
        QVERIFY(log.lines().contains(QStringLiteral("Usb::loadDevices: failed to get device descriptor")));
        // Each string is one standard GET_DESCRIPTOR request in US English, and the library logs at "info".
        const QStringList lCalls = fake().calls();
        // In wValue 0x301 the high byte 3 is the string descriptor type and the low byte 1 is the
        // manufacturer index. Then come 255 bytes requested and a 1000 ms timeout.
        QVERIFY(lCalls.contains(QStringLiteral("control 128 6 0x301 0x409 255 1000")));
        QVERIFY(lCalls.contains(QStringLiteral("set_option %1 %2").arg(int(LIBUSB_OPTION_LOG_LEVEL)).arg(3)));
        // Every temporary handle was closed again.
        QCOMPARE(fake().openHandles(), 0);
    }

    // The manufacturer string, answered with these bytes (or this error), as the list shows it.
    void stringDescriptors_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        const QString strFallback = QStringLiteral("0x4711");
        // stringDescriptor builds a well-formed answer: the length byte, type 3, then UTF-16LE
        // code units.
        QTest::newRow("word") << FakeUsbBackend::stringDescriptor(QStringLiteral("Probe")) << 0
                              << QStringLiteral("Probe");
        // bLength 4 and type 3 leave one UTF-16LE code unit, 0x0037, which is '7'.
        QTest::newRow("one character") << bytes({4, 3, '7', 0}) << 0 << QStringLiteral("7");
        // The code units 0x20ac and 0x043a are read little-endian, so the decoding is not limited
        // to Latin-1.
        QTest::newRow("beyond latin-1") << bytes({6, 3, 0xac, 0x20, 0x3a, 0x04}) << 0
                                        << QString::fromUtf8("\u20ac\u043a");
        // Only 6 bytes arrived despite bLength 20, so the received size wins: (6 - 2) / 2 = 2 code
        // units.
        QTest::newRow("bLength beyond the answer") << bytes({20, 3, 'P', 0, 'r', 0}) << 0 << QStringLiteral("Pr");
        // bLength 4 is shorter than the 6 bytes received, so it cuts the text to (4 - 2) / 2 = 1
        // unit.
        QTest::newRow("bLength below the answer") << bytes({4, 3, 'A', 0, 'B', 0}) << 0 << QStringLiteral("A");
        // A bLength of 1, smaller than the 2-byte header, is ignored and all received bytes are
        // decoded.
        QTest::newRow("bLength below the header") << bytes({1, 3, 'A', 0, 'B', 0}) << 0 << QStringLiteral("AB");
        // The seventh byte is half a code unit and is dropped, leaving "AB".
        QTest::newRow("odd length") << bytes({7, 3, 'A', 0, 'B', 0, 'C'}) << 0 << QStringLiteral("AB");
        // Decoding stops at the first zero code unit, even though bLength covers "B" and "C".
        QTest::newRow("zero code unit ends it") << bytes({10, 3, 'A', 0, 0, 0, 'B', 0, 'C', 0}) << 0
                                                << QStringLiteral("A");
        // A header with no text gives an empty string rather than the numeric fallback.
        QTest::newRow("empty string") << bytes({2, 3}) << 0 << QString(QLatin1String(""));
        // A single byte has no type field, so the vendor id in hex is shown instead.
        QTest::newRow("one byte") << bytes({2}) << 0 << strFallback;
        QTest::newRow("type not 3") << bytes({6, 1, 'A', 0, 'B', 0}) << 0 << strFallback;
        // Both transfer errors, like malformed answers, fall back to the vendor id.
        QTest::newRow("failed transfer") << QByteArray() << int(LIBUSB_ERROR_TIMEOUT) << strFallback;
        QTest::newRow("stall") << QByteArray() << int(LIBUSB_ERROR_PIPE) << strFallback;
        // 200 characters need 402 bytes, but the request asks for 255. The 253 bytes after the
        // header hold 126 whole code units, hence 126 'x'.
        QByteArray baLong = FakeUsbBackend::stringDescriptor(QString(200, QLatin1Char('x')));
        baLong[0] = char(0xff);
        QTest::newRow("longer than the request") << baLong << 0 << QString(126, QLatin1Char('x'));
    }

    void stringDescriptors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, error);
        QFETCH(QString, text);
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        // For string index 1, the manufacturer's, a set error takes the place of any answer.
        fake().changeDevice(iDevice, [&](FakeUsbBackend::Device& device) {
            if (error)
                device.stringErrors.insert(1, error);
            else
                device.strings.insert(1, answer);
        });
        Usb usb{QString()};
        const QList<UsbDeviceInfo> lDevices = usb.getDevices();
        QCOMPARE(lDevices.size(), 1);
        QCOMPARE(lDevices[0].manufacturer, text);
        // Only the manufacturer falls back; the product string of the same device still decodes.
        QCOMPARE(lDevices[0].product, QStringLiteral("Probe"));
    }

    // Without strings: the vendor id, the product id and the serial number's index 0, in lower-case hex. Index 0
    // is never asked for: it would answer with the language table.
    void missingStringsGiveNumbers()
    {
        // Empty strings leave the device without string indexes, so each field is built from
        // numbers.
        fake().addDevice(kVendor, 0x0816, 0, QString(), QString(), QString());
        fake().addDevice(0xABCD, 0x00F0, 0, QStringLiteral("M"), QStringLiteral("P"), QStringLiteral("S"));
        // Removing index 2 takes away only device 1's product, which falls back to its product id.
        fake().changeDevice(1, [](FakeUsbBackend::Device& device) { device.strings.remove(2); });
        Usb usb{QString()};
        const QList<UsbDeviceInfo> lDevices = usb.getDevices();
        QCOMPARE(lDevices.size(), 2);
        QCOMPARE(lDevices[0].manufacturer, QStringLiteral("0x4711"));
        // The hex is not padded: product 0x0816 prints as "0x816".
        QCOMPARE(lDevices[0].product, QStringLiteral("0x816"));
        // The serial index is 0, and it is printed as a number rather than requested from the
        // device.
        QCOMPARE(lDevices[0].serialNumber, QStringLiteral("0x0"));
        QCOMPARE(lDevices[1].product, QStringLiteral("0xf0"));
        // A request with wValue 0x300 would ask for index 0, which is never sent.
        QVERIFY(!fake().calls().contains(QStringLiteral("control 128 6 0x300 0x409 255 1000")));
    }

    void getDevicesReturnsTheFirstList()
    {
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        Usb usb{QString()};
        // The list is built when the object is constructed; later calls return that same list.
        QCOMPARE(usb.getDevices().size(), 1);
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0124"));
        const QList<UsbDeviceInfo> lAgain = usb.getDevices();
        QCOMPARE(lAgain.size(), 1);
        // The device plugged in after construction is missing, and the first one keeps its place.
        QCOMPARE(lAgain[0].serialNumber, QStringLiteral("0123"));
        // A new object sees the device plugged in meanwhile.
        Usb usbLater{QString()};
        QCOMPARE(usbLater.getDevices().size(), 2);
    }

    // Devices as (release, serial number) with the test's ids; the device opened, or -1.
    void openChoosesTheDevice_data()
    {
        // releases and serials run in parallel, one entry per device. version is the minimum
        // release passed to open. opened is the index into these rows, or -1 if none is opened.
        // logged is the fallback log text expected exactly once.
        QTest::addColumn<QList<int>>("releases");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("logged");
        const QString strNone;
        // A release below the requested version rules the device out, as the equal and higher rows
        // show.
        QTest::newRow("release below") << QList<int>{0x0100} << QStringList{"0123"} << 0x0200 << "0123" << -1
                                       << strNone;
        QTest::newRow("release equal") << QList<int>{0x0200} << QStringList{"0123"} << 0x0200 << "0123" << 0
                                       << strNone;
        QTest::newRow("release above") << QList<int>{0x0300} << QStringList{"0123"} << 0x0200 << "0123" << 0
                                       << strNone;
        QTest::newRow("version 0 takes any") << QList<int>{0x0001} << QStringList{"0123"} << 0 << "0123" << 0
                                             << strNone;
        // The first device's release 0x0100 is too low, so the search moves on to index 1 at
        // 0x0250.
        QTest::newRow("first release that fits") << QList<int>{0x0100, 0x0250} << QStringList{"0123", "0123"}
                                                 << 0x0200 << "0123" << 1 << strNone;
        QTest::newRow("serial exact") << QList<int>{0, 0} << QStringList{"0122", "0123"} << 0 << "0123" << 1
                                      << strNone;
        // Serial numbers are compared case-sensitively, so "ABC" does not match "abc".
        QTest::newRow("serial other case") << QList<int>{0} << QStringList{"ABC"} << 0 << "abc" << -1 << strNone;
        // With no exact match, a device whose serial ends in upper-case "FF" is taken, and the
        // substitution is logged.
        QTest::newRow("serial FF alone") << QList<int>{0} << QStringList{"12FF"} << 0 << "0123" << 0
                                         << "Usb::open: no device with serial number 0123, taking the one with "
                                            "serial number 12FF";
        QTest::newRow("serial is FF") << QList<int>{0} << QStringList{"FF"} << 0 << "0123" << 0
                                      << "taking the one with serial number FF";
        // Lower-case "ff" does not count as the fallback, so nothing opens.
        QTest::newRow("serial ff lower case") << QList<int>{0} << QStringList{"12ff"} << 0 << "0123" << -1
                                              << strNone;
        // An exact match wins even when an "FF" device comes earlier in the list.
        QTest::newRow("FF listed before the exact one")
            << QList<int>{0, 0} << QStringList{"12FF", "0123"} << 0 << "0123" << 1 << strNone;
        QTest::newRow("two exact: the first") << QList<int>{0, 0} << QStringList{"0123", "0123"} << 0 << "0123" << 0
                                              << strNone;
        QTest::newRow("two FF: the first") << QList<int>{0, 0} << QStringList{"AFF", "BFF"} << 0 << "0123" << 0
                                           << "taking the one with serial number AFF";
        // A device without a serial string is listed as "0x0", and asking for "0x0" matches it.
        QTest::newRow("no string: 0x0") << QList<int>{0} << QStringList{QString()} << 0 << "0x0" << 0 << strNone;
    }

    void openChoosesTheDevice()
    {
        QFETCH(QList<int>, releases);
        QFETCH(QStringList, serials);
        QFETCH(int, version);
        QFETCH(QString, serial);
        QFETCH(int, opened);
        QFETCH(QString, logged);
        // This decoy has another vendor but the same product, a high release and the requested
        // serial. It becomes fake device 0, so row i is fake device i + 1, which is why the claim
        // is compared with opened + 1.
        fake().addDevice(0x1234, kProduct, 0x0300, QStringLiteral("Else"), QStringLiteral("Else"), serial);
        for (int i = 0; i < releases.size(); ++i)
            fake().addDevice(kVendor, kProduct, quint16(releases[i]), QStringLiteral("Maker"),
                             QStringLiteral("Probe"), serials[i]);
        LogCapture log;
        Usb usb{QString()};
        const bool bOpened = usb.open(kVendor, kProduct, quint16(version), serial, 1, 0, 0x81);
        QCOMPARE(bOpened, opened >= 0);
        QCOMPARE(claimedDevice(fake().calls()), opened >= 0 ? opened + 1 : -1);
        // A failed search leaves "Device not found." in m_strError; a successful one leaves a null
        // string.
        QCOMPARE(usb.m_strError, bOpened ? QString() : QStringLiteral("Device not found."));
        // Every handle opened while checking a device that was then skipped is closed again; only
        // the chosen one stays open.
        QCOMPARE(fake().openHandles(), bOpened ? 1 : 0);
        if (!logged.isEmpty())
            QVERIFY2(log.lines().filter(logged).size() == 1, qPrintable(log.lines().join(QLatin1Char('\n'))));
        else
            QVERIFY(log.lines().filter(QStringLiteral("taking the one")).isEmpty());
    }

    // Each device fails at another step; the search goes on to the next one and closes what it opened.
    void failingStepsMoveOn()
    {
        for (int i = 0; i < 4; ++i)
            fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                             QStringLiteral("0123"));
        Usb usb{QString()};
        // The failures are set after construction, so all four devices are still listed.
        QCOMPARE(usb.getDevices().size(), 4);
        fake().changeDevice(0, [](FakeUsbBackend::Device& device) { device.bOpenFails = true; });
        fake().changeDevice(1, [](FakeUsbBackend::Device& device) { device.bConfigurationFails = true; });
        // Device 0 fails to open, 1 to set its configuration and 2 to claim its interface, leaving
        // only device 3.
        fake().changeDevice(2, [](FakeUsbBackend::Device& device) { device.bClaimFails = true; });
        QVERIFY(openDefault(usb));
        QCOMPARE(claimedDevice(fake().calls()), 3);
        QCOMPARE(fake().openHandles(), 1);
        // The configuration is set only on the device that was finally chosen.
        QVERIFY(fake().calls().contains(QStringLiteral("set_configuration 3 1")));
    }

    void failingTransferAllocationEndsTheSearch_data()
    {
        QTest::addColumn<int>("skip");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
    }

    void failingTransferAllocationEndsTheSearch()
    {
        QFETCH(int, skip);
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        Usb usb{QString()};
        // Cleared so that the open count below counts only what open did.
        fake().clearCalls();
        // The row's skip decides whether the first or the second transfer allocation fails.
        fake().failCall(FakeUsbBackend::AllocTransfer, 1, skip);
        QVERIFY(!openDefault(usb));
        QCOMPARE(usb.m_strError, QStringLiteral("Usb::open: error: allocate transfers"));
        // The allocation failure ends the search at once: the second matching device is never
        // opened.
        QCOMPARE(fake().calls().filter(QStringLiteral("open ")).size(), 1);
        // The handle of the device that failed is closed, and the object reports itself as not
        // open.
        QCOMPARE(fake().openHandles(), 0);
        QVERIFY(!usb.isOpen());
    }

    void failedSearches_data()
    {
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<bool>("addDevice");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing matches") << -1 << false << QStringLiteral("Device not found.");
        QTest::newRow("no device list") << int(FakeUsbBackend::GetDeviceList) << true << QString();
        // When the library cannot start, the search reports "Device not found." like an empty bus.
        QTest::newRow("no library") << int(FakeUsbBackend::Init) << true << QStringLiteral("Device not found.");
    }

    void failedSearches()
    {
        QFETCH(int, failingCall);
        QFETCH(bool, addDevice);
        QFETCH(QString, error);
        // Without a failing call, the only device has the wrong product, so the list shows it but
        // open finds nothing.
        if (addDevice)
            fake().addDevice(kVendor, kProduct, 0, QStringLiteral("M"), QStringLiteral("P"), QStringLiteral("0123"));
        else
            fake().addDevice(kVendor, kProduct + 1, 0, QStringLiteral("M"), QStringLiteral("P"),
                             QStringLiteral("0123"));
        if (failingCall >= 0)
            fake().failCall(FakeUsbBackend::Call(failingCall), LIBUSB_ERROR_NO_MEM, 0, -1);
        Usb usb{QString()};
        // A failing init or device-list call leaves the list empty.
        QCOMPARE(usb.getDevices().size(), failingCall >= 0 ? 0 : 1);
        QVERIFY(!openDefault(usb));
        QCOMPARE(usb.m_strError, error);
        QCOMPARE(usb.m_strError.isNull(), error.isNull());
        // With no usable library or device, poll still returns 0.
        QCOMPARE(usb.poll(), 0);
    }

    // The claimed interface is released, after both cancelled transfers came back and before anything is freed.
    void closeReleasesInOrder()
    {
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        Usb usb{QString()};
        QVERIFY(openDefault(usb, QStringLiteral("0123"), 2));
        // One open starts two read transfers, one for each endpoint.
        QCOMPARE(fake().inFlight(), 2);
        fake().clearCalls();
        usb.close();
        QCOMPARE(fake().inFlight(), 0);
        // Cancel both, wait for both callbacks, release interface 2 on handle 0, close, free both
        // transfers, free the one-entry device list, and exit the library. Freeing earlier would
        // hand the library a transfer still in flight.
        const QStringList lExpected = {QStringLiteral("cancel"),
                                       QStringLiteral("cancel"),
                                       QStringLiteral("callback status %1").arg(int(LIBUSB_TRANSFER_CANCELLED)),
                                       QStringLiteral("callback status %1").arg(int(LIBUSB_TRANSFER_CANCELLED)),
                                       QStringLiteral("release 0 2"),
                                       QStringLiteral("close 0"),
                                       QStringLiteral("free_transfer"),
                                       QStringLiteral("free_transfer"),
                                       QStringLiteral("free_device_list 1"),
                                       QStringLiteral("exit")};
        QCOMPARE(fake().calls(), lExpected);
        // Ended: nothing to search any more, the list stays.
        QVERIFY(!openDefault(usb));
        QCOMPARE(usb.m_strError, QStringLiteral("Device not found."));
        QCOMPARE(usb.getDevices().size(), 1);
    }

    // The destructor of an object that is still reading goes the same way.
    void destructionWhileReadingReleasesInOrder()
    {
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        {
            Usb usb{QString()};
            QVERIFY(openDefault(usb));
            fake().clearCalls();
        }
        const QStringList lCalls = fake().calls();
        // Index 4 comes after two cancels and two callbacks, the same order close follows.
        QCOMPARE(lCalls.indexOf(QStringLiteral("release 0 0")), 4);
        QCOMPARE(lCalls.last(), QStringLiteral("exit"));
    }

    // When the library does not hand the cancelled transfers back, close waits a bounded time, says so, and
    // frees them only after the handle is closed (the library drops a closed handle's transfers).
    void unansweredCancellationIsBounded()
    {
        fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        LogCapture log;
        // The name given to the constructor appears in close's log text.
        Usb usb(QStringLiteral("ComDevice7"));
        QVERIFY(openDefault(usb));
        // From now on the fake never answers cancellations, so close's wait has to run out.
        fake().setCancellationsHang(true);
        fake().clearCalls();
        usb.close();
        QVERIFY(log.lines().contains(
            QStringLiteral("Usb::close: ComDevice7: cancelled read transfers not handed back within 1000 ms")));
        const QStringList lCalls = fake().calls();
        // The transfers are freed only after the handle is closed.
        QVERIFY(lCalls.indexOf(QStringLiteral("close 0")) < lCalls.indexOf(QStringLiteral("free_transfer")));
    }

    void reportsBecomeMessages_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<int>("size");
        // Endpoint 0x81 feeds the first transfer and 0x83 the second; 1024 bytes is the largest
        // report that still arrives whole.
        QTest::newRow("first transfer, 1 byte") << 0x81 << 1;
        QTest::newRow("first transfer, 64 bytes") << 0x81 << 64;
        QTest::newRow("first transfer, 1024 bytes") << 0x81 << 1024;
        QTest::newRow("second transfer, 1024 bytes") << 0x83 << 1024;
    }

    void reportsBecomeMessages()
    {
        QFETCH(int, endpoint);
        QFETCH(int, size);
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        Usb usb{QString()};
        MessageSink sink;
        connect(&usb, &Usb::signalDataReceived, &sink, &MessageSink::receive);
        QVERIFY(openDefault(usb));
        const QByteArray baReport = pattern(size);
        fake().queueReport(iDevice, endpoint, baReport);
        // The second report only arrives if the transfer was submitted again after the first.
        fake().queueReport(iDevice, endpoint, "next");
        pollFor(usb, sink, 2);
        QCOMPARE(sink.m_lMessages.size(), 2);
        const Message& msg = sink.m_lMessages[0];
        QCOMPARE(msg.m_baPayload, baReport);
        // Only the payload and the timestamp are filled in; source, target, metadata and the text
        // payload stay empty.
        QVERIFY(msg.m_strSource.isEmpty() && msg.m_strTarget.isEmpty() && msg.m_strMetadata.isEmpty());
        QVERIFY(msg.m_strPayload.isEmpty());
        QVERIFY(msg.m_tTimestamp.isValid());
        QCOMPARE(sink.m_lMessages[1].m_baPayload, QByteArray("next"));
        // Both transfers are back in flight after delivering.
        QCOMPARE(fake().inFlight(), 2);
    }

    // Completions without data give no message, a log line, and the transfer goes back in flight.
    void completionsWithoutData_data()
    {
        QTest::addColumn<FakeUsbBackend::Completion>("completion");
        QTest::addColumn<QString>("logged");
        // Even a successful completion with zero bytes gives no message; the log shows the status
        // and actual_length.
        QTest::newRow("0 bytes") << FakeUsbBackend::Completion{LIBUSB_TRANSFER_COMPLETED, QByteArray()}
                                 << QStringLiteral("Usb::readcallback: unknown error: 0 actual_length: 0");
        QTest::newRow("error") << FakeUsbBackend::Completion{LIBUSB_TRANSFER_ERROR, QByteArray()}
                               << QStringLiteral("Usb::readcallback: unknown error: 1 actual_length: 0");
        QTest::newRow("stall") << FakeUsbBackend::Completion{LIBUSB_TRANSFER_STALL, QByteArray()}
                               << QStringLiteral("Usb::readcallback: unknown error: 4 actual_length: 0");
        // A 1025-byte report overflows the 1024-byte buffer: status 6 (LIBUSB_TRANSFER_OVERFLOW)
        // with actual_length 1024.
        QTest::newRow("too long") << FakeUsbBackend::Completion{LIBUSB_TRANSFER_COMPLETED, pattern(1025)}
                                  << QStringLiteral("Usb::readcallback: unknown error: 6 actual_length: 1024");
    }

    void completionsWithoutData()
    {
        QFETCH(FakeUsbBackend::Completion, completion);
        QFETCH(QString, logged);
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        Usb usb{QString()};
        MessageSink sink;
        connect(&usb, &Usb::signalDataReceived, &sink, &MessageSink::receive);
        QVERIFY(openDefault(usb));
        // Created after open, so it captures the callback's lines.
        LogCapture log;
        fake().queueReport(iDevice, 0x81, completion.baData, completion.iStatus);
        // The "after" report proves the transfer was resubmitted after the completion without
        // data.
        fake().queueReport(iDevice, 0x81, "after");
        pollFor(usb, sink, 1);
        QCOMPARE(sink.m_lMessages.size(), 1);
        QCOMPARE(sink.m_lMessages[0].m_baPayload, QByteArray("after"));
        QVERIFY2(log.lines().contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QCOMPARE(fake().inFlight(), 2);
    }

    void refusedSecondSubmissionReadsThroughTheFirst()
    {
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        // The second submission, skip 1, fails with an I/O error while the first succeeds.
        fake().failCall(FakeUsbBackend::SubmitTransfer, LIBUSB_ERROR_IO, 1);
        Usb usb{QString()};
        MessageSink sink;
        connect(&usb, &Usb::signalDataReceived, &sink, &MessageSink::receive);
        QVERIFY(openDefault(usb));
        // Open still succeeds with a single transfer in flight.
        QCOMPARE(fake().inFlight(), 1);
        for (int i = 0; i < 3; ++i)
            fake().queueReport(iDevice, 0x81, QByteArray(1, char('a' + i)));
        pollFor(usb, sink, 3);
        // All three reports come through the one transfer in order, so it is resubmitted after
        // each.
        QCOMPARE(sink.bytes(), QByteArray("abc"));
    }

    // A device without the second endpoint is read through the first transfer alone.
    void deviceWithoutSecondEndpoint()
    {
        // The trailing list gives the device endpoint 0x81 only.
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"), {0x81});
        Usb usb{QString()};
        MessageSink sink;
        connect(&usb, &Usb::signalDataReceived, &sink, &MessageSink::receive);
        QVERIFY(openDefault(usb));
        QCOMPARE(fake().inFlight(), 1);
        fake().queueReport(iDevice, 0x81, "x");
        pollFor(usb, sink, 1);
        QCOMPARE(sink.bytes(), QByteArray("x"));
    }

    // A device that goes away ends its transfers: they are not resubmitted, and writes fail for good.
    void unpluggedDeviceEndsReading()
    {
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        Usb usb{QString()};
        QVERIFY(openDefault(usb));
        fake().unplug(iDevice);
        usb.poll();
        // Neither transfer is resubmitted after the device is gone.
        QCOMPARE(fake().inFlight(), 0);
        const qint64 iEvents = fake().eventHandlings();
        usb.poll();
        // Each poll still runs exactly one event handling, even with nothing in flight.
        QCOMPARE(fake().eventHandlings(), iEvents + 1);
        // Any write after unplugging fails with a negative result.
        QVERIFY(usb.write(0x02, "abc", 3) < 0);
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("transferred");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray baTen = "0123456789";
        // A zero-length write returns 0 without calling the library.
        QTest::newRow("length 0") << QByteArray() << 0 << -1 << qint64(0) << QByteArray();
        QTest::newRow("full") << baTen << 0 << -1 << qint64(10) << baTen;
        // A timeout after 3 bytes returns 3, not the error code.
        QTest::newRow("partial time-out") << baTen << int(LIBUSB_ERROR_TIMEOUT) << 3 << qint64(3)
                                          << QByteArray("012");
        QTest::newRow("empty time-out") << baTen << int(LIBUSB_ERROR_TIMEOUT) << 0 << qint64(0) << QByteArray();
        // With nothing sent, a stall returns LIBUSB_ERROR_PIPE itself.
        QTest::newRow("stall") << baTen << int(LIBUSB_ERROR_PIPE) << 0 << qint64(LIBUSB_ERROR_PIPE) << QByteArray();
        QTest::newRow("device gone") << baTen << int(LIBUSB_ERROR_NO_DEVICE) << 0 << qint64(LIBUSB_ERROR_NO_DEVICE)
                                     << QByteArray();
        // Any error after some bytes were sent returns the count sent, here 4.
        QTest::newRow("part, then error") << baTen << int(LIBUSB_ERROR_IO) << 4 << qint64(4) << QByteArray("0123");
    }

    void writes()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        QFETCH(int, transferred);
        QFETCH(qint64, result);
        QFETCH(QByteArray, sent);
        const int iDevice = fake().addDevice(kVendor, kProduct, 0, QStringLiteral("Maker"), QStringLiteral("Probe"),
                                             QStringLiteral("0123"));
        Usb usb{QString()};
        QVERIFY(openDefault(usb));
        fake().queueWriteResult(code, transferred);
        // An empty payload is passed as a null pointer with length 0.
        QCOMPARE(usb.write(0x02, data.isEmpty() ? nullptr : data.constData(), data.size()), result);
        QCOMPARE(fake().written(iDevice), sent);
        QCOMPARE(fake().writes().size(), data.isEmpty() ? 0 : 1);
        if (!data.isEmpty())
            QCOMPARE(fake().writes().first().iEndpoint, 0x02);
    }

    void writeWithoutDeviceFails()
    {
        Usb usb{QString()};
        // Without a device, write returns a negative value and nothing reaches the fake.
        QVERIFY(usb.write(0x02, "abc", 3) < 0);
        QVERIFY(fake().writes().isEmpty());
    }

    // The scripted libusb itself: it keeps a transfer in flight until an event handling completes it, and it
    // reports freeing one that is still in flight, so the release order tests above can fail.
    void fakeKeepsTransfersInFlight()
    {
        // A separate backend, driven directly without Usb, so its violations are checked here
        // rather than by cleanup.
        FakeUsbBackend backend;
        const int iDevice = backend.addDevice(kVendor, kProduct, 0, QStringLiteral("M"), QStringLiteral("P"),
                                              QStringLiteral("S"));
        libusb_context* pContext = nullptr;
        QCOMPARE(backend.init(&pContext), 0);
        libusb_device** ppList = nullptr;
        QCOMPARE(backend.getDeviceList(pContext, &ppList), ssize_t(1));
        libusb_device_handle* pHandle = nullptr;
        QCOMPARE(backend.open(ppList[0], &pHandle), 0);
        unsigned char buffer[64];
        int iCalls = 0;
        libusb_transfer* pTransfer = backend.allocTransfer(0);
        // The callback counts completions through user_data, which points to iCalls.
        libusb_fill_interrupt_transfer(
            pTransfer, pHandle, 0x81, buffer, sizeof(buffer),
            [](libusb_transfer* pDone) { ++*static_cast<int*>(pDone->user_data); }, &iCalls, 0);
        QCOMPARE(backend.submitTransfer(pTransfer), 0);
        timeval tv = {0, 1000};
        // A 1 ms event round with no report queued completes nothing.
        backend.handleEventsTimeout(pContext, &tv);
        QCOMPARE(iCalls, 0);
        backend.queueReport(iDevice, 0x81, "abc");
        backend.handleEventsTimeout(pContext, &tv);
        QCOMPARE(iCalls, 1);
        QCOMPARE(pTransfer->actual_length, 3);
        QCOMPARE(backend.submitTransfer(pTransfer), 0);
        QCOMPARE(backend.cancelTransfer(pTransfer), 0);
        backend.freeTransfer(pTransfer);
        // Freeing after cancel but before the callback is recorded as a violation.
        QCOMPARE(backend.violations(), QStringList({QStringLiteral("free of a transfer still in flight")}));
        backend.handleEventsTimeout(pContext, &tv);
        QCOMPARE(iCalls, 2);
        // The next event round delivers the cancelled status through the callback.
        QCOMPARE(pTransfer->status, LIBUSB_TRANSFER_CANCELLED);
        backend.freeTransfer(pTransfer);
        backend.close(pHandle);
        backend.freeDeviceList(ppList, 1);
        backend.exit(pContext);
        // The second free happens after completion and adds no new violation.
        QCOMPARE(backend.violations().size(), 1);
    }

    // The real libusb on a machine without a USB bus: it starts, lists nothing, opens nothing and polls.
    void realLibusb()
    {
        // An empty factory makes Usb use the real library. The previous factory is returned and
        // put back at the end.
        const UsbBackendFactory fnFake = setUsbBackendFactory(UsbBackendFactory());
        {
            Usb usb(QStringLiteral("real"));
            // The count can only be zero or more, since this machine has no bus.
            QVERIFY(usb.m_iDeviceCount >= 0);
            QVERIFY(usb.getDevices().isEmpty());
            QVERIFY(!openDefault(usb));
            QCOMPARE(usb.m_strError, QStringLiteral("Device not found."));
            for (int i = 0; i < 10; ++i)
                QCOMPARE(usb.poll(), 0);
            QVERIFY(usb.write(0x02, "abc", 3) < 0);
            usb.close();
            // After close, poll still returns 0.
            QCOMPARE(usb.poll(), 0);
        }
        {
            // Destroyed without close.
            Usb usb{QString()};
            // Destroyed right after one poll, without close, so the destructor alone has to shut
            // the real library down.
            usb.poll();
        }
        setUsbBackendFactory(fnFake);
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
