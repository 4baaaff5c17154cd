// The adapter dialog's service panels: the state comes in as the adapter's telegrams, the user clicks the real
// widgets, and what goes to the adapter is read off the object's send signal.

#include "formwidgets.h"
#include "telmcanpeer.h"
#include "telmcantestsupport.h"
#include "usbscreenshot.h"

#include "adapter/configurecomdevicetelmcan.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "devices/comobject.h"
#include "scene/ledbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolBox>
#include <QtTest>

// Each test opens the adapter dialog through the fixture's object and feeds it received telegrams
// as hex strings. It then drives the dialog's widgets with real mouse and key events and compares
// the hex telegrams collected in m_fixture.m_lSent against what is expected.
class TestTelmCanPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fixture is prepared first, then daemon mode is set, so a message box raised during a
    // test shows up as an info log line that QTest::ignoreMessage can match.
    void init()
    {
        m_fixture.init();
        g_bDaemon = true; // boxes become log lines
    }
    void cleanup()
    {
        // Daemon mode is reset before the fixture is torn down, so a later test starts with real
        // message boxes unless its own init sets the flag again.
        g_bDaemon = false;
        // The pointer is cleared so that no test can reach a dialog belonging to the previous
        // test's object.
        m_pDialog = nullptr;
        m_fixture.cleanup();
    }

    void onlyTheActiveCellSwitches();
    void toolBoxFollowsTheActiveBlocks();
    void panelsFollowANewVariant();
    void fivePinPort();
    void oneClickAfterManyRefreshes();
    void inputAndInterruptPinsSendNothing();
    void hardwareModeChangeSendsThree();
    void ledShownOnSwitchesOff();
    void pwmValues_data();
    void pwmValues();
    void shownRateSendsNothing();
    void canPayloads_data();
    void canPayloads();
    void i2cAddressKeepsTheLowByte();
    void rs232Status();
    void rs232Received();
    void adcValues();
    void withoutObjectNothingHappens();
    void firmwareCommands();
    void getVersion();
    void flashWithoutRunStaysIdle();
    void screenshots();
    void endToEndOnTheSimulatedAdapter();

private:
    // A telmCanV1 adapter with its dialog open; the telegrams sent so far are forgotten.
    void openV1(const QVariantMap& extraKeys = {})
    {
        QVariantMap keys = {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")},
                            {QStringLiteral("FBI2cMode"), QStringLiteral("Master")}};
        // Keys in extraKeys are added on top of the two defaults and may replace them, as
        // rs232Status does with the baud rate of the second serial page.
        keys.insert(extraKeys);
        ConfigItemTelmCan* pObject = m_fixture.create(keys);
        // slotConfigure is what creates the dialog; m_pTelmCanDialog is read only afterwards, and
        // QVERIFY stops the test if it is still null.
        pObject->slotConfigure();
        m_pDialog = pObject->m_pTelmCanDialog;
        QVERIFY(m_pDialog);
        m_pDialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pDialog));
        // Clearing here means later comparisons see only the telegrams the test itself caused, not
        // anything sent while the dialog opened.
        m_fixture.m_lSent.clear();
    }
    void feed(const QString& strTelegram)
    {
        // The string is wrapped as a received message by the fixture and handed to processMessage,
        // the same entry point the serial device uses in endToEndOnTheSimulatedAdapter.
        m_fixture.m_pObject->processMessage(TelmCanFixture::received(strTelegram));
    }
    // Block activity as the adapter reports it, then nothing sent so far.
    void activate(const QString& strActivity)
    {
        // The activity string is a list of block ids, each followed by one flag. For example,
        // "010101010300020100" marks 0101 active and 0103 and 0201 inactive, as
        // onlyTheActiveCellSwitches then checks.
        feed(QStringLiteral("0001020C") + strActivity);
        m_fixture.m_lSent.clear();
    }
    template <class T>
    T* widget(const char* pszName)
    {
        // Looks the child up by object name inside the current dialog, so m_pDialog must be set by
        // openV1 or by the test itself.
        return w<T>(m_pDialog, QLatin1String(pszName));
    }
    int rowOf(QTableWidget* pTable, const QString& strFirstColumn)
    {
        // Cells may have no item, so each item is checked for null before its text is read. The
        // result is -1 when no first-column text matches, which callers that need the row test
        // with QVERIFY.
        for (int r = 0; r < pTable->rowCount(); ++r) {
            if (pTable->item(r, 0) && pTable->item(r, 0)->text() == strFirstColumn)
                return r;
        }
        return -1;
    }
    void clickCell(QTableWidget* pTable, int iRow, int iColumn, bool bOnCheckIndicator)
    {
        QTableWidgetItem* pItem = pTable->item(iRow, iColumn);
        // Scrolling first keeps visualItemRect inside the viewport, so the click lands on the cell
        // even in long tables.
        pTable->scrollToItem(pItem);
        QRect rect = pTable->visualItemRect(pItem);
        QPoint point = rect.center();
        // A click at the cell centre only selects the row; to toggle the check box, the point is
        // moved to the check indicator rectangle that the current style reports for an item of
        // this size.
        if (bOnCheckIndicator) {
            QStyleOptionViewItem option;
            option.initFrom(pTable);
            option.rect = rect;
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            point = pTable->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, pTable).center();
        }
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    LedButton* pinButton(int iRow, int iPin)
    {
        // Pin columns run backwards: pin 0 sits in column 9 and pin 7 in column 2. The cell widget
        // is cast to LedButton, so the result is null where the cell holds no button.
        return qobject_cast<LedButton*>(widget<QTableWidget>("tableWidgetGpioStates")->cellWidget(iRow, 9 - iPin));
    }

    TelmCanFixture m_fixture;
    ConfigureComDeviceTelmCan* m_pDialog = nullptr;
};

