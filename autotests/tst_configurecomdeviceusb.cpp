// The USB page on a real project file: the stored form of the USB keys both ways, a typed device name, and the
// device taken from the picker (over the scripted libusb) or kept when the picker is cancelled.

#include "devicetestsupport.h"
#include "modaldialogs.h"
#include "testfiles.h"
#include "usbscreenshot.h"
#include "usbtestsupport.h"

#include "devicedialogs/configurecomdeviceusb.h"
#include "devicedialogs/dialogchooseusbdevice.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Reads a group back through Settings and returns its keys and values as a map; a missing group
// yields an empty map, which the size checks count as zero keys.
QVariantMap groupContents(const QString& strFile, const QString& strGroup)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    QVariantMap contents;
    const QStringList lKeys = settings.childKeys();
    for (const QString& strKey : lKeys)
        contents.insert(strKey, settings.value(strKey));
    return contents;
}

// The keys in their stored form, with numbers in decimal: VendorID 18193 is 0x4711, ProductID 2070
// is 0x0816, VersionNumber 256 is 0x0100 and ReadEndpoint 129 is 0x81. LineDelimiterReceive holds
// a backslash and an n as two characters, while LineDelimiterSend holds a real newline, so both
// forms get a round trip. Nineteen entries, which is the count keysRoundTrip expects after
// writing.
const QVariantMap& storedKeys()
{
    static const QVariantMap keys = {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                                     {QStringLiteral("DeviceName"), QStringLiteral("Maker, Probe, 0123")},
                                     {QStringLiteral("DeviceType"), QStringLiteral("USB")},
                                     {QStringLiteral("BinaryMode"), QStringLiteral("true")},
                                     {QStringLiteral("RunLengthEncodedMode"), QStringLiteral("true")},
                                     {QStringLiteral("LineMode"), QStringLiteral("true")},
                                     {QStringLiteral("LineDelimiterReceive"), QStringLiteral("\\n")},
                                     {QStringLiteral("LineDelimiterSend"), QStringLiteral("\n")},
                                     {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                                     {QStringLiteral("CreateTimeStamp"), QStringLiteral("true")},
                                     {QStringLiteral("TimeStampFormat"), QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")},
                                     {QStringLiteral("VendorID"), QStringLiteral("18193")},
                                     {QStringLiteral("ProductID"), QStringLiteral("2070")},
                                     {QStringLiteral("VersionNumber"), QStringLiteral("256")},
                                     {QStringLiteral("SerialNumber"), QStringLiteral("0123")},
                                     {QStringLiteral("Configuration"), QStringLiteral("1")},
                                     {QStringLiteral("Interface"), QStringLiteral("2")},
                                     {QStringLiteral("ReadEndpoint"), QStringLiteral("129")},
                                     {QStringLiteral("WriteEndpoint"), QStringLiteral("2")}};
    return keys;
}

} // namespace

class TestConfigureComDeviceUsb : public QObject
{
    Q_OBJECT

private:
    // Recreated in init, so each test starts from an empty project.vop of its own.
    std::unique_ptr<QTemporaryDir> m_pDir;
    // Created in init and destroyed in cleanup, only after verifyFakeUsbClean has checked its
    // backend.
    std::unique_ptr<FakeUsbScope> m_pScope;
    QString m_strFile;

    // Dereferences m_pScope, so it is only usable between init and cleanup.
    FakeUsbBackend& fake() { return m_pScope->fake(); }

    // Writes the scene's item group ConfigItem3. An empty name leaves the ItemName key out, which
    // is how noItemNameWritesNothing builds an item without an object group; the default
    // ComDevice3 is the group the page reads and writes.
    void writeItem(const QString& strItemName = QStringLiteral("ComDevice3"))
    {
        QVariantMap item = {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                            {QStringLiteral("ItemType"), QStringLiteral("TelmCanObject")}};
        if (!strItemName.isEmpty())
            item.insert(QStringLiteral("ItemName"), strItemName);
        writeGroup(m_strFile, QStringLiteral("ConfigItem3"), item);
    }

    // Each call builds a fresh page over the current file and ConfigItem3 with no parent. The
    // tests check its members right after construction, so the page has read the file by then.
    std::unique_ptr<ConfigureComDeviceUsb> page()
    {
        return std::make_unique<ConfigureComDeviceUsb>(m_strFile, QStringLiteral("ConfigItem3"), nullptr);
    }

    // Both widgets are found by object name and dereferenced without a check, so renaming them in
    // the form breaks every test.
    static QLineEdit* name(ConfigureComDeviceUsb& page)
    {
        return page.findChild<QLineEdit*>(QStringLiteral("lineEditDeviceName"));
    }
    static QPushButton* button(ConfigureComDeviceUsb& page)
    {
        return page.findChild<QPushButton*>(QStringLiteral("pushButtonDeviceName"));
    }

private Q_SLOTS:
    // Two devices share vendor 0x4711 and product 0x0816 and differ in version and serial, and a
    // third has product 0x0815. The filters in the picker tests are built on these three.
    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        m_strFile = m_pDir->filePath(QStringLiteral("project.vop"));
        m_pScope = std::make_unique<FakeUsbScope>();
        fake().addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        fake().addDevice(0x4711, 0x0815, 0x0100, QStringLiteral("Maker"), QStringLiteral("Other"),
                         QStringLiteral("0124"));
        fake().addDevice(0x4711, 0x0816, 0x0300, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0456"));
    }

    // The fake is checked while the scope still exists, and the directory goes last, which removes
    // the project files.
    void cleanup()
    {
        verifyFakeUsbClean(fake());
        m_pScope.reset();
        m_pDir.reset();
    }

    // Every key read comes back as it was stored, and the page writes the fixed ones in the stored form.
    void keysRoundTrip()
    {
        writeItem();
        // Title, OpenMode and BinaryMode are stored with other values than storedKeys holds. The
        // later loop still expects storedKeys for them, so the page writes these in its own form
        // rather than echoing what it read.
        QVariantMap keys = storedKeys();
        keys.insert(QStringLiteral("Title"), QStringLiteral("Old title"));
        keys.insert(QStringLiteral("OpenMode"), QStringLiteral("ReadOnly"));
        keys.insert(QStringLiteral("BinaryMode"), QStringLiteral("false"));
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), keys);
        auto pPage = page();
        // 0x4711 is read from the decimal text "18193".
        QCOMPARE(pPage->m_uVendorId, quint16(0x4711));
        QCOMPARE(pPage->m_uProductId, quint16(0x0816));
        QCOMPARE(pPage->m_uVersionNumber, quint16(0x0100));
        QCOMPARE(pPage->m_strSerialNumber, QStringLiteral("0123"));
        QCOMPARE(pPage->m_uInterface, quint8(2));
        // 0x81 is read from "129".
        QCOMPARE(pPage->m_uReadEndpoint, quint8(0x81));
        QCOMPARE(name(*pPage)->text(), QStringLiteral("Maker, Probe, 0123"));
        pPage->writeSettings();
        const QVariantMap written = groupContents(m_strFile, QStringLiteral("ComDevice3"));
        // Exactly nineteen keys, so the page adds nothing to the group beyond storedKeys.
        QCOMPARE(written.size(), 19);
        for (auto it = storedKeys().cbegin(); it != storedKeys().cend(); ++it)
            QCOMPARE(written.value(it.key()).toString(), it.value().toString());
        // The raw file is checked as well: numbers stay decimal, and the backslash of the receive
        // delimiter appears doubled in the file.
        const QByteArray baFile = readAll(m_strFile);
        QVERIFY(baFile.contains("ReadEndpoint=129\n"));
        QVERIFY(baFile.contains("VendorID=18193\n"));
        QVERIFY(baFile.contains("LineDelimiterReceive=\\\\n\n"));
        // The item group is the scene's; the page leaves it alone.
        QCOMPARE(groupContents(m_strFile, QStringLiteral("ConfigItem3")).size(), 3);
    }

    // With no ComDevice3 group, every read member is zero except the configuration, which defaults
    // to 1, and the name line is empty.
    void missingKeysTakeDefaults()
    {
        writeItem();
        auto pPage = page();
        QCOMPARE(pPage->m_uVendorId, quint16(0));
        QCOMPARE(pPage->m_uConfiguration, quint8(1));
        QCOMPARE(pPage->m_uInterface, quint8(0));
        QCOMPARE(pPage->m_uReadEndpoint, quint8(0));
        QCOMPARE(pPage->m_uWriteEndpoint, quint8(0));
        QVERIFY(name(*pPage)->text().isEmpty());
        // The owner sets the transfer members before it writes.
        pPage->m_uReadEndpoint = 0x81;
        pPage->m_uWriteEndpoint = 0x02;
        // The endpoints come out in decimal, 0x81 as "129", and the empty name line is written as
        // an empty DeviceName.
        pPage->writeSettings();
        const QVariantMap written = groupContents(m_strFile, QStringLiteral("ComDevice3"));
        QCOMPARE(written.value(QStringLiteral("ReadEndpoint")).toString(), QStringLiteral("129"));
        QCOMPARE(written.value(QStringLiteral("WriteEndpoint")).toString(), QStringLiteral("2"));
        QCOMPARE(written.value(QStringLiteral("DeviceName")).toString(), QString());
    }

    // The name line's text is written as DeviceName as typed, even though it no longer matches the
    // ids; the serial and vendor stay as read.
    void typedNameIsKept()
    {
        writeItem();
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), storedKeys());
        auto pPage = page();
        name(*pPage)->setText(QStringLiteral("bench adapter, left"));
        pPage->writeSettings();
        const QVariantMap written = groupContents(m_strFile, QStringLiteral("ComDevice3"));
        QCOMPARE(written.value(QStringLiteral("DeviceName")).toString(), QStringLiteral("bench adapter, left"));
        QCOMPARE(written.value(QStringLiteral("SerialNumber")).toString(), QStringLiteral("0123"));
        QCOMPARE(written.value(QStringLiteral("VendorID")).toString(), QStringLiteral("18193"));
    }

    // After the project was saved under another name the page writes there.
    void newFileName()
    {
        writeItem();
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), storedKeys());
        auto pPage = page();
        const QString strNewFile = m_pDir->filePath(QStringLiteral("renamed.vop"));
        // The copy is made before setFileName, so the renamed file already holds both groups.
        QVERIFY(QFile::copy(m_strFile, strNewFile));
        // Later writes go to the new file; the assertion on the old file shows it keeps the old
        // name.
        pPage->setFileName(strNewFile);
        name(*pPage)->setText(QStringLiteral("renamed"));
        pPage->writeSettings();
        QCOMPARE(groupContents(strNewFile, QStringLiteral("ComDevice3")).value(QStringLiteral("DeviceName")),
                 QVariant(QStringLiteral("renamed")));
        QCOMPARE(groupContents(m_strFile, QStringLiteral("ComDevice3")).value(QStringLiteral("DeviceName")),
                 QVariant(QStringLiteral("Maker, Probe, 0123")));
    }

    // Without an object group the page writes nothing rather than filling the file's top level.
    void noItemNameWritesNothing()
    {
        // No ItemName, so the page has no object group to write into.
        writeItem(QString());
        auto pPage = page();
        pPage->writeSettings();
        // No keys at the top level, and ConfigItem3 is the only group, so nothing was added
        // anywhere.
        QCOMPARE(Settings(m_strFile).childKeys(), QStringList());
        QCOMPARE(Settings(m_strFile).childGroups(), QStringList({QStringLiteral("ConfigItem3")}));
    }

    // The picker lists the filtered devices; a chosen row fills the name line and the ids.
    void pickerSetsTheDevice()
    {
        writeItem();
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), storedKeys());
        auto pPage = page();
        // A version of 0 lists both 0x0816 devices whatever their version, and leaves out the
        // 0x0815 one.
        pPage->setDeviceFilter(0x4711, 0x0816, 0);
        QStringList lShown;
        // The answer is registered before the click, since the picker runs modally inside the
        // click and the test could not reach it afterwards.
        answerNextModal<DialogChooseUsbDevice>([&lShown](DialogChooseUsbDevice* pDialog) {
            auto* pList = pDialog->findChild<QListWidget*>(QStringLiteral("listWidgetUsbDevices"));
            for (int i = 0; i < pList->count(); ++i)
                lShown.append(pList->item(i)->text());
            // Row 1 is the second listed device, serial 0456 with version 0x0300.
            pList->setCurrentRow(1);
            pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
        });
        button(*pPage)->click();
        QCOMPARE(lShown, QStringList({QStringLiteral("Maker, Probe, 0123"), QStringLiteral("Maker, Probe, 0456")}));
        QCOMPARE(name(*pPage)->text(), QStringLiteral("Maker, Probe, 0456"));
        QCOMPARE(pPage->m_uVendorId, quint16(0x4711));
        QCOMPARE(pPage->m_uProductId, quint16(0x0816));
        QCOMPARE(pPage->m_uVersionNumber, quint16(0x0300));
        QCOMPARE(pPage->m_strSerialNumber, QStringLiteral("0456"));
        // The interface stays at the 2 read from the file; the picker changes only the device
        // identity and the name.
        QCOMPARE(pPage->m_uInterface, quint8(2));
        // Nothing is written until the owner writes.
        QCOMPARE(groupContents(m_strFile, QStringLiteral("ComDevice3")).value(QStringLiteral("SerialNumber")),
                 QVariant(QStringLiteral("0123")));
        pPage->writeSettings();
        QCOMPARE(groupContents(m_strFile, QStringLiteral("ComDevice3")).value(QStringLiteral("SerialNumber")),
                 QVariant(QStringLiteral("0456")));
    }

    // Cancel with a row selected, and OK with no current row (-1); both must leave the page as it
    // was.
    void pickerWithoutChoiceChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("row");
        QTest::newRow("Cancel") << "pushButtonCancel" << 0;
        QTest::newRow("OK without row") << "pushButtonOk" << -1;
    }

    void pickerWithoutChoiceChangesNothing()
    {
        QFETCH(QString, button);
        QFETCH(int, row);
        writeItem();
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), storedKeys());
        auto pPage = page();
        // Only the "Other" device, 0x0815 version 0x0100, passes this filter.
        pPage->setDeviceFilter(0x4711, 0x0815, 0x0100);
        answerNextModal<DialogChooseUsbDevice>([button, row](DialogChooseUsbDevice* pDialog) {
            pDialog->findChild<QListWidget*>(QStringLiteral("listWidgetUsbDevices"))->setCurrentRow(row);
            pDialog->findChild<QPushButton*>(button)->click();
        });
        // Qualified because the fetched QString named button hides the static helper of the same
        // name.
        TestConfigureComDeviceUsb::button(*pPage)->click();
        // Everything still matches what the page read from the file.
        QCOMPARE(name(*pPage)->text(), QStringLiteral("Maker, Probe, 0123"));
        QCOMPARE(pPage->m_uProductId, quint16(0x0816));
        QCOMPARE(pPage->m_uVersionNumber, quint16(0x0100));
        QCOMPARE(pPage->m_strSerialNumber, QStringLiteral("0123"));
    }

    void screenshot()
    {
        writeItem();
        writeGroup(m_strFile, QStringLiteral("ComDevice3"), storedKeys());
        auto pPage = page();
        QCOMPARE(pPage->windowTitle(), QStringLiteral("ConfigureComDeviceUsb"));
        // The picker button keeps a fixed maximum size of 30 by 25.
        QCOMPARE(button(*pPage)->maximumSize(), QSize(30, 25));
        saveScreenshot(pPage.get(), QStringLiteral("configurecomdeviceusb"));
    }
};

QTEST_MAIN(TestConfigureComDeviceUsb)
#include "tst_configurecomdeviceusb.moc"
