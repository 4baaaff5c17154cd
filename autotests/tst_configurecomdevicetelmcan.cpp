// The adapter's configuration dialog: its form, what it reads from and writes to the project file for each
// variant, its device pages, and OK and Cancel.

#include "formwidgets.h"
#include "telmcantestsupport.h"

#include "adapter/configurecomdevicetelmcan.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdeviceusb.h"
#include "devices/comobject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBox>
#include <QUiLoader>
#include <QtTest>

namespace {

// Builds a new Settings object on the file for every call and returns one key from one group, so
// each check reads what is on the file at that moment. An absent key comes back as an invalid
// QVariant, which okWritesVarkett tests with isValid.
QVariant readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey);
}

// Returns an empty array when the file cannot be opened. Tests take two snapshots and compare them
// to show that a call left the file unchanged, byte for byte.
QByteArray fileBytes(const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Collects the item titles in index order, so comparing whole lists catches both a missing page
// and a page in the wrong place.
QStringList toolBoxTitles(const QToolBox* pToolBox)
{
    QStringList lTitles;
    for (int i = 0; i < pToolBox->count(); ++i)
        lTitles.append(pToolBox->itemText(i));
    return lTitles;
}

// The twelve tool box titles in the order the form defines them. formBuiltAlone checks the bare
// form against this list, and the variant tests check that a known device type leaves exactly this
// list in place.
const QStringList g_lToolBoxTitles = {QStringLiteral("Device"), QStringLiteral("Function Blocks"),
                                      QStringLiteral("GPIO"),   QStringLiteral("I2C"),
                                      QStringLiteral("SPI"),    QStringLiteral("RS232"),
                                      QStringLiteral("ADC"),    QStringLiteral("PWM"),
                                      QStringLiteral("LED"),    QStringLiteral("ECL"),
                                      QStringLiteral("LIN"),    QStringLiteral("CAN")};

} // namespace

// Each test opens the dialog through a fixture item or builds it directly, drives widgets or slots
// as a user would, and then reads the project file back to see what was kept.
class TestConfigureComDeviceTelmCan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before every test slot, so each test starts from a fresh fixture and
    // project file. The flag is set only after the fixture is ready and is cleared before its
    // cleanup, so the fixture's own setup and teardown run with the flag off.
    void init()
    {
        m_fixture.init();
        g_bDaemon = true; // boxes become log lines
    }
    // QtTest calls cleanup after every test slot, including one that failed, so the flag never
    // leaks into the next test.
    void cleanup()
    {
        g_bDaemon = false;
        m_fixture.cleanup();
    }

    void formBuiltAlone();
    void groupWithoutFbKeys();
    void sampleTimes_data();
    void sampleTimes();
    void canBaudRate();
    void canModes_data();
    void canModes();
    void i2cAddress_data();
    void i2cAddress();
    void missingTitle();
    void okWritesV1();
    void okWritesV2ForTheSerialDriver();
    void okWritesVarkett();
    void pagesAreMadeOnce();
    void bothFormsOfTheChangeAgree_data();
    void bothFormsOfTheChangeAgree();
    void promptOnlyOnce();
    void cancelDiscards();
    void missingItemName();
    void unknownDeviceTypeReadsAsUnknown();
    void projectSavedUnderANewName();

private:
    // Creates the item with the given keys, calls slotConfigure as the item's own menu would, and
    // returns the dialog the item keeps. Tests never delete this dialog. Calling slotConfigure
    // again on the same item reopens the same dialog object, which pagesAreMadeOnce and
    // cancelDiscards depend on.
    ConfigureComDeviceTelmCan* open(const QVariantMap& keys)
    {
        ConfigItemTelmCan* pObject = m_fixture.create(keys);
        pObject->slotConfigure();
        return pObject->m_pTelmCanDialog;
    }
    // Reads one key from the fixture's device group (g_pszGroup), not from the item group named by
    // g_pszKey.
    QVariant key(const char* pszKey) const
    {
        return readKey(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszGroup), QLatin1String(pszKey));
    }

    TelmCanFixture m_fixture;
};