void TestTelmCanPanels::onlyTheActiveCellSwitches()
{
    openV1();
    // After this, GPIO 1 (0101) is active, while GPIO 3 (0103) and I2C (0201) are inactive.
    activate(QStringLiteral("010101010300020100"));
    auto* pTable = widget<QTableWidget>("tableWidgetFunctionBlocks");
    QCOMPARE(pTable->rowCount(), 15);
    const int iGpio3 = rowOf(pTable, QStringLiteral("GPIO 3"));
    const int iI2c = rowOf(pTable, QStringLiteral("I2C"));
    QCOMPARE(pTable->item(iGpio3, 1)->text(), QStringLiteral("1"));
    QCOMPARE(pTable->item(iGpio3, 2)->text(), QStringLiteral("3"));
    QCOMPARE(pTable->item(iGpio3, 4)->text(), QStringLiteral("ADC"));
    QCOMPARE(pTable->item(rowOf(pTable, QStringLiteral("GPIO 1")), 4)->text(), QStringLiteral("I2C, RS232 2, CAN"));
    // GPIO 1 is active and blocks I2C: the cell is disabled and names its blocker.
    QCOMPARE(pTable->item(iI2c, 5)->text(), QStringLiteral("GPIO 1"));
    QVERIFY(!(pTable->item(iI2c, 3)->flags() & Qt::ItemIsEnabled));
    QCOMPARE(pTable->item(iI2c, 3)->checkState(), Qt::Unchecked);
    QCOMPARE(pTable->item(0, 3)->checkState(), Qt::Checked);

    // Columns 0, 1, 2, 4 and 5 hold plain text, and the I2C check box is disabled, so none of
    // these clicks may send anything.
    for (int iColumn : {0, 1, 2, 4, 5})
        clickCell(pTable, iGpio3, iColumn, false);
    clickCell(pTable, iI2c, 3, true);
    QCOMPARE(m_fixture.m_lSent, QStringList());

    // Only checking GPIO 3's box sends. The first telegram ends in 0103 01, turning that block on,
    // and the second is the same "00010201" that also follows the switch in
    // panelsFollowANewVariant.
    clickCell(pTable, iGpio3, 3, true);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("00010200010301"), QStringLiteral("00010201")}));
}

void TestTelmCanPanels::toolBoxFollowsTheActiveBlocks()
{
    openV1();
    // Blocks 0101 and 0601 are marked active, so exactly the GPIO and LED pages open beside the
    // two pages that are always there.
    activate(QStringLiteral("010101060101"));
    auto* pToolBox = widget<QToolBox>("toolBox");
    QStringList lEnabled;
    for (int i = 0; i < pToolBox->count(); ++i) {
        if (pToolBox->isItemEnabled(i))
            lEnabled.append(pToolBox->itemText(i));
    }
    QCOMPARE(lEnabled, QStringList({QStringLiteral("Device"), QStringLiteral("Function Blocks"), QStringLiteral("GPIO"),
                                    QStringLiteral("LED")}));
    // GPIO and LED are switched off and 0901 on. Pages are addressed by index here: 2 for GPIO, 8
    // for LED and 11 for CAN.
    activate(QStringLiteral("010100060100090101"));
    QVERIFY(!pToolBox->isItemEnabled(2));
    QVERIFY(pToolBox->isItemEnabled(11)); // CAN
    QVERIFY(!pToolBox->isItemEnabled(8)); // LED
}

