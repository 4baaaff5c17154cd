// The serial-port picker lists the ports of which more than a name is known, shows their particulars and
// hands the chosen port's system location to the serial-port page.

#include "devicetestsupport.h"
#include "modaldialogs.h"

#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/dialogchoosers232device.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests DialogChooseRs232Device with a port list the test controls. init swaps the dialog's static
// port lister for testPorts, which returns this list, and cleanup puts the old lister back and
// empties the list. init sets up four ports: ttyS0 with only a name, ttyUSB0 with all particulars
// and both identifiers, ttyACM0 with only a vendor identifier, and ttyS1 with only a serial
// number. The tests check the rows and details the constructor builds, preselection by system
// location, the OK and selection slots, and the location ConfigureComDeviceRs232 takes from an
// accepted picker.
QList<SerialPortEntry> g_lPorts;

// Matches the PortLister the dialog calls. Because it reads g_lPorts on every call, a test can
// empty the list before building a dialog.
QList<SerialPortEntry> testPorts()
{
    return g_lPorts;
}

// The system location is "/dev/" plus the name, so ttyUSB0 gives /dev/ttyUSB0. The identifier
// flags keep the entry's defaults.
SerialPortEntry port(const QString& strName, const QString& strDescription = QString(),
                     const QString& strManufacturer = QString(), const QString& strSerial = QString())
{
    SerialPortEntry entry;
    entry.strPortName = strName;
    entry.strSystemLocation = QStringLiteral("/dev/") + strName;
    entry.strDescription = strDescription;
    entry.strManufacturer = strManufacturer;
    entry.strSerialNumber = strSerial;
    return entry;
}

QStringList rows(const QDialog& dialog, const char* pszList)
{
    // If no list has that name, the loop adds nothing and the result is empty.
    const auto* pList = dialog.findChild<QListWidget*>(QLatin1String(pszList));
    QStringList lRows;
    for (int i = 0; pList && i < pList->count(); ++i)
        lRows.append(pList->item(i)->text());
    return lRows;
}

} // namespace

class TestDialogChooseRs232Device : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsOnlyPortsWithParticulars();
    void detailsOfThePreselectedPort();
    void portNameIsNoSystemLocation();
    void okWithoutRowAcceptsWithoutLocation();
    void selectionWithoutRowDoesNothing();
    void pageTakesThePickedPort();

private:
    // The lister in place before init, put back in cleanup.
    DialogChooseRs232Device::PortLister m_pfnOld = nullptr;
};

void TestDialogChooseRs232Device::init()
{
    m_pfnOld = DialogChooseRs232Device::s_pfnAvailablePorts;
    DialogChooseRs232Device::s_pfnAvailablePorts = testPorts;
    SerialPortEntry usb = port(QStringLiteral("ttyUSB0"), QStringLiteral("FT232R"), QStringLiteral("Maker"),
                               QStringLiteral("A1"));
    usb.bHasVendorIdentifier = true;
    usb.uVendorIdentifier = 0x0403;
    usb.bHasProductIdentifier = true;
    usb.uProductIdentifier = 0xAB;
    SerialPortEntry vendorOnly = port(QStringLiteral("ttyACM0"));
    vendorOnly.bHasVendorIdentifier = true;
    vendorOnly.uVendorIdentifier = 0x1234;
    // ttyS0 has only a name and is left out; each of the other three has at least one particular.
    g_lPorts = {port(QStringLiteral("ttyS0")), usb, vendorOnly, port(QStringLiteral("ttyS1"), QString(), QString(),
                                                                     QStringLiteral("9"))};
}

void TestDialogChooseRs232Device::cleanup()
{
    DialogChooseRs232Device::s_pfnAvailablePorts = m_pfnOld;
    g_lPorts.clear();
}

void TestDialogChooseRs232Device::listsOnlyPortsWithParticulars()
{
    DialogChooseRs232Device dialog(QString(), nullptr);
    // A row joins the name and its non-empty texts with ", ". ttyS1 shows only its serial 9, and
    // ttyACM0 shows just its name, because the vendor identifier is not part of a row.
    QCOMPARE(rows(dialog, "listWidgetRs232Devices"),
             QStringList({"ttyUSB0, FT232R, Maker, A1", "ttyACM0", "ttyS1, 9"}));
    QCOMPARE(dialog.m_iCurrentRow, -1);
    QVERIFY(rows(dialog, "listWidgetDetails").isEmpty());
}