// Loads the designer file with QUiLoader and without the dialog class, so only what the form
// itself sets is checked: widget names and classes, plus the defaults in place before any code
// fills the widgets.
void TestConfigureComDeviceTelmCan::formBuiltAlone()
{
    QFile file(QStringLiteral(VORANTIS_TEST_DATA "/../../src/adapter/configurecomdevicetelmcan.ui"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QUiLoader loader;
    std::unique_ptr<QWidget> pForm(loader.load(&file));
    QVERIFY(pForm);
    QCOMPARE(pForm->objectName(), QStringLiteral("ConfigureComDeviceTelmCanClass"));
    QCOMPARE(pForm->windowTitle(), QStringLiteral("ConfigureComDeviceTelmCan"));
    QCOMPARE(pForm->size(), QSize(785, 848));

    // Each pair gives the expected class name first and the object name second.
    const QList<QPair<const char*, const char*>> lNames = {
        {"QComboBox", "comboBoxDeviceType"}, {"QLineEdit", "lineEditAliasName"}, {"QToolBox", "toolBox"},
        {"QPushButton", "pushButtonOk"}, {"QPushButton", "pushButtonCancel"}, {"QTabWidget", "tabWidget_4"},
        {"QWidget", "widgetSelectDevice"}, {"QPushButton", "pushButtonToggleApp"},
        {"QPushButton", "pushButtonReconnectDevice"}, {"QPushButton", "pushButtonGet"},
        {"QLineEdit", "lineEditInstalledVersion"}, {"QLineEdit", "lineEditFound"}, {"QPushButton", "pushButtonFile"},
        {"QLineEdit", "lineEditFlashFile"}, {"QLineEdit", "lineEditFileVersion"}, {"QLineEdit", "lineEditReplace"},
        {"QPushButton", "pushButtonFlash"}, {"QProgressBar", "progressBarFlashing"},
        {"QPushButton", "pushButtonStopFlashing"}, {"QTableWidget", "tableWidgetFunctionBlocks"},
        {"QTabWidget", "tabWidget_2"}, {"QTableWidget", "tableWidgetGpioConfiguration"},
        {"QTableWidget", "tableWidgetGpioStates"}, {"QLineEdit", "lineEditI2cAddress"}, {"QLineEdit", "lineEditI2cMask"},
        {"QLabel", "labelI2cAddressMask"}, {"QCheckBox", "checkBoxI2cBinaryMode"}, {"QCheckBox", "checkBoxI2cRleMode"},
        {"QCheckBox", "checkBoxI2cIgnoreAck"}, {"QRadioButton", "radioButtonMaster"},
        {"QRadioButton", "radioButtonSlave"}, {"QRadioButton", "radioButtonSpy"},
        {"QLineEdit", "lineEditI2cBitrate"}, {"QLineEdit", "lineEditI2cPollIntervall"},
        {"QCheckBox", "checkBoxI2cInternalPullup"}, {"QPushButton", "pushButtonI2cSetConfiguration"},
        {"QGroupBox", "groupBox_8"}, {"QLineEdit", "lineEditI2cTargetAddress"}, {"QLineEdit", "lineEditI2cRxLength"},
        {"QLineEdit", "lineEditI2cMessage"}, {"QPushButton", "pushButtonI2cSendMessage"},
        {"QLineEdit", "lineEditI2cMessageReceived"}, {"QPushButton", "pushButtonI2cReceiveMessage"},
        {"QTabWidget", "tabWidget_3"}, {"QWidget", "widgetRs232_1"}, {"QWidget", "widgetRs232_2"},
        {"QPushButton", "pushButtonRS232_1SetConfig"}, {"QPushButton", "pushButtonRS232_2SetConfig"},
        {"QLineEdit", "lineEditRs232_1Message"}, {"QLineEdit", "lineEditRs232_2Message"},
        {"QPushButton", "pushButtonRs232_1SendMessage"}, {"QPushButton", "pushButtonRs232_2SendMessage"},
        {"QPlainTextEdit", "plainTextEditRs232_1MessageReceived"},
        {"QPlainTextEdit", "plainTextEditRs232_2MessageReceived"}, {"QPushButton", "pushButtonRs232_1Clear"},
        {"QPushButton", "pushButtonRs232_2Clear"}, {"QLabel", "label_15"}, {"QLabel", "label_16"},
        {"QTabWidget", "tabWidgetAdc"}, {"QComboBox", "comboBoxAdcSamples"}, {"QPushButton", "pushButtonAdcSetConfig"},
        {"QTableWidget", "tableWidgetAdcConfiguration"}, {"QTableWidget", "tableWidgetAdcValues"},
        {"QLineEdit", "lineEditPwmFrequency"}, {"QLineEdit", "lineEditPwmRelValue"}, {"QLineEdit", "lineEditPwmMaxValue"},
        {"QPushButton", "pushButtonPwmSet"}, {"QTableWidget", "tableWidgetLeds"}, {"QTabWidget", "tabWidget"},
        {"QRadioButton", "radioButtonEclOem1"}, {"QRadioButton", "radioButtonEclOem2"},
        {"QCheckBox", "checkBoxEclMaster"}, {"QSpinBox", "spinBox"}, {"QTreeWidget", "treeWidget"},
        {"QCheckBox", "checkBoxSpy"}, {"QComboBox", "comboBoxCanBaudRate"}, {"QCheckBox", "checkBoxCanModeRx"},
        {"QCheckBox", "checkBoxCanModeTx"}, {"QGroupBox", "groupBox_4"}, {"QLineEdit", "lineEditCanDb"},
        {"QPushButton", "pushButtonOpenCanDb"}, {"QCheckBox", "checkBoxCanSendMessageExtendend"},
        {"QLineEdit", "lineEditCanSendMessageID"}, {"QLineEdit", "lineEditCanSendMessagePayload"},
        {"QPushButton", "pushButtonCanSendMessageSelectFromDB"}, {"QPushButton", "pushButtonCanSendMessageSend"}};
    // findChild searches the whole tree, so a widget may sit at any depth. inherits also accepts
    // subclasses. QVERIFY2 prints the object name, so a failure names the widget.
    for (const auto& name : lNames) {
        QObject* pChild = pForm->findChild<QObject*>(QLatin1String(name.second));
        QVERIFY2(pChild, name.second);
        QVERIFY2(pChild->inherits(name.first), name.second);
    }

    auto* pToolBox = w<QToolBox>(pForm.get(), QStringLiteral("toolBox"));
    QCOMPARE(toolBoxTitles(pToolBox), g_lToolBoxTitles);
    // The form opens on index 1, Function Blocks. groupWithoutFbKeys shows that the dialog moves
    // to index 0 on the first request.
    QCOMPARE(pToolBox->currentIndex(), 1);
    // The device type list and the function block table start empty in the form. The dialog fills
    // the combo box; groupWithoutFbKeys expects 4 entries.
    QCOMPARE(w<QComboBox>(pForm.get(), QStringLiteral("comboBoxDeviceType"))->count(), 0);
    QCOMPARE(w<QTableWidget>(pForm.get(), QStringLiteral("tableWidgetFunctionBlocks"))->columnCount(), 0);
    QCOMPARE(tabTexts(w<QTabWidget>(pForm.get(), QStringLiteral("tabWidget_4"))),
             QStringList({QStringLiteral("Select Device"), QStringLiteral("Firmware")}));
    QCOMPARE(tabTexts(w<QTabWidget>(pForm.get(), QStringLiteral("tabWidget_3"))),
             QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    // Every tab widget in the form starts on its first tab.
    for (const char* pszTabs : {"tabWidget_4", "tabWidget_2", "tabWidget_3", "tabWidgetAdc", "tabWidget"})
        QCOMPARE(w<QTabWidget>(pForm.get(), QLatin1String(pszTabs))->currentIndex(), 0);
    QCOMPARE(w<QLineEdit>(pForm.get(), QStringLiteral("lineEditReplace"))->maxLength(), 13);
    QVERIFY(w<QLineEdit>(pForm.get(), QStringLiteral("lineEditFound"))->isReadOnly());
    QVERIFY(!w<QRadioButton>(pForm.get(), QStringLiteral("radioButtonEclOem2"))->isEnabled());
    QCOMPARE(w<QRadioButton>(pForm.get(), QStringLiteral("radioButtonEclOem1"))->text(), QStringLiteral("OEM 1"));
    QCOMPARE(w<QComboBox>(pForm.get(), QStringLiteral("comboBoxCanBaudRate"))->itemText(5), QStringLiteral("1000"));
    QCOMPARE(w<QComboBox>(pForm.get(), QStringLiteral("comboBoxAdcSamples"))->count(), 7);
    QCOMPARE(w<QPushButton>(pForm.get(), QStringLiteral("pushButtonOpenCanDb"))->toolTip(),
             QStringLiteral("Choose the CAN database file"));
    QCOMPARE(w<QCheckBox>(pForm.get(), QStringLiteral("checkBoxCanModeTx"))->toolTip(),
             QStringLiteral("Echo successfully sended messages as\nTX confirmation back to the PC"));
    // RightToLeft draws the check box to the right of its text.
    QCOMPARE(w<QCheckBox>(pForm.get(), QStringLiteral("checkBoxCanModeRx"))->layoutDirection(), Qt::RightToLeft);
}

// Only DeviceType is stored, so each function block field shows its value for a missing key. ADC
// rows 0 to 7 are numbered and read-only, with an empty label, an empty max and Tx off. I2C shows
// "00" for address and mask, an empty bitrate and Spy mode. CAN shows 100 with both modes off.
void TestConfigureComDeviceTelmCan::groupWithoutFbKeys()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    QVERIFY(pDialog);
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->currentText(), QStringLiteral("telmCanV1"));
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->count(), 4);
    QTableWidget* pAdc = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetAdcConfiguration"));
    QCOMPARE(pAdc->rowCount(), 8);
    for (int i = 0; i < 8; ++i) {
        // Column 0 holds the row number as text and must not be editable. Columns 1 and 2 are
        // blank, and column 3 is a check box set as a cell widget, not an item.
        QCOMPARE(pAdc->item(i, 0)->text(), QString::number(i));
        QVERIFY(!(pAdc->item(i, 0)->flags() & Qt::ItemIsEditable));
        QCOMPARE(pAdc->item(i, 1)->text(), QString());
        QCOMPARE(pAdc->item(i, 2)->text(), QString()); // the constructor's "5" is replaced
        QVERIFY(!qobject_cast<QCheckBox*>(pAdc->cellWidget(i, 3))->isChecked());
    }
    // An address of zero still shows as two hex digits.
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->text(), QStringLiteral("00"));
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cMask"))->text(), QStringLiteral("00"));
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cBitrate"))->text(), QString());
    QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxI2cBinaryMode"))->isChecked());
    QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxI2cRleMode"))->isChecked());
    // Spy is the I2C mode chosen when no mode key is stored.
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonSpy"))->isChecked());
    QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxI2cInternalPullup"))->isChecked());
    // 100 is the CAN rate shown when no rate key is stored.
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxCanBaudRate"))->currentText(), QStringLiteral("100"));
    QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxCanModeRx"))->isChecked());
    QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxCanModeTx"))->isChecked());
    QVERIFY(w<QPushButton>(pDialog, QStringLiteral("pushButtonCanSendMessageSelectFromDB"))->isHidden());
    // The first request shows the device item.
    QCOMPARE(w<QToolBox>(pDialog, QStringLiteral("toolBox"))->currentIndex(), 0);
    // The alias is taken from the item's title in the fixture, not from anything in the device
    // group.
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Adapter"));
}