void TestTelmCanPanels::panelsFollowANewVariant()
{
    openV1();
    auto* pTable = widget<QTableWidget>("tableWidgetFunctionBlocks");
    QCOMPARE(pTable->rowCount(), 15);
    // Changing the combo box alone does not change the object's variant; the assertion after it
    // proves the table is not rebuilt yet.
    widget<QComboBox>("comboBoxDeviceType")->setCurrentText(QStringLiteral("telmCanV2"));
    // Until OK the object keeps its variant, and so does the table.
    QCOMPARE(pTable->rowCount(), 15);
    // OK stores the dialog into the object, which now reports DT_TELMCAN_V2, and the function
    // block table is rebuilt with the fourteen rows of that variant.
    QTest::mouseClick(widget<QPushButton>("pushButtonOk"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_pObject->m_eDeviceType, DT_TELMCAN_V2);
    QCOMPARE(pTable->rowCount(), 14);
    QCOMPARE(pTable->item(0, 0)->text(), QStringLiteral("PD0..8"));
    // PD0..8 would block RS232 2, which telmCanV2 does not have: no empty name between the commas.
    QCOMPARE(pTable->item(0, 4)->text(), QStringLiteral("I2C (PD0,1), CAN (PD5,6)"));
    QCOMPARE(pTable->item(rowOf(pTable, QStringLiteral("ECL (PE2,5..7)")), 4)->text(),
             QStringLiteral("PE2..7, LIN (PE2,5..7)"));
    m_fixture.m_lSent.clear();
    // On telmCanV2 the PWM row's block id is 0A01, as the trailing 0A0101 of the first telegram
    // shows.
    clickCell(pTable, rowOf(pTable, QStringLiteral("PWM")), 3, true);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("000102000A0101"), QStringLiteral("00010201")}));
}

void TestTelmCanPanels::fivePinPort()
{
    openV1();
    // The pin count is set on the object's block before activation, so the tables built afterwards
    // use five pins for GPIO 3 instead of the usual eight.
    m_fixture.m_pObject->controlGetFBlock(0x0103)->m_uPinCount = 5;
    activate(QStringLiteral("010301"));
    feed(QStringLiteral("0103000C0000000000000000"));
    auto* pStates = widget<QTableWidget>("tableWidgetGpioStates");
    QCOMPARE(pStates->rowCount(), 1);
    QCOMPARE(pStates->item(0, 0)->text(), QStringLiteral("GPIO 3"));
    // With five pins, columns 2 to 4 (pins 7 to 5) have no button and columns 5 to 9 (pins 4 to 0)
    // do.
    for (int iColumn = 2; iColumn <= 4; ++iColumn)
        QVERIFY(!pStates->cellWidget(0, iColumn));
    for (int iColumn = 5; iColumn <= 9; ++iColumn)
        QVERIFY(qobject_cast<LedButton*>(pStates->cellWidget(0, iColumn)));
    // Column 5 is pin 4, and its item carries 0x0304 in Qt::UserRole, pairing block 3 with pin 4.
    QCOMPARE(pStates->item(0, 5)->data(Qt::UserRole).toInt(), 0x0304);
    QCOMPARE(widget<QTableWidget>("tableWidgetGpioConfiguration")->rowCount(), 5);
    // The configuration table has one row per pin, so the last of the five rows is pin 4.
    QCOMPARE(widget<QTableWidget>("tableWidgetGpioConfiguration")->item(4, 0)->text(), QStringLiteral("GPIO 3.4"));
}

void TestTelmCanPanels::oneClickAfterManyRefreshes()
{
    openV1();
    activate(QStringLiteral("010101"));
    feed(QStringLiteral("0101000C0202020202020202")); // every pin an output
    // The last iteration is i = 19, which is odd and sends "02", so after the loop only bit 1, pin
    // 1, is high.
    for (int i = 0; i < 20; ++i)
        feed(QStringLiteral("0101010C%1").arg(i % 2 ? QStringLiteral("02") : QStringLiteral("00")));
    QCOMPARE(widget<QTableWidget>("tableWidgetGpioStates")->item(0, 1)->text(), QStringLiteral("02"));
    QVERIFY(pinButton(0, 1)->m_bState);
    QVERIFY(!pinButton(0, 2)->m_bState);
    QCOMPARE(pinButton(0, 1)->m_colorOn, QColor(Qt::red));
    m_fixture.m_lSent.clear();
    // Pin 2 is off, so its click sends state 01 for pin 02. Pin 1 is on, so its click sends 00 for
    // pin 01. One click means one telegram, however many refreshes came before.
    QTest::mouseClick(pinButton(0, 2), Qt::LeftButton);
    QTest::mouseClick(pinButton(0, 1), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("010102000201"), QStringLiteral("010102000100")}));
}

void TestTelmCanPanels::inputAndInterruptPinsSendNothing()
{
    openV1();
    activate(QStringLiteral("010101"));
    // Pins 7..0: inputs, input with pull-up, outputs with an interrupt mode, one plain output (pin 0).
    feed(QStringLiteral("0101000C0000010106060A02"));
    m_fixture.m_lSent.clear();
    QCOMPARE(pinButton(0, 7)->m_colorOn, QColor(Qt::green));
    // Each of pins 1 to 7 is configured as an input or has an interrupt mode, so clicking its
    // button must stay silent.
    for (int iPin = 1; iPin <= 7; ++iPin)
        QTest::mouseClick(pinButton(0, iPin), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList());
    QTest::mouseClick(pinButton(0, 0), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("010102000001")}));
}