void TestDialogChooseRs232Device::detailsOfThePreselectedPort()
{
    DialogChooseRs232Device dialog(QStringLiteral("/dev/ttyUSB0"), nullptr);
    // ttyS0 is not listed, so ttyUSB0 is row 0.
    QCOMPARE(dialog.m_iCurrentRow, 0);
    // Identifiers appear as lower-case hex without leading zeros: 0x0403 gives 403 and 0xAB gives
    // ab.
    QCOMPARE(rows(dialog, "listWidgetDetails"),
             QStringList({"Port: ttyUSB0", "Location: /dev/ttyUSB0", "Description: FT232R", "Manufacturer: Maker",
                          "Serial number: A1", "Vendor Identifier: 403", "Product Identifier: ab"}));
    QCOMPARE(dialog.m_uVendorIdentifier, quint16(0x0403));
    QCOMPARE(dialog.m_strSystemLocation, QStringLiteral("/dev/ttyUSB0"));

    DialogChooseRs232Device other(QStringLiteral("/dev/ttyS1"), nullptr);
    // ttyS1 is the third listed port, at index 2.
    QCOMPARE(other.m_iCurrentRow, 2);
    // The first five lines hold texts. ttyS1 has neither identifier, so both values are blank.
    QCOMPARE(rows(other, "listWidgetDetails").mid(5),
             QStringList({"Vendor Identifier: ", "Product Identifier: "}));
}

void TestDialogChooseRs232Device::portNameIsNoSystemLocation()
{
    // Only "/dev/ttyUSB0" would match. The bare port name selects no row.
    DialogChooseRs232Device dialog(QStringLiteral("ttyUSB0"), nullptr);
    QCOMPARE(dialog.m_iCurrentRow, -1);
}

void TestDialogChooseRs232Device::okWithoutRowAcceptsWithoutLocation()
{
    // With no ports, there is no row to preselect.
    g_lPorts.clear();
    DialogChooseRs232Device dialog(QStringLiteral("/dev/ttyUSB0"), nullptr);
    // Unlike the CAN picker, OK without a row accepts. The page then keeps its old text, as
    // pageTakesThePickedPort checks.
    dialog.slotButtonOk();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.m_strSystemLocation.isEmpty());
}

void TestDialogChooseRs232Device::selectionWithoutRowDoesNothing()
{
    DialogChooseRs232Device dialog(QString(), nullptr);
    dialog.slotDeviceSelected();
    // 7 is past the last of the three rows.
    dialog.slotDeviceSelected(7);
    QVERIFY(rows(dialog, "listWidgetDetails").isEmpty());
    QVERIFY(dialog.m_strSystemLocation.isEmpty());
}

void TestDialogChooseRs232Device::pageTakesThePickedPort()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strFile = dir.filePath(QStringLiteral("bench.vop"));
    writeGroup(strFile, QStringLiteral("ConfigItem1"), {{QStringLiteral("ItemName"), QStringLiteral("ComDevice1")}});
    ConfigureComDeviceRs232 page(strFile, QStringLiteral("ConfigItem1"), QString(), nullptr);
    auto* pName = page.findChild<QLineEdit*>(QStringLiteral("lineEditDeviceName"));
    auto* pButton = page.findChild<QPushButton*>(QStringLiteral("pushButtonDeviceName"));
    QVERIFY(pName && pButton);
    // A different starting value shows that the page overwrites the field after an accepted
    // choice.
    pName->setText(QStringLiteral("/dev/old"));

    answerNextModal<DialogChooseRs232Device>([](DialogChooseRs232Device* pDialog) {
        // Row 1 is ttyACM0, the second listed port.
        pDialog->findChild<QListWidget*>(QStringLiteral("listWidgetRs232Devices"))->setCurrentRow(1);
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    });
    pButton->click();
    QCOMPARE(pName->text(), QStringLiteral("/dev/ttyACM0"));

    // Accepted without a port, or cancelled: the field keeps its text.
    g_lPorts.clear();
    answerNextModal<DialogChooseRs232Device>([](DialogChooseRs232Device* pDialog) {
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    });
    pButton->click();
    QCOMPARE(pName->text(), QStringLiteral("/dev/ttyACM0"));
    answerNextModal<DialogChooseRs232Device>([](DialogChooseRs232Device* pDialog) {
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    });
    pButton->click();
    QCOMPARE(pName->text(), QStringLiteral("/dev/ttyACM0"));
}

QTEST_MAIN(TestDialogChooseRs232Device)
#include "tst_dialogchoosers232device.moc"