// The rows expect each stored sample time to show as the smallest listed entry that is not below
// it: 7 gives 10, 51 gives 100 and 600 gives 1000, while 0, 5 and 500 are listed and show
// unchanged.
void TestConfigureComDeviceTelmCan::sampleTimes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("7") << "7" << "10";
    QTest::newRow("0") << "0" << "0";
    QTest::newRow("600") << "600" << "1000";
    QTest::newRow("5") << "5" << "5";
    QTest::newRow("500") << "500" << "500";
    QTest::newRow("51") << "51" << "100";
}

// QtTest runs this once per row of sampleTimes_data, each time with a telmCanV2 item that stores
// only the sample time.
void TestConfigureComDeviceTelmCan::sampleTimes()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ConfigureComDeviceTelmCan* pDialog = open(
        {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}, {QStringLiteral("FBAdcSampleTime"), stored}});
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxAdcSamples"))->currentText(), shown);
}

// 300 is not one of the listed rates, so the combo box falls back to 100. OK then writes 100,
// replacing the stored 300.
void TestConfigureComDeviceTelmCan::canBaudRate()
{
    ConfigureComDeviceTelmCan* pDialog =
        open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}, {QStringLiteral("FBCanBaudRate"), 300}});
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxCanBaudRate"))->currentText(), QStringLiteral("100"));
    // Reading a rate is no choice of the user: nothing goes to the adapter.
    QVERIFY2(!m_fixture.m_lSent.join(QLatin1Char(' ')).contains(QLatin1String("09010000")),
             qPrintable(m_fixture.m_lSent.join(QLatin1Char(' '))));
    pDialog->slotOk();
    QCOMPARE(key("FBCanBaudRate").toInt(), 100);
}