void TestTelmCanPanels::hardwareModeChangeSendsThree()
{
    openV1();
    activate(QStringLiteral("010101010201"));
    feed(QStringLiteral("0101000C0000000000000000"));
    feed(QStringLiteral("0102000C0000000000000000"));
    m_fixture.m_lSent.clear();
    auto* pTable = widget<QTableWidget>("tableWidgetGpioConfiguration");
    // Two eight-pin ports are active, yet fifteen rows show, so GPIO 2 does not contribute a full
    // eight rows here.
    QCOMPARE(pTable->rowCount(), 15);
    const int iRow = rowOf(pTable, QStringLiteral("GPIO 2.3"));
    QVERIFY(iRow >= 0);
    // GPIO 2 has interrupts on pins 4 to 7 only.
    QCOMPARE(pTable->item(iRow, 2)->text(), QStringLiteral("-"));
    QVERIFY(qobject_cast<QComboBox*>(pTable->cellWidget(rowOf(pTable, QStringLiteral("GPIO 2.4")), 2)));
    auto* pHw = qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 1));
    QVERIFY(pHw);
    // The hardware mode combo carries 0x0203, port 2 pin 3, so its handler knows which pin it
    // changes.
    QCOMPARE(pHw->itemData(0, Qt::UserRole).toInt(), 0x0203);
    // Choosing index 2 sends three telegrams, each beginning with block 0102: the new mode for pin
    // 03, then one carrying FF, then one ending 0101.
    pHw->setCurrentIndex(2);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("010200000302"), QStringLiteral("01020001FF"),
                                             QStringLiteral("01020101")}));
    // The answer rebuilds the table with the reported function; nothing more is sent.
    m_fixture.m_lSent.clear();
    // The answer reports mode 02 for pin 03, which the rebuilt combo box shows as "Output".
    feed(QStringLiteral("0102000C0302"));
    QCOMPARE(qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 1))->currentText(), QStringLiteral("Output"));
    QCOMPARE(m_fixture.m_lSent, QStringList());
}

void TestTelmCanPanels::ledShownOnSwitchesOff()
{
    openV1();
    activate(QStringLiteral("060101"));
    // The status value 01 has only bit 0 set, so only LED 1 shows as on and LED 2 as off.
    feed(QStringLiteral("0601000C01"));
    auto* pLeds = widget<QTableWidget>("tableWidgetLeds");
    QCOMPARE(pLeds->rowCount(), 7);
    QCOMPARE(pLeds->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(pLeds->item(0, 1)->text(), QStringLiteral("constant"));
    auto* pLed1 = qobject_cast<LedButton*>(pLeds->cellWidget(0, 3));
    QVERIFY(pLed1 && pLed1->m_bState);
    QVERIFY(!qobject_cast<LedButton*>(pLeds->cellWidget(1, 3))->m_bState);
    m_fixture.m_lSent.clear();
    QTest::mouseClick(pLed1, Qt::LeftButton);
    // Clicking the lit LED sends a telegram for block 0601 that ends in zeros, followed by a
    // second telegram for the same block.
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("060101000000"), QStringLiteral("06010001")}));
}

void TestTelmCanPanels::pwmValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("sent");
    // The percentage is sent as one hex byte at the end: 50 becomes 32 and 100 becomes 64. Values
    // above 100, negative values and non-numbers send nothing.
    QTest::newRow("50") << "50" << QStringList({QStringLiteral("0A01000200002710") + QStringLiteral("32")});
    QTest::newRow("100") << "100" << QStringList({QStringLiteral("0A0100020000271064")});
    QTest::newRow("300") << "300" << QStringList();
    QTest::newRow("abc") << "abc" << QStringList();
    QTest::newRow("-1") << "-1" << QStringList();
}

void TestTelmCanPanels::pwmValues()
{
    QFETCH(QString, value);
    QFETCH(QStringList, sent);
    openV1();
    widget<QLineEdit>("lineEditPwmRelValue")->setText(value);
    if (sent.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: PWM .*0 to 100")));
    QTest::mouseClick(widget<QPushButton>("pushButtonPwmSet"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, sent);
}

void TestTelmCanPanels::shownRateSendsNothing()
{
    openV1();
    activate(QStringLiteral("090101"));
    // The rate arrives as 01F4, which is 500, and the mode byte 0100 ticks Tx and leaves Rx
    // unticked. Neither update may send anything back.
    feed(QStringLiteral("0901000C01F4"));
    feed(QStringLiteral("0901080C0100"));
    auto* pRate = widget<QComboBox>("comboBoxCanBaudRate");
    QCOMPARE(pRate->currentText(), QStringLiteral("500"));
    QVERIFY(widget<QCheckBox>("checkBoxCanModeTx")->isChecked());
    QVERIFY(!widget<QCheckBox>("checkBoxCanModeRx")->isChecked());
    QCOMPARE(m_fixture.m_lSent, QStringList());

    // The user's choice sends.
    pRate->setFocus();
    // Key_Up moves to the entry above 500, which is 250. It is sent as 00FA, followed by a second
    // telegram for block 0901.
    QTest::keyClick(pRate, Qt::Key_Up);
    QCOMPARE(pRate->currentText(), QStringLiteral("250"));
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("0901000000FA"), QStringLiteral("09010001")}));
    m_fixture.m_lSent.clear();
    QTest::mouseClick(widget<QCheckBox>("checkBoxCanModeRx"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("090108000101"), QStringLiteral("09010801")}));
}

