// The USB device picker over the scripted libusb: which devices the filter lets through, what OK, Cancel and
// a chosen row hand back, and the empty list of this machine's real libusb.

#include "usbscreenshot.h"
#include "usbtestsupport.h"

#include "devicedialogs/dialogchooseusbdevice.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Tests DialogChooseUsbDevice against the scripted USB backend. init opens a FakeUsbScope,
// addDevices registers five devices in a fixed order, and cleanup calls verifyFakeUsbClean before
// closing the scope. The filter table shows which devices the constructor lists for a vendor,
// product and version, each row reading manufacturer, product and serial. The other tests check
// what OK and Cancel leave in the result members, the empty list, a saved screenshot, and a dialog
// built while the backend factory is swapped for a default one.
QListWidget* devices(const QDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("listWidgetUsbDevices"));
}

QListWidget* details(const QDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("listWidgetDetails"));
}

QStringList rows(const QDialog& dialog)
{
    QStringList lRows;
    for (int i = 0; i < devices(dialog)->count(); ++i)
        lRows.append(devices(dialog)->item(i)->text());
    return lRows;
}

void click(const QDialog& dialog, const char* pszButton)
{
    dialog.findChild<QPushButton*>(QLatin1String(pszButton))->click();
}

} // namespace

class TestDialogChooseUsbDevice : public QObject
{
    Q_OBJECT

private:
    // Created anew in init and reset in cleanup, so each test starts with no devices until it
    // calls addDevices.
    std::unique_ptr<FakeUsbScope> m_pScope;
    FakeUsbBackend& fake() { return m_pScope->fake(); }

    // Five devices in this list order.
    void addDevices()
    {
        fake().addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0123"));
        fake().addDevice(0x4711, 0x0815, 0x0100, QStringLiteral("Maker"), QStringLiteral("Other"),
                         QStringLiteral("0124"));
        fake().addDevice(0x1234, 0x0816, 0x0200, QStringLiteral("Else"), QStringLiteral("Thing"),
                         QStringLiteral("X1"));
        // This device has product 0 and no serial, and its row ends in "0x0" in the filter table.
        fake().addDevice(0x4711, 0x0000, 0x0100, QStringLiteral("Maker"), QStringLiteral("Zero"), QString());
        fake().addDevice(0x4711, 0x0816, 0x0300, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0456"));
    }

private Q_SLOTS:
    void init() { m_pScope = std::make_unique<FakeUsbScope>(); }

    void cleanup()
    {
        verifyFakeUsbClean(fake());
        m_pScope.reset();
    }

    void filter_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("rows");
        const QStringList lAll = {"Maker, Probe, 0123", "Maker, Other, 0124", "Else, Thing, X1", "Maker, Zero, 0x0",
                                  "Maker, Probe, 0456"};
        // Vendor 0 turns the filter off, whatever the product.
        QTest::newRow("vendor 0: all") << 0 << 0 << 0 << lAll;
        QTest::newRow("vendor 0, product set: all") << 0 << 0x0816 << 0 << lAll;
        QTest::newRow("that pair only") << 0x4711 << 0x0816 << 0 << QStringList{lAll[0], lAll[4]};
        // Once a vendor is set, product 0 is matched exactly, not as a wildcard, so only the
        // "Zero" device fits.
        QTest::newRow("product 0 only") << 0x4711 << 0 << 0 << QStringList{lAll[3]};
        // The version is not compared, so 0x0300 still lets the 0x0100 device through.
        QTest::newRow("version removes nothing") << 0x4711 << 0x0816 << 0x0300 << QStringList{lAll[0], lAll[4]};
        // Only the low 16 bits count: 0x14711 filters like 0x4711.
        QTest::newRow("vendor beyond 16 bits") << 0x14711 << 0x0816 << 0 << QStringList{lAll[0], lAll[4]};
        QTest::newRow("nothing fits") << 0x4711 << 0x0817 << 0 << QStringList();
    }