// FBCanTxRxModes packs two flags. The rows map 256 to Tx and 1 to Rx, so 257 (256 + 1) sets both
// and 0 sets neither.
void TestConfigureComDeviceTelmCan::canModes_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("tx");
    QTest::addColumn<bool>("rx");
    QTest::newRow("256") << 256 << true << false;
    QTest::newRow("1") << 1 << false << true;
    QTest::newRow("257") << 257 << true << true;
    QTest::newRow("0") << 0 << false << false;
}

// OK must write back exactly the stored number. This shows that the packing used on read and the
// packing used on write agree for every combination.
void TestConfigureComDeviceTelmCan::canModes()
{
    QFETCH(int, stored);
    QFETCH(bool, tx);
    QFETCH(bool, rx);
    ConfigureComDeviceTelmCan* pDialog =
        open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}, {QStringLiteral("FBCanTxRxModes"), stored}});
    QCOMPARE(w<QCheckBox>(pDialog, QStringLiteral("checkBoxCanModeTx"))->isChecked(), tx);
    QCOMPARE(w<QCheckBox>(pDialog, QStringLiteral("checkBoxCanModeRx"))->isChecked(), rx);
    pDialog->slotOk();
    QCOMPARE(key("FBCanTxRxModes").toInt(), stored);
}

// The address field is parsed as hex: "0A" gives 10, and "12c" gives 1×256 + 2×16 + 12 = 300. "zz"
// does not parse, and ten F digits do not fit an int, so both write 0.
void TestConfigureComDeviceTelmCan::i2cAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("written");
    QTest::newRow("0A") << "0A" << 10;
    QTest::newRow("zz") << "zz" << 0;
    QTest::newRow("12c") << "12c" << 300;
    QTest::newRow("too big") << "FFFFFFFFFF" << 0;
}

// The stored 10 must first show as "0a", which is lowercase and padded to two digits. The same
// text then goes into both the address and the bitrate, so one row checks hex parsing and decimal
// parsing together.
void TestConfigureComDeviceTelmCan::i2cAddress()
{
    QFETCH(QString, typed);
    QFETCH(int, written);
    ConfigureComDeviceTelmCan* pDialog =
        open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}, {QStringLiteral("FBI2cAddress"), 10}});
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->text(), QStringLiteral("0a"));
    w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->setText(typed);
    w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cBitrate"))->setText(typed);
    pDialog->slotOk();
    QCOMPARE(key("FBI2cAddress").toInt(), written);
    QCOMPARE(key("FBI2cBitRate").toInt(), 0); // none of them is a decimal number
}