void TestTelmCanPanels::canPayloads_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("sent");
    // Twenty hex digits are ten bytes, but only the first eight are sent, with the length 08
    // placed before them. The 11-bit id 123 is padded to 00000123.
    QTest::newRow("20 digits") << "123" << false << "0102030405060708090A"
                               << QStringList({QStringLiteral("090101000000000123080102030405060708")});
    // An empty payload is still sent, with length 00. The extended id 7DF is padded to 000007DF
    // and preceded by a different flag from the 11-bit case above.
    QTest::newRow("empty") << "7DF" << true << "" << QStringList({QStringLiteral("0901010001000007DF00")});
    // An odd digit count or a non-hex character raises the warning and sends nothing.
    QTest::newRow("5 digits") << "123" << false << "01020" << QStringList();
    QTest::newRow("not hex") << "123" << false << "01zz" << QStringList();
}

void TestTelmCanPanels::canPayloads()
{
    QFETCH(QString, id);
    QFETCH(bool, extended);
    QFETCH(QString, payload);
    QFETCH(QStringList, sent);
    openV1();
    widget<QLineEdit>("lineEditCanSendMessageID")->setText(id);
    widget<QCheckBox>("checkBoxCanSendMessageExtendend")->setChecked(extended);
    widget<QLineEdit>("lineEditCanSendMessagePayload")->setText(payload);
    if (sent.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: Send CAN Message")));
    QTest::mouseClick(widget<QPushButton>("pushButtonCanSendMessageSend"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, sent);
}

void TestTelmCanPanels::i2cAddressKeepsTheLowByte()
{
    openV1();
    widget<QLineEdit>("lineEditI2cTargetAddress")->setText(QStringLiteral("1FF"));
    widget<QLineEdit>("lineEditI2cMessage")->setText(QStringLiteral("0102"));
    widget<QLineEdit>("lineEditI2cRxLength")->setText(QStringLiteral("4"));
    QTest::mouseClick(widget<QPushButton>("pushButtonI2cSendMessage"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>("pushButtonI2cReceiveMessage"), Qt::LeftButton);
    // The address 1FF keeps only its low byte FF in both telegrams. The send telegram appends the
    // message bytes 0102, and the receive telegram appends the length 4 as 04.
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("02010100FF0102"), QStringLiteral("02010101FF04")}));
    feed(QStringLiteral("0201010C50AABB"));
    // The received bytes after the status prefix, 50AABB, are shown as hex text.
    QCOMPARE(widget<QLineEdit>("lineEditI2cMessageReceived")->text(), QStringLiteral("50AABB"));
}

void TestTelmCanPanels::rs232Status()
{
    openV1({{QStringLiteral("BaudRate-RS232_2"), QStringLiteral("4800")}});
    auto* pBaud1 = w<QLineEdit>(m_pDialog->m_pConfigureComDeviceRs232_1, QStringLiteral("lineEditBaudrate"));
    auto* pBaud2 = w<QLineEdit>(m_pDialog->m_pConfigureComDeviceRs232_2, QStringLiteral("lineEditBaudrate"));
    const QString strBefore1 = pBaud1->text();
    // A status for block 0403 leaves both serial pages unchanged.
    feed(QStringLiteral("0403000C0001C200080001000A"));
    QCOMPARE(pBaud1->text(), strBefore1);
    QCOMPARE(pBaud2->text(), QStringLiteral("4800"));
    // Block 0401's status carries 01C200, which is 115200, and updates only the first page; the
    // second keeps the 4800 loaded from the project keys.
    feed(QStringLiteral("0401000C0001C200080001000A"));
    QCOMPARE(pBaud1->text(), QStringLiteral("115200"));
    QCOMPARE(pBaud2->text(), QStringLiteral("4800"));

    // "Set" stores the page and sends what the object then holds.
    m_fixture.m_lSent.clear();
    pBaud2->setText(QStringLiteral("9600"));
    QTest::mouseClick(widget<QPushButton>("pushButtonRS232_2SetConfig"), Qt::LeftButton);
    // Only one telegram is sent, for block 0402. It carries 2580, which is 9600, read from the
    // object after the page was stored.
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("04020002000025800800010000")}));
}

void TestTelmCanPanels::rs232Received()
{
    // With line mode off, the text is sent as raw bytes: "AB" becomes 4142.
    openV1({{QStringLiteral("LineMode-RS232_1"), false}});
    widget<QLineEdit>("lineEditRs232_1Message")->setText(QStringLiteral("AB"));
    QTest::mouseClick(widget<QPushButton>("pushButtonRs232_1SendMessage"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("040101004142")}));
    // The received bytes 414243 appear as "ABC" on page 1 only.
    feed(QStringLiteral("0401010C414243"));
    auto* pReceived = widget<QPlainTextEdit>("plainTextEditRs232_1MessageReceived");
    QCOMPARE(pReceived->toPlainText(), QStringLiteral("ABC"));
    QVERIFY(widget<QPlainTextEdit>("plainTextEditRs232_2MessageReceived")->toPlainText().isEmpty());
    QTest::mouseClick(widget<QPushButton>("pushButtonRs232_1Clear"), Qt::LeftButton);
    QVERIFY(pReceived->toPlainText().isEmpty());
    // A chatty line keeps only the latest lines.
    for (int i = 0; i < 10100; ++i)
        m_pDialog->slotRs232_1MessageReceived(Message(QString(), QString(), QDateTime(), QString::number(i), QString()));
    QCOMPARE(pReceived->blockCount(), 10000);
    QVERIFY(pReceived->toPlainText().endsWith(QLatin1String("10099")));
}