    void filter()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(int, version);
        QFETCH(QStringList, rows);
        addDevices();
        DialogChooseUsbDevice dialog(vendor, product, version, nullptr);
        // ::rows is the helper, while the plain name is the fetched column.
        QCOMPARE(::rows(dialog), rows);
        QCOMPARE(dialog.m_lDevices.size(), rows.size());
        QCOMPARE(devices(dialog)->currentRow(), -1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("DialogChooseUsbDevice"));
    }

    void rowThenOkHandsBackTheDevice_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("first") << 0 << QStringList{"Maker", "Probe", "0123"} << QList<int>{0x4711, 0x0816, 0x0100};
        QTest::newRow("last") << 1 << QStringList{"Maker", "Probe", "0456"} << QList<int>{0x4711, 0x0816, 0x0300};
    }

    void rowThenOkHandsBackTheDevice()
    {
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, ids);
        addDevices();
        DialogChooseUsbDevice dialog(0x4711, 0x0816, 0, nullptr);
        // Setting the other row first makes the next call a real change of current row.
        devices(dialog)->setCurrentRow(1 - row);
        devices(dialog)->setCurrentRow(row);
        // Choosing a row fills no details in this dialog.
        QVERIFY(details(dialog)->count() == 0);
        click(dialog, "pushButtonOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // With filter 0x4711/0x0816 two devices are listed, so row 1 is the version 0x0300 device
        // with serial 0456.
        QCOMPARE(QStringList({dialog.m_strManufacturer, dialog.m_strProduct, dialog.m_strSerialNumber}), texts);
        QCOMPARE(QList<int>({dialog.m_uVendorId, dialog.m_uProductId, dialog.m_uVersionNumber}), ids);
        QCOMPARE(details(dialog)->count(), 0);
    }

    // OK without a current row and Cancel both reject; the result members keep the filter and empty texts.
    void withoutChoiceNothingIsHandedBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("chooseRow");
        QTest::newRow("OK without row") << "pushButtonOk" << false;
        QTest::newRow("Cancel without row") << "pushButtonCancel" << false;
        QTest::newRow("Cancel with row") << "pushButtonCancel" << true;
    }

    void withoutChoiceNothingIsHandedBack()
    {
        QFETCH(QString, button);
        QFETCH(bool, chooseRow);
        addDevices();
        DialogChooseUsbDevice dialog(0x4711, 0x0816, 0x0200, nullptr);
        if (chooseRow)
            devices(dialog)->setCurrentRow(0);
        // -1 is neither Accepted nor Rejected, so a Rejected result afterwards can only come from
        // the click.
        dialog.setResult(-1);
        click(dialog, qPrintable(button));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        if (!chooseRow) {
            // With no row chosen, the identifiers keep the values passed to the constructor.
            QCOMPARE(QList<int>({dialog.m_uVendorId, dialog.m_uProductId, dialog.m_uVersionNumber}),
                     QList<int>({0x4711, 0x0816, 0x0200}));
            QVERIFY(dialog.m_strManufacturer.isEmpty() && dialog.m_strSerialNumber.isEmpty());
        }
    }

    void emptyListOkRejects()
    {
        // No devices were added, so the list is empty even with the filter off.
        DialogChooseUsbDevice dialog(0, 0, 0, nullptr);
        QCOMPARE(devices(dialog)->count(), 0);
        click(dialog, "pushButtonOk");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The picker with three devices through a filter, saved for looking at.
    void screenshot()
    {
        addDevices();
        fake().addDevice(0x4711, 0x0816, 0x0100, QStringLiteral("Maker"), QStringLiteral("Probe"),
                         QStringLiteral("0789"));
        DialogChooseUsbDevice dialog(0x4711, 0x0816, 0, nullptr);
        // Three devices fit 0x4711/0x0816: the two from addDevices and the one added here.
        QCOMPARE(devices(dialog)->count(), 3);
        devices(dialog)->setCurrentRow(1);
        saveScreenshot(&dialog, QStringLiteral("dialogchooseusbdevice"));
    }

    // This machine's libusb: no USB bus, so nothing to list.
    void realLibusbListsNothing()
    {
        // setUsbBackendFactory returns the factory it replaces. The scripted one is kept here so
        // it can be put back.
        const UsbBackendFactory fnFake = setUsbBackendFactory(UsbBackendFactory());
        {
            DialogChooseUsbDevice dialog(0, 0, 0, nullptr);
            QCOMPARE(devices(dialog)->count(), 0);
            QVERIFY(dialog.m_lDevices.isEmpty());
        }
        // This runs after the dialog is destroyed at the end of the inner block, so cleanup checks
        // the scripted backend again.
        setUsbBackendFactory(fnFake);
    }
};

QTEST_MAIN(TestDialogChooseUsbDevice)
#include "tst_dialogchooseusbdevice.moc"