// ConfigItem3 names TelmCanObject3 as its object group. That group holds a DeviceType but no
// Title, and the dialog gets a null object. The name, the alias and the window title all fall back
// to the item group's name.
void TestConfigureComDeviceTelmCan::missingTitle()
{
    writeGroup(m_fixture.projectFile(), QStringLiteral("ConfigItem3"),
               {{QStringLiteral("ItemName"), QStringLiteral("TelmCanObject3")}});
    writeGroup(m_fixture.projectFile(), QStringLiteral("TelmCanObject3"),
               {{QStringLiteral("DeviceType"), QStringLiteral("Varkett")}});
    ConfigureComDeviceTelmCan dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem3"), nullptr);
    QCOMPARE(dialog.m_strName, QStringLiteral("ConfigItem3"));
    QCOMPARE(w<QLineEdit>(&dialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("ConfigItem3"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ConfigItem3"));
    // Without an object every panel stays empty, and OK still writes.
    QCOMPARE(w<QTableWidget>(&dialog, QStringLiteral("tableWidgetFunctionBlocks"))->rowCount(), 0);
    // OK with a null object still writes, and the stored DeviceType "Varkett" in the object group
    // survives.
    dialog.slotOk();
    QCOMPARE(readKey(m_fixture.projectFile(), QStringLiteral("TelmCanObject3"), QStringLiteral("DeviceType")).toString(),
             QStringLiteral("Varkett"));
}

// For telmCanV1 with a USB identity stored, the dialog builds a USB page filtered by the stored
// product id and two channel pages. Each channel page sits in its own tab, and there is no serial
// host link page.
void TestConfigureComDeviceTelmCan::okWritesV1()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")},
                                               {QStringLiteral("BaudRate-RS232_1"), QStringLiteral("19200")},
                                               {QStringLiteral("DeviceName"), QStringLiteral("TELM, telmCan, 42")},
                                               {QStringLiteral("SerialNumber"), QStringLiteral("42")},
                                               {QStringLiteral("VendorID"), 0x4711},
                                               {QStringLiteral("ProductID"), 0x0816}});
    QVERIFY(pDialog->m_pConfigureComDeviceUsb);
    QCOMPARE(pDialog->m_pConfigureComDeviceUsb->m_uFilterProductId, quint16(0x0816));
    QVERIFY(pDialog->m_pConfigureComDeviceRs232_1);
    QVERIFY(pDialog->m_pConfigureComDeviceRs232_2);
    QVERIFY(!pDialog->m_pConfigureComDeviceRs232);
    QCOMPARE(pDialog->m_pConfigureComDeviceRs232_1->parentWidget(), w<QWidget>(pDialog, QStringLiteral("widgetRs232_1")));
    QCOMPARE(pDialog->m_pConfigureComDeviceRs232_2->parentWidget(), w<QWidget>(pDialog, QStringLiteral("widgetRs232_2")));
    // The edits cover the alias, ADC row 2 (label, max and Tx) and the I2C mode. OK is clicked
    // through the button, so the button's connection is exercised too.
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Bench adapter"));
    w<QTableWidget>(pDialog, QStringLiteral("tableWidgetAdcConfiguration"))->item(2, 1)->setText(QStringLiteral("Battery"));
    w<QTableWidget>(pDialog, QStringLiteral("tableWidgetAdcConfiguration"))->item(2, 2)->setText(QStringLiteral("16"));
    qobject_cast<QCheckBox*>(w<QTableWidget>(pDialog, QStringLiteral("tableWidgetAdcConfiguration"))->cellWidget(2, 3))->setChecked(true);
    w<QRadioButton>(pDialog, QStringLiteral("radioButtonMaster"))->setChecked(true);
    QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonOk")), Qt::LeftButton);
    // The accepted dialog hides itself, and result 1 is QDialog::Accepted.
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(pDialog->result(), 1);

    // Beside the edited values, V1 writes its fixed link settings (modes, delimiters, sizes and
    // endpoints) and defaults for keys never set, such as Parity-RS232_2 "None" and FBCanBaudRate
    // 100. The false for FBAdcTx3 shows that unedited rows are written too.
    const QList<QPair<const char*, QVariant>> lExpected = {
        {"DeviceType", QStringLiteral("telmCanV1")}, {"DeviceName", QStringLiteral("TELM, telmCan, 42")},
        {"SerialNumber", QStringLiteral("42")}, {"VendorID", 0x4711}, {"ProductID", 0x0816},
        {"BinaryMode", true}, {"RunLengthEncodedMode", true}, {"ByteStuffingMode", true}, {"LineMode", false},
        {"LineDelimiterReceive", QStringLiteral("FC")}, {"LineDelimiterSend", QStringLiteral("FDFE")},
        {"OpenMode", QStringLiteral("ReadWrite")}, {"MaxMessagesSizeTx", 64}, {"Configuration", 1},
        {"Interface", 0}, {"ReadEndpoint", 129}, {"WriteEndpoint", 2}, {"Title", QStringLiteral("Bench adapter")},
        {"BaudRate-RS232_1", QStringLiteral("19200")}, {"Parity-RS232_2", QStringLiteral("None")},
        {"FBAdcLabel2", QStringLiteral("Battery")}, {"FBAdcMaxValue2", QStringLiteral("16")}, {"FBAdcTx2", true},
        {"FBAdcTx3", false}, {"FBI2cMode", QStringLiteral("Master")}, {"FBCanBaudRate", 100}};
    // Values are compared as strings, so a bool, int or QString stored in the file matches as long
    // as its text matches.
    for (const auto& expected : lExpected)
        QCOMPARE(key(expected.first).toString(), expected.second.toString());
    // The title also goes to the item group named by g_pszKey, which is separate from the device
    // group read by key().
    QCOMPARE(readKey(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey), QStringLiteral("Title")).toString(),
             QStringLiteral("Bench adapter"));
    // The object took the new values through the file.
    QCOMPARE(m_fixture.m_pObject->m_strTitle, QStringLiteral("Bench adapter"));
    QCOMPARE(m_fixture.m_pObject->adcGetLabel(2), QStringLiteral("Battery"));
    QCOMPARE(m_fixture.m_pObject->m_eDeviceType, DT_TELMCAN_V1);
}