void TestTelmCanPanels::adcValues()
{
    openV1({{QStringLiteral("FBAdcLabel1"), QStringLiteral("Battery")},
            {QStringLiteral("FBAdcMaxValue1"), QStringLiteral("5")}});
    // The values are sixteen-bit words, one per channel. Channel 1 reads 03FF, which is 1023, and
    // is shown as the full scale 5 from FBAdcMaxValue1.
    feed(QStringLiteral("0501010C000003FF000000000000000000000000"));
    auto* pValues = widget<QTableWidget>("tableWidgetAdcValues");
    QCOMPARE(pValues->rowCount(), 8);
    QCOMPARE(pValues->item(1, 1)->text(), QStringLiteral("Battery"));
    QCOMPARE(pValues->item(1, 3)->text(), QStringLiteral("1023"));
    QCOMPARE(pValues->item(1, 4)->text(), QStringLiteral("5"));
    QVERIFY(!(pValues->item(1, 4)->flags() & Qt::ItemIsEditable));

    // "Set" stores the configuration table and sends the chosen sample time.
    m_fixture.m_lSent.clear();
    widget<QComboBox>("comboBoxAdcSamples")->setCurrentText(QStringLiteral("50"));
    QTest::mouseClick(widget<QPushButton>("pushButtonAdcSetConfig"), Qt::LeftButton);
    // The sample time 50 travels as 0032 in block 0501's telegram and is also kept in the object.
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("050100020032")}));
    QCOMPARE(m_fixture.m_pObject->adcGetSampleTime(), ushort(50));

    // A label and a full scale set since show with the next values, in cells wide enough for them.
    auto* pConfiguration = widget<QTableWidget>("tableWidgetAdcConfiguration");
    pConfiguration->item(0, 1)->setText(QStringLiteral("Supply voltage"));
    pConfiguration->item(0, 2)->setText(QStringLiteral("5"));
    QTest::mouseClick(widget<QPushButton>("pushButtonAdcSetConfig"), Qt::LeftButton);
    // Channel 0 now reads 008C, which is 140. Scaled by 5 / 1023, this gives 0.684262.
    feed(QStringLiteral("0501010C008C03FF000000000000000000000000"));
    QCOMPARE(pValues->item(0, 1)->text(), QStringLiteral("Supply voltage"));
    QCOMPARE(pValues->item(0, 4)->text(), QStringLiteral("0.684262"));
    for (const int iColumn : {1, 4}) {
        const QTableWidgetItem* pItem = pValues->item(0, iColumn);
        // Each column must be at least as wide as the text it holds, so a new label or value is
        // not cut off.
        QVERIFY2(pValues->columnWidth(iColumn) >= pValues->fontMetrics().horizontalAdvance(pItem->text()),
                 qPrintable(pItem->text()));
    }
}

void TestTelmCanPanels::withoutObjectNothingHappens()
{
    m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // The dialog is built directly rather than through slotConfigure, so it has no object linked
    // to it.
    ConfigureComDeviceTelmCan dialog(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszKey), nullptr);
    m_pDialog = &dialog;
    // With no object, these slots leave the tables empty, and the send buttons below produce no
    // telegram and no message box.
    dialog.slotShowFBlocks();
    dialog.slotShowGpioStates(true);
    dialog.slotShowLeds();
    dialog.slotShowAdcValues();
    widget<QLineEdit>("lineEditCanSendMessagePayload")->setText(QStringLiteral("0102"));
    QTest::mouseClick(widget<QPushButton>("pushButtonCanSendMessageSend"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>("pushButtonPwmSet"), Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>("tableWidgetFunctionBlocks")->rowCount(), 0);
    QCOMPARE(widget<QTableWidget>("tableWidgetLeds")->rowCount(), 0);
    QCOMPARE(m_fixture.m_lSent, QStringList());
}

void TestTelmCanPanels::firmwareCommands()
{
    openV1();
    // The spy records commands the object emits to its host, which are separate from the telegrams
    // collected in m_lSent.
    QSignalSpy commands(m_fixture.m_pObject.get(), &ConfigItem::signalVCommand);
    QTest::mouseClick(widget<QPushButton>("pushButtonToggleApp"), Qt::LeftButton);
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("00010000")}));
    m_fixture.m_lSent.clear();
    // Reconnect emits one command with the payload and "reconnect" metadata asserted below, and
    // sends one telegram to the adapter.
    QTest::mouseClick(widget<QPushButton>("pushButtonReconnectDevice"), Qt::LeftButton);
    QCOMPARE(commands.size(), 1);
    const Message command = commands.first().first().value<Message>();
    QCOMPARE(command.m_strPayload, QStringLiteral("0000000000000"));
    QCOMPARE(command.m_strMetadata, QStringLiteral("reconnect"));
    QCOMPARE(m_fixture.m_lSent, QStringList({QStringLiteral("0001010001")}));
}

void TestTelmCanPanels::getVersion()
{
    openV1();
    // Before the adapter has reported a version, "Get" only informs the user and leaves the
    // version field empty.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::information: Get Version")));
    QTest::mouseClick(widget<QPushButton>("pushButtonGet"), Qt::LeftButton);
    QCOMPARE(widget<QLineEdit>("lineEditInstalledVersion")->text(), QString());
    feed(QStringLiteral("0001030C000001020003") + QStringLiteral("04"));
    feed(QStringLiteral("0001060C540043002D003000"));
    QTest::mouseClick(widget<QPushButton>("pushButtonGet"), Qt::LeftButton);
    QCOMPARE(widget<QLineEdit>("lineEditInstalledVersion")->text(), QStringLiteral("1.2.3.4"));
    QCOMPARE(widget<QLineEdit>("lineEditFound")->text(), m_fixture.m_pObject->getInstalledSerialNumber().left(13));
    QCOMPARE(m_fixture.m_lSent, QStringList()); // what the adapter reported at connection, nothing asked
}

// The buttons show a run only when one started; otherwise the user is told why.
void TestTelmCanPanels::flashWithoutRunStaysIdle()
{
    openV1();
    auto* pFlash = widget<QPushButton>("pushButtonFlash");
    auto* pStop = widget<QPushButton>("pushButtonStopFlashing");
    QVERIFY(pFlash->isEnabled());
    QVERIFY(!pStop->isEnabled());
    // With the simulation running, flashing is refused with a warning mentioning "started";
    // neither button changes, and OK stays usable.
    m_fixture.m_pObject->m_bSimulationStarted = true;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: Flash File .*started")));
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QVERIFY(pFlash->isEnabled());
    QVERIFY(!pStop->isEnabled());
    QVERIFY(widget<QPushButton>("pushButtonOk")->isEnabled());
    m_fixture.m_pObject->m_bSimulationStarted = false;
    // Without a running simulation a "Flash File" warning is still expected, and again no run
    // starts and nothing is sent.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: Flash File")));
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QVERIFY(pFlash->isEnabled());
    QVERIFY(!pStop->isEnabled());
    QVERIFY(widget<QPushButton>("pushButtonCancel")->isEnabled());
    QCOMPARE(m_fixture.m_lSent, QStringList());
}

// Grabs of every panel with state in it, for looking at them (screenshots/ beside the test program).
void TestTelmCanPanels::screenshots()
{
    openV1({{QStringLiteral("FBAdcLabel0"), QStringLiteral("Battery")}, {QStringLiteral("FBAdcMaxValue0"), 16},
            {QStringLiteral("DeviceName"), QStringLiteral("TELM, telmCan, TC-0042")}});
    // Five blocks are activated so that their pages are enabled and the feeds below can fill them
    // before the grabs.
    activate(QStringLiteral("010101010301060101090101050101"));
    feed(QStringLiteral("0101000C0000010106060A02"));
    feed(QStringLiteral("0101010C35"));
    feed(QStringLiteral("0103000C0202020200000000"));
    feed(QStringLiteral("0103010C0F"));
    feed(QStringLiteral("0601000C05"));
    feed(QStringLiteral("0501010C03FF01FF0080000000000000000000000"));
    feed(QStringLiteral("0901000C01F4"));
    feed(QStringLiteral("0401000C0001C200080001000A"));
    auto* pToolBox = widget<QToolBox>("toolBox");
    // The lambda selects a tool box page by its title, then optionally a tab in the named tab
    // widget. A title that matches no page leaves the current page selected.
    const auto shoot = [&](const QString& strItem, const char* pszTabs, int iTab, const QString& strName) {
        for (int i = 0; i < pToolBox->count(); ++i) {
            if (pToolBox->itemText(i) == strItem)
                pToolBox->setCurrentIndex(i);
        }
        if (pszTabs)
            widget<QTabWidget>(pszTabs)->setCurrentIndex(iTab);
        QTest::qWait(100); // the tool box lays out its new page from the event loop
        saveScreenshot(m_pDialog, strName);
    };
    shoot(QStringLiteral("Device"), "tabWidget_4", 0, QStringLiteral("telmcan-v1-device"));
    shoot(QStringLiteral("Device"), "tabWidget_4", 1, QStringLiteral("telmcan-firmware-idle"));
    shoot(QStringLiteral("RS232"), "tabWidget_3", 0, QStringLiteral("telmcan-v1-rs232-1"));
    shoot(QStringLiteral("RS232"), "tabWidget_3", 1, QStringLiteral("telmcan-v1-rs232-2"));
    shoot(QStringLiteral("Function Blocks"), nullptr, 0, QStringLiteral("telmcan-function-blocks"));
    shoot(QStringLiteral("GPIO"), "tabWidget_2", 0, QStringLiteral("telmcan-gpio-configuration"));
    shoot(QStringLiteral("GPIO"), "tabWidget_2", 1, QStringLiteral("telmcan-gpio-states"));
    shoot(QStringLiteral("LED"), nullptr, 0, QStringLiteral("telmcan-led"));
    shoot(QStringLiteral("ADC"), "tabWidgetAdc", 1, QStringLiteral("telmcan-adc-values"));
    shoot(QStringLiteral("ADC"), "tabWidgetAdc", 0, QStringLiteral("telmcan-adc-configuration"));
    shoot(QStringLiteral("CAN"), nullptr, 0, QStringLiteral("telmcan-can"));
    shoot(QStringLiteral("I2C"), nullptr, 0, QStringLiteral("telmcan-i2c"));
    shoot(QStringLiteral("PWM"), nullptr, 0, QStringLiteral("telmcan-pwm"));
    widget<QComboBox>("comboBoxDeviceType")->setCurrentText(QStringLiteral("telmCanV2"));
    shoot(QStringLiteral("Device"), "tabWidget_4", 0, QStringLiteral("telmcan-v2-device"));
    // An unknown type leaves only the "Select Device" page to show.
    widget<QComboBox>("comboBoxDeviceType")->setCurrentText(QStringLiteral("unknown"));
    shoot(QStringLiteral("Select Device"), nullptr, 0, QStringLiteral("telmcan-unknown"));
}