// telmCanV2 reaches the host through a serial page instead of USB, and it has only one channel
// page.
void TestConfigureComDeviceTelmCan::okWritesV2ForTheSerialDriver()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")},
                                               {QStringLiteral("DeviceName"), QStringLiteral("/dev/ttyUSB3")},
                                               {QStringLiteral("BaudRate"), QStringLiteral("921600")},
                                               {QStringLiteral("BaudRate-RS232_1"), QStringLiteral("9600")}});
    QVERIFY(pDialog->m_pConfigureComDeviceRs232);
    QVERIFY(!pDialog->m_pConfigureComDeviceUsb);
    QVERIFY(pDialog->m_pConfigureComDeviceRs232_1);
    QVERIFY(!pDialog->m_pConfigureComDeviceRs232_2);
    // The host link is the device dialog's serial page on the device tab; channel 1 sits in tab "1".
    QCOMPARE(pDialog->m_pConfigureComDeviceRs232->parentWidget(), w<QWidget>(pDialog, QStringLiteral("widgetSelectDevice")));
    // The host link page has an empty key suffix. That is why its values land in the plain
    // DeviceName, BaudRate and Parity keys below, while channel 1 keeps BaudRate-RS232_1.
    QCOMPARE(pDialog->m_pConfigureComDeviceRs232->m_strKeySuffix, QString());
    // isVisibleTo is checked against the page because the dialog itself is never shown. The host
    // page exposes a baud rate combo box and a device name field, whereas the channel page uses a
    // baud rate line edit.
    QVERIFY(w<QComboBox>(pDialog->m_pConfigureComDeviceRs232, QStringLiteral("comboBoxBaudrate"))->isVisibleTo(pDialog->m_pConfigureComDeviceRs232));
    QVERIFY(w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232, QStringLiteral("lineEditDeviceName"))->isVisibleTo(pDialog->m_pConfigureComDeviceRs232));
    QCOMPARE(w<QComboBox>(pDialog->m_pConfigureComDeviceRs232, QStringLiteral("comboBoxBaudrate"))->currentText(), QStringLiteral("921600"));
    QCOMPARE(pDialog->m_pConfigureComDeviceRs232_1->parentWidget(), w<QWidget>(pDialog, QStringLiteral("widgetRs232_1")));
    QCOMPARE(w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232_1, QStringLiteral("lineEditBaudrate"))->text(), QStringLiteral("9600"));
    // No tool box item is added for the absent second channel.
    QVERIFY(!toolBoxTitles(w<QToolBox>(pDialog, QStringLiteral("toolBox"))).contains(QStringLiteral("RS232_2")));

    w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232, QStringLiteral("lineEditDeviceName"))->setText(QStringLiteral("/dev/pts/7"));
    w<QComboBox>(pDialog->m_pConfigureComDeviceRs232, QStringLiteral("comboBoxBaudrate"))->setCurrentText(QStringLiteral("115200"));
    pDialog->slotOk();

    QCOMPARE(key("DeviceType").toString(), QStringLiteral("telmCanV2"));
    QCOMPARE(key("DeviceName").toString(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(key("BaudRate").toString(), QStringLiteral("115200"));
    QCOMPARE(key("Parity").toString(), QStringLiteral("None"));
    QCOMPARE(key("BaudRate-RS232_1").toString(), QStringLiteral("9600"));
    QCOMPARE(key("LineDelimiterSend").toString(), QStringLiteral("FDFE"));

    // A ComObject reading the same group must accept the written keys and get back the type and
    // the device name that were set in the dialog.
    ComObject comObject(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszGroup));
    QVERIFY(comObject.readSettings());
    QCOMPARE(comObject.m_eDeviceType, DT_TELMCAN_V2);
    QCOMPARE(comObject.m_strDeviceName, QStringLiteral("/dev/pts/7"));
}

// For Varkett, the USB filter gets vendor 0x4711 and product 0x0815 even though no id keys are
// stored. There are no channel pages, so no BaudRate-RS232_1 key is written at all.
void TestConfigureComDeviceTelmCan::okWritesVarkett()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("Varkett")}});
    QVERIFY(pDialog->m_pConfigureComDeviceUsb);
    QCOMPARE(pDialog->m_pConfigureComDeviceUsb->m_uFilterVendorId, quint16(0x4711));
    QCOMPARE(pDialog->m_pConfigureComDeviceUsb->m_uFilterProductId, quint16(0x0815));
    QVERIFY(!pDialog->m_pConfigureComDeviceRs232_1);
    pDialog->slotOk();
    QCOMPARE(key("DeviceType").toString(), QStringLiteral("Varkett"));
    QCOMPARE(key("ReadEndpoint").toInt(), 129);
    QVERIFY(!key("BaudRate-RS232_1").isValid());
    ComObject comObject(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszGroup));
    QVERIFY(comObject.readSettings());
    QCOMPARE(comObject.m_eDeviceType, DT_VARKETT);
}

// Three OK and reopen cycles must not add pages: one USB page, two channel pages and twelve tool
// box items remain. A further OK must then write byte-identical content, so repeated writes are
// stable.
void TestConfigureComDeviceTelmCan::pagesAreMadeOnce()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    for (int i = 0; i < 3; ++i) {
        pDialog->slotOk();
        m_fixture.m_pObject->slotConfigure();
    }
    QCOMPARE(pDialog->findChildren<ConfigureComDeviceUsb*>().size(), 1);
    QCOMPARE(pDialog->findChildren<ConfigureComDeviceRs232*>().size(), 2);
    QCOMPARE(w<QToolBox>(pDialog, QStringLiteral("toolBox"))->count(), 12);
    const QByteArray baAfterOk = fileBytes(m_fixture.projectFile());
    pDialog->slotOk();
    QCOMPARE(fileBytes(m_fixture.projectFile()), baAfterOk);

    // Another variant keeps the pages it had; only the host link of the current one shows.
    // telmCanV2 has one serial channel: tab "2" is off, and does not stay the current one.
    auto* pChannels = w<QTabWidget>(pDialog, QStringLiteral("tabWidget_3"));
    QVERIFY(pChannels->isTabEnabled(1));
    // Tab "2" is made current first, so the variant switch has to move the current tab away from a
    // tab it disables.
    pChannels->setCurrentIndex(1);
    w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("telmCanV2"));
    // Switching to V2 adds the serial host page as a third Rs232 page, while the USB page is only
    // hidden. Switching back to V1 keeps the count at 3, shows the USB page again and re-enables
    // tab "2".
    QCOMPARE(pDialog->findChildren<ConfigureComDeviceRs232*>().size(), 3);
    QVERIFY(!pDialog->m_pConfigureComDeviceUsb->isVisibleTo(pDialog));
    QVERIFY(pDialog->m_pConfigureComDeviceRs232->isVisibleTo(pDialog));
    QVERIFY(!pChannels->isTabEnabled(1));
    QCOMPARE(pChannels->currentIndex(), 0);
    w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("telmCanV1"));
    QCOMPARE(pDialog->findChildren<ConfigureComDeviceRs232*>().size(), 3);
    QVERIFY(pDialog->m_pConfigureComDeviceUsb->isVisibleTo(pDialog));
    QVERIFY(pChannels->isTabEnabled(1));
}