// The dialog configures a telmCanV2 adapter's serial link; the real device object then carries a block switch
// from the panel to the simulated adapter and its answer back into the panel.
void TestTelmCanPanels::endToEndOnTheSimulatedAdapter()
{
    // Both meta types are registered before the queued signal connections below carry these types.
    registerMessageMetaType();
    registerDeviceTypeMetaType();
    TelmCanPeer peer;
    QVERIFY(peer.isValid());
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}});
    pObject->slotConfigure();
    m_pDialog = pObject->m_pTelmCanDialog;
    // The simulated adapter's device name is written into the serial page, and OK stores it into
    // the project so that the ComObject below opens it.
    w<QLineEdit>(m_pDialog->m_pConfigureComDeviceRs232, QStringLiteral("lineEditDeviceName"))->setText(peer.slave());
    QTest::mouseClick(widget<QPushButton>("pushButtonOk"), Qt::LeftButton);

    ComObject device(m_fixture.projectFile(), QLatin1String(TelmCanFixture::g_pszGroup));
    // These two connections close the loop: the device's incoming messages go to the object, and
    // the object's responses go out through the device.
    connect(&device, &ComObject::signalVMessage, pObject, &ConfigItemTelmCan::processMessage);
    connect(pObject, &ConfigItem::signalVResponse, &device, &ComObject::sendMessage);
    QVERIFY2(device.open(QLatin1String(TelmCanFixture::g_pszGroup)), qPrintable(device.getErrorString()));
    device.startDevice();
    pObject->startDevice();
    // The start-up exchange is complete once the peer has received "00010201" and the object knows
    // the firmware version. Each wait is allowed up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(peer.m_lTelegrams.contains(QStringLiteral("00010201")), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(pObject->getInstalledFirmwareVersion(), QStringLiteral("1.2.3.4"), 20000);

    // Configuring again after start-up opens the dialog on the live object and points m_pDialog at
    // it, so the table is read from that dialog.
    pObject->slotConfigure();
    auto* pTable = widget<QTableWidget>("tableWidgetFunctionBlocks");
    const int iLed = rowOf(pTable, QStringLiteral("LED (PC0..7)"));
    QVERIFY(iLed >= 0);
    QCOMPARE(pTable->item(iLed, 3)->checkState(), Qt::Unchecked);
    clickCell(pTable, iLed, 3, true);
    // The click sends the switch for block 0601 to the peer. Only the peer's answer, not the click
    // itself, then marks the block active and ticks the cell.
    QTRY_VERIFY_WITH_TIMEOUT(peer.m_lTelegrams.contains(QStringLiteral("00010200060101")), 20000);
    // The panel shows what the adapter answered: the table is filled again.
    QTRY_VERIFY_WITH_TIMEOUT(pObject->controlIsFBlockActive(ushort(0x0601)), 20000);
    QCOMPARE(pTable->item(iLed, 3)->checkState(), Qt::Checked);
    QVERIFY(widget<QToolBox>("toolBox")->isItemEnabled(8)); // LED
    QVERIFY(peer.m_lErrors.isEmpty());
    pObject->stopDevice();
    // Stopping the object sends "0001010000" to the adapter before the serial link is closed.
    QTRY_VERIFY_WITH_TIMEOUT(peer.m_lTelegrams.contains(QStringLiteral("0001010000")), 20000);
    device.stopDevice();
    device.close();
}

QTEST_MAIN(TestTelmCanPanels)
#include "tst_telmcanpanels.moc"