// Each row pairs the combo box text with the matching device type enum value.
void TestConfigureComDeviceTelmCan::bothFormsOfTheChangeAgree_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("number");
    QTest::newRow("V1") << "telmCanV1" << int(DT_TELMCAN_V1);
    QTest::newRow("V2") << "telmCanV2" << int(DT_TELMCAN_V2);
    QTest::newRow("Varkett") << "Varkett" << int(DT_VARKETT);
}

// Two dialogs on the same item are compared. One is switched through the combo box text and the
// other through slotChangeDeviceType with the number. Their page layouts must match, and the
// numeric path must also update the combo box text.
void TestConfigureComDeviceTelmCan::bothFormsOfTheChangeAgree()
{
    QFETCH(QString, type);
    QFETCH(int, number);
    // Summarises a dialog: for each of the three serial pages, its suffix, its parent and whether
    // its baud rate combo box is visible, or "-" when the page does not exist; then whether a USB
    // page exists; then the joined tool box titles.
    const auto layoutOf = [](ConfigureComDeviceTelmCan& dialog) {
        QStringList lPages;
        for (ConfigureComDeviceRs232* pPage : {dialog.m_pConfigureComDeviceRs232, dialog.m_pConfigureComDeviceRs232_1,
                                               dialog.m_pConfigureComDeviceRs232_2}) {
            if (!pPage) {
                lPages.append(QStringLiteral("-"));
                continue;
            }
            lPages.append(QStringLiteral("%1 in %2, list %3")
                              .arg(pPage->m_strKeySuffix, pPage->parentWidget()->objectName())
                              .arg(w<QComboBox>(pPage, QStringLiteral("comboBoxBaudrate"))->isVisibleTo(pPage)));
        }
        lPages.append(dialog.m_pConfigureComDeviceUsb ? QStringLiteral("usb") : QStringLiteral("-"));
        lPages.append(toolBoxTitles(w<QToolBox>(&dialog, QStringLiteral("toolBox"))).join(QLatin1Char(',')));
        return lPages;
    };
    // With no keys stored, both dialogs start from the same state before their changes.
    m_fixture.create({});
    ConfigureComDeviceTelmCan byText(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey),
                                     m_fixture.m_pObject.get());
    w<QComboBox>(&byText, QStringLiteral("comboBoxDeviceType"))->setCurrentText(type);
    ConfigureComDeviceTelmCan byNumber(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey),
                                       m_fixture.m_pObject.get());
    byNumber.slotChangeDeviceType(number);
    QCOMPARE(layoutOf(byNumber), layoutOf(byText));
    QCOMPARE(w<QComboBox>(&byNumber, QStringLiteral("comboBoxDeviceType"))->currentText(), type);
    QCOMPARE(toolBoxTitles(w<QToolBox>(&byText, QStringLiteral("toolBox"))), g_lToolBoxTitles);
}

// Opens with no keys and reopens three times before choosing "unknown". The "Select Device" prompt
// must appear exactly once, as the first item, however many times the dialog was requested.
void TestConfigureComDeviceTelmCan::promptOnlyOnce()
{
    ConfigureComDeviceTelmCan* pDialog = open({});
    for (int i = 0; i < 3; ++i)
        m_fixture.m_pObject->slotConfigure();
    w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("unknown"));
    QStringList lTitles = toolBoxTitles(w<QToolBox>(pDialog, QStringLiteral("toolBox")));
    QCOMPARE(lTitles.count(QStringLiteral("Select Device")), 1);
    QCOMPARE(lTitles.first(), QStringLiteral("Select Device"));
    // A known variant needs no prompt; the item shown stays the same one.
    w<QToolBox>(pDialog, QStringLiteral("toolBox"))->setCurrentIndex(lTitles.indexOf(QStringLiteral("CAN")));
    w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("Varkett"));
    QCOMPARE(toolBoxTitles(w<QToolBox>(pDialog, QStringLiteral("toolBox"))), g_lToolBoxTitles);
    QCOMPARE(w<QToolBox>(pDialog, QStringLiteral("toolBox"))->itemText(w<QToolBox>(pDialog, QStringLiteral("toolBox"))->currentIndex()), QStringLiteral("CAN"));
}

// OK first stores a baseline, the dialog is reopened, and the file is then taken as the reference
// snapshot.
void TestConfigureComDeviceTelmCan::cancelDiscards()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")},
                                               {QStringLiteral("FBI2cAddress"), 18},
                                               {QStringLiteral("BaudRate-RS232_1"), QStringLiteral("9600")}});
    pDialog->slotOk();
    m_fixture.m_pObject->slotConfigure();
    const QByteArray baBefore = fileBytes(m_fixture.projectFile());

    // The edits touch the alias, the I2C address, the device type and the channel 1 baud rate, so
    // Cancel must undo main form fields, a variant switch and a page field together.
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("edited"));
    w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->setText(QStringLiteral("7f"));
    w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("telmCanV2"));
    w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232_1, QStringLiteral("lineEditBaudrate"))->setText(QStringLiteral("57600"));
    // While the dialog is open, the object stores its own settings (a drag, a rename): no edit goes along.
    m_fixture.m_pObject->writeSettings();
    QTest::mouseClick(w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    // Result 0 is QDialog::Rejected.
    QCOMPARE(pDialog->result(), 0);
    QVERIFY(!pDialog->isVisible());
    // A second object write after Cancel must still carry none of the edits.
    m_fixture.m_pObject->writeSettings();
    QCOMPARE(key("FBI2cAddress").toInt(), 18);
    QCOMPARE(key("DeviceType").toString(), QStringLiteral("telmCanV1"));
    QCOMPARE(key("BaudRate-RS232_1").toString(), QStringLiteral("9600"));

    // The next opening shows the file, the pages included.
    m_fixture.m_pObject->slotConfigure();
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Adapter"));
    // The stored 18 shows as hex "12".
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->text(), QStringLiteral("12"));
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->currentText(), QStringLiteral("telmCanV1"));
    QCOMPARE(w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232_1, QStringLiteral("lineEditBaudrate"))->text(), QStringLiteral("9600"));

    // Escape discards as Cancel does.
    w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->setText(QStringLiteral("33"));
    // Escape rejects a QDialog. The field must return to the stored "12", and the file must equal
    // the snapshot even after both object writes.
    QTest::keyClick(pDialog, Qt::Key_Escape);
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditI2cAddress"))->text(), QStringLiteral("12"));
    QCOMPARE(fileBytes(m_fixture.projectFile()), baBefore);
}

// ConfigItem1 has no ItemName, and a TelmCanObject1 group already exists with a title of its own.
// OK must skip that group, write into TelmCanObject2, record that name in ItemName and copy the
// title "Adapter" from ConfigItem1.
void TestConfigureComDeviceTelmCan::missingItemName()
{
    writeGroup(m_fixture.projectFile(), QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                {QStringLiteral("ItemType"), QStringLiteral("TelmCanObject")}});
    writeGroup(m_fixture.projectFile(), QStringLiteral("TelmCanObject1"), {{QStringLiteral("Title"), QStringLiteral("x")}});
    ConfigureComDeviceTelmCan dialog(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), nullptr);
    QCOMPARE(w<QComboBox>(&dialog, QStringLiteral("comboBoxDeviceType"))->currentText(), QStringLiteral("unknown"));
    w<QComboBox>(&dialog, QStringLiteral("comboBoxDeviceType"))->setCurrentText(QStringLiteral("telmCanV2"));
    dialog.slotOk();
    QCOMPARE(readKey(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("ItemName")).toString(),
             QStringLiteral("TelmCanObject2"));
    QCOMPARE(readKey(m_fixture.projectFile(), QStringLiteral("TelmCanObject2"), QStringLiteral("DeviceType")).toString(),
             QStringLiteral("telmCanV2"));
    QCOMPARE(readKey(m_fixture.projectFile(), QStringLiteral("TelmCanObject2"), QStringLiteral("Title")).toString(),
             QStringLiteral("Adapter"));
    Settings settings(m_fixture.projectFile());
    // No ComDevice1 group may be created while the missing object group is set up.
    QVERIFY(!settings.childGroups().contains(QStringLiteral("ComDevice1")));
}

// Matching of the stored type is case-sensitive. "TELMCANV1" reads as unknown, the prompt item
// comes first, and OK writes "unknown" over the stored text.
void TestConfigureComDeviceTelmCan::unknownDeviceTypeReadsAsUnknown()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("TELMCANV1")}});
    QCOMPARE(w<QComboBox>(pDialog, QStringLiteral("comboBoxDeviceType"))->currentText(), QStringLiteral("unknown"));
    QCOMPARE(w<QToolBox>(pDialog, QStringLiteral("toolBox"))->itemText(0), QStringLiteral("Select Device"));
    pDialog->slotOk();
    QCOMPARE(key("DeviceType").toString(), QStringLiteral("unknown"));
}

// The project is copied to a new name and the object is told of it. The dialog must follow, taking
// both the file path and the project directory, so OK writes only to the new file and leaves the
// old one unchanged.
void TestConfigureComDeviceTelmCan::projectSavedUnderANewName()
{
    ConfigureComDeviceTelmCan* pDialog = open({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    const QString strNew = m_fixture.m_pDir->filePath(QStringLiteral("renamed.vop"));
    QVERIFY(QFile::copy(m_fixture.projectFile(), strNew));
    const QByteArray baOld = fileBytes(m_fixture.projectFile());
    m_fixture.m_pObject->setFileName(strNew);
    QCOMPARE(pDialog->m_strSettingsFile, strNew);
    QCOMPARE(pDialog->m_dirProjectPath.absolutePath(), m_fixture.m_pDir->path());
    // The second channel page is edited so that the check covers a page built before the rename.
    w<QLineEdit>(pDialog->m_pConfigureComDeviceRs232_2, QStringLiteral("lineEditBaudrate"))->setText(QStringLiteral("2400"));
    pDialog->slotOk();
    QCOMPARE(fileBytes(m_fixture.projectFile()), baOld);
    QCOMPARE(readKey(strNew, QLatin1String(TelmCanFixture::g_pszGroup), QStringLiteral("BaudRate-RS232_2")).toString(),
             QStringLiteral("2400"));
}

// QTEST_MAIN supplies main, creates the application object and runs the private slots in
// declaration order, calling init and cleanup around each one. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestConfigureComDeviceTelmCan)
#include "tst_configurecomdevicetelmcan.moc"
