// Every command slot of the adapter object against the telegram it sends, and the few guards some of them make.

#include "telmcantestsupport.h"

#include <QtTest>

#include <functional>

namespace {

using Call = std::function<void(ConfigItemTelmCan&)>;

// One golden case: a data-tag name, the slot call to make on a fresh object, and the telegrams
// expected in sending order as hex text, one string per telegram.
struct Row
{
    const char* pszName;
    Call call;
    QStringList lTelegrams;
};

// One row per slot; the device framing is not part of these texts.
const QList<Row>& goldenRows()
{
    // Built once and shared by golden_data and golden, which address a row by its index. Worked
    // values include 9600 = 0x2580 and 300 = 0x012C for the six-argument serial set, 100000 =
    // 0x186A0 for the I2C speed, 500 = 0x1F4 for CAN, and 20000 = 0x4E20, 50 = 0x32 and 100 = 0x64
    // for PWM. TestPerformance_SetGet(3) sends counters 0, 1 and 2 followed by 0 again, while a
    // count of 0 sends only the single 0. Reset, flash, serial-number and stored channel 3 send
    // nothing at all.
    static const QList<Row> s_lRows = {
        {"slotToggleApp", [](ConfigItemTelmCan& o) { o.slotToggleApp(); }, {"00010000"}},
        {"open", [](ConfigItemTelmCan& o) { o.FBControl_OpenConnection_Start(true); }, {"0001010001"}},
        {"close", [](ConfigItemTelmCan& o) { o.FBControl_OpenConnection_Start(false); }, {"0001010000"}},
        {"ControlFBlock_Set bytes", [](ConfigItemTelmCan& o) { o.FBControl_ControlFBlock_Set(uchar(9), uchar(1), uchar(0x11)); },
         {"00010200090111"}},
        {"ControlFBlock_Get", [](ConfigItemTelmCan& o) { o.FBControl_ControlFBlock_Get(10, 1); }, {"000102010A01"}},
        {"ControlFBlock_Get_All", [](ConfigItemTelmCan& o) { o.FBControl_ControlFBlock_Get_All(); }, {"00010201"}},
        {"GetVersion", [](ConfigItemTelmCan& o) { o.FBControl_GetVersion(); }, {"00010301", "00010601"}},
        {"TestPerformance_Get", [](ConfigItemTelmCan& o) { o.FBControl_TestPerformance_Get(0xABCD); }, {"00010501ABCD"}},
        {"TestPerformance_SetGet 3", [](ConfigItemTelmCan& o) { o.FBControl_TestPerformance_SetGet(3); },
         {"000105020000", "000105020001", "000105020002", "000105020000"}},
        {"TestPerformance_SetGet 0", [](ConfigItemTelmCan& o) { o.FBControl_TestPerformance_SetGet(0); }, {"000105020000"}},
        {"Reset_Start", [](ConfigItemTelmCan& o) { o.FBControl_Reset_Start(); }, {}},
        {"Flash_Start", [](ConfigItemTelmCan& o) { o.FBControl_Flash_Start(); }, {}},
        {"SerialNumber_Get", [](ConfigItemTelmCan& o) { o.FBControl_SerialNumber_Get(); }, {}},
        {"Gpio_Init_Set", [](ConfigItemTelmCan& o) { o.FBGpio_Init_Set(uchar(3), uchar(7), uchar(0x0E)); }, {"01030000070E"}},
        {"Gpio_Init_Get", [](ConfigItemTelmCan& o) { o.FBGpio_Init_Get(1, 255); }, {"01010001FF"}},
        {"Gpio_CompletePortState_Set", [](ConfigItemTelmCan& o) { o.FBGpio_CompletePortState_Set(2, 0xA5); }, {"01020100A5"}},
        {"Gpio_CompletePortStates_Set", [](ConfigItemTelmCan& o) { o.FBGpio_CompletePortStates_Set(QStringLiteral("01FF02")); },
         {"01010100FF", "0102010000"}},
        {"Gpio_CompletePortState_Get", [](ConfigItemTelmCan& o) { o.FBGpio_CompletePortState_Get(6); }, {"01060101"}},
        {"Gpio_SinglePinState_Get", [](ConfigItemTelmCan& o) { o.FBGpio_SinglePinState_Get(1, 4); }, {"0101020104"}},
        {"I2c_Init_Set", [](ConfigItemTelmCan& o) { o.FBI2c_Init_Set(1, 0, 1, 0x50, 0xFF, 100000, 0x1234); },
         {"02010000010001" "50FF" "000186A0" "1234"}},
        {"I2c_Init_Get", [](ConfigItemTelmCan& o) { o.FBI2c_Init_Get(); }, {"02010001"}},
        {"Rs232_Init_Set six", [](ConfigItemTelmCan& o) { o.FBRs232_Init_Set(2, 9600, 7, 2, 1, 300); },
         {"04020000" "00002580" "07" "02" "01" "012C"}},
        {"Rs232_Init_Set stored 2", [](ConfigItemTelmCan& o) { o.FBRs232_Init_Set(uchar(2)); },
         {"04020002" "00004B00" "07" "01" "02" "000A"}},
        {"Rs232_Init_Set stored 1", [](ConfigItemTelmCan& o) { o.FBRs232_Init_Set(uchar(1)); },
         {"04010002" "0001C200" "08" "00" "01" "0000"}},
        {"Rs232_Init_Set stored 3", [](ConfigItemTelmCan& o) { o.FBRs232_Init_Set(uchar(3)); }, {}},
        {"Rs232_Init_Get", [](ConfigItemTelmCan& o) { o.FBRs232_Init_Get(1); }, {"04010001"}},
        {"Rs232_Message_Start line", [](ConfigItemTelmCan& o) { o.FBRs232_Message_Start(1, QStringLiteral("AB")); },
         {"0401010041420d0a"}},
        {"Rs232_Message_Start raw channel", [](ConfigItemTelmCan& o) { o.FBRs232_Message_Start(2, QStringLiteral("Aé")); },
         {"0402010041c3a9"}},
        {"Adc_Init_Set", [](ConfigItemTelmCan& o) { o.FBAdc_Init_Set(0x0102); }, {"050100020102"}},
        {"Adc_Init_Get", [](ConfigItemTelmCan& o) { o.FBAdc_Init_Get(); }, {"05010001"}},
        {"Adc_AllAdcValues_Get", [](ConfigItemTelmCan& o) { o.FBAdc_AllAdcValues_Get(); }, {"05010101"}},
        {"Adc_SingleAdcValue_Get", [](ConfigItemTelmCan& o) { o.FBAdc_SingleAdcValue_Get(7); }, {"0501020107"}},
        {"Led_CompleteLedState_Set", [](ConfigItemTelmCan& o) { o.FBLed_CompleteLedState_Set(0x81); }, {"0601000081"}},
        {"Led_CompleteLedState_Get", [](ConfigItemTelmCan& o) { o.FBLed_CompleteLedState_Get(); }, {"06010001"}},
        {"Led_SingleLedState_Set", [](ConfigItemTelmCan& o) { o.FBLed_SingleLedState_Set(2, 1); }, {"060101000201"}},
        {"Led_SingleLedState_Get", [](ConfigItemTelmCan& o) { o.FBLed_SingleLedState_Get(5); }, {"0601010105"}},
        {"Can_Init_Set", [](ConfigItemTelmCan& o) { o.FBCan_Init_Set(500); }, {"0901000001F4"}},
        {"Can_Init_Get", [](ConfigItemTelmCan& o) { o.FBCan_Init_Get(); }, {"09010001"}},
        {"Can_Message_Start", [](ConfigItemTelmCan& o) { o.FBCan_Message_Start(false, 0x123, 3, QStringLiteral("A1B2C3")); },
         {"09010100000000012303A1B2C3"}},
        {"Can_Message_Start DLC 12", [](ConfigItemTelmCan& o) {
             // Only 8 of the 12 bytes are sent: the length byte becomes 08 and just the first
             // eight payload bytes follow. With DLC 0 in the next row, the length byte is 00 and
             // the payload is dropped.
             o.FBCan_Message_Start(true, 0x18DAF110, 12, QStringLiteral("00112233445566778899AABB")); },
         {"09010100" "01" "18DAF110" "08" "0011223344556677"}},
        {"Can_Message_Start DLC 0", [](ConfigItemTelmCan& o) { o.FBCan_Message_Start(false, 0x7FF, 0, QStringLiteral("AABB")); },
         {"09010100" "00" "000007FF" "00"}},
        {"Can_DefineTxMessage_Set", [](ConfigItemTelmCan& o) {
             // This telegram keeps lower-case hex for the cycle and ID and passes the payload
             // "AbCd" on exactly as given, unlike the upper-case telegrams of Can_Message_Start.
             o.FBCan_DefineTxMessage_Set(true, 2, 3, 0x01F4, false, 0x7DF, 2, QStringLiteral("AbCd")); },
         {"09010300" "01" "02" "03" "01f4" "00" "000007df" "02" "AbCd"}},
        {"Can_DefineTxMessage_Get", [](ConfigItemTelmCan& o) { o.FBCan_DefineTxMessage_Get(0x7DF); }, {"09010301000007DF"}},
        {"Can_DeleteTxMessage_Start", [](ConfigItemTelmCan& o) { o.FBCan_DeleteTxMessage_Start(0x7DF); }, {"09010400000007DF"}},
        {"Can_DefineRxMessage_Set", [](ConfigItemTelmCan& o) { o.FBCan_DefineRxMessage_Set(true, false, 0x7DF); },
         {"090105000100000007df"}},
        {"Can_DefineRxMessage_Get", [](ConfigItemTelmCan& o) { o.FBCan_DefineRxMessage_Get(0x100); }, {"0901050100000100"}},
        {"Can_DeleteRxMessage_Start", [](ConfigItemTelmCan& o) { o.FBCan_DeleteRxMessage_Start(0x100); }, {"0901060000000100"}},
        {"Can_Modes_Set", [](ConfigItemTelmCan& o) { o.FBCan_Modes_Set(true, false); }, {"090108000100"}},
        {"Can_Modes_Get", [](ConfigItemTelmCan& o) { o.FBCan_Modes_Get(); }, {"09010801"}},
        {"Pwm_Init_Set", [](ConfigItemTelmCan& o) { o.FBPwm_Init_Set(20000, 50); }, {"0A010002" "00004E20" "32"}},
        {"Pwm_Init_Get", [](ConfigItemTelmCan& o) { o.FBPwm_Init_Get(); }, {"0A010001"}},
        {"Pwm_Value_Set", [](ConfigItemTelmCan& o) { o.FBPwm_Value_Set(100); }, {"0A01010264"}},
        {"Pwm_Value_Get", [](ConfigItemTelmCan& o) { o.FBPwm_Value_Get(); }, {"0A010101"}},
    };
    return s_lRows;
}

// Channel 2 stores its own line settings; channel 1 has none, so the defaults apply; channel 2 frames no lines.
QVariantMap channelKeys()
{
    // For channel 2 the serial set sends 19200 as 00004B00, 7 data bits, Odd as 01, 2 stop bits
    // and a delay of 000A. Channel 1 falls back to 0001C200, 08, 00, 01, 0000 and ends each
    // message with 0d0a, whereas channel 2 sends the text raw, with é as UTF-8 c3a9.
    return {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")},
            {QStringLiteral("BaudRate-RS232_2"), 19200},
            {QStringLiteral("DataBits-RS232_2"), 7},
            {QStringLiteral("Parity-RS232_2"), QStringLiteral("Odd")},
            {QStringLiteral("StopBits-RS232_2"), 2},
            {QStringLiteral("DelayTime-RS232_2"), 10},
            {QStringLiteral("LineMode-RS232_2"), false}};
}

} // namespace

class TestTelmCanCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void golden_data();
    void golden();
    void canPayloadRefused_data();
    void canPayloadRefused();
    void singlePinOnlyForOutputs_data();
    void singlePinOnlyForOutputs();
    void i2cModes_data();
    void i2cModes();
    void blockActivityText_data();
    void blockActivityText();
    void gpioFunctionText_data();
    void gpioFunctionText();

private:
    // Created and cleared around each test function; m_lSent collects each telegram the object
    // sends, as hex text in sending order.
    TelmCanFixture m_fixture;
};

// The rows' names become the data tags and their indexes the data, so a failure names the command.
void TestTelmCanCommands::golden_data()
{
    QTest::addColumn<int>("iRow");
    for (int i = 0; i < goldenRows().size(); ++i)
        QTest::newRow(goldenRows()[i].pszName) << i;
}

// Every case builds a fresh object on channelKeys and compares the whole list, so both the count
// and the order of the telegrams matter.
void TestTelmCanCommands::golden()
{
    QFETCH(int, iRow);
    ConfigItemTelmCan* pObject = m_fixture.create(channelKeys());
    goldenRows()[iRow].call(*pObject);
    QCOMPARE(m_fixture.m_lSent, goldenRows()[iRow].lTelegrams);
}

// Refused payloads here are: fewer bytes than the DLC asks for ("112233" is 3 bytes against 8), an
// odd number of digits, a non-hex digit, or a leading blank.
void TestTelmCanCommands::canPayloadRefused_data()
{
    QTest::addColumn<bool>("bDefine");
    QTest::addColumn<int>("iDlc");
    QTest::addColumn<QString>("strPayload");

    QTest::newRow("short") << false << 8 << "112233";
    QTest::newRow("odd digits") << false << 2 << "123";
    QTest::newRow("bad digit") << false << 2 << "12G4";
    QTest::newRow("blank") << false << 1 << " 1";
    QTest::newRow("define short") << true << 4 << "1122";
    QTest::newRow("define bad digit") << true << 1 << "x1";
}

void TestTelmCanCommands::canPayloadRefused()
{
    QFETCH(bool, bDefine);
    QFETCH(int, iDlc);
    QFETCH(QString, strPayload);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}});
    const char* pszSlot = bDefine ? "FBCan_DefineTxMessage_Set" : "FBCan_Message_Start";
    // The refusal must log a warning that begins with the slot's own name; ignoreMessage also
    // fails the test if that warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConfigItemTelmCan::%1: refused payload")
                                                               .arg(QLatin1String(pszSlot))));
    if (bDefine)
        pObject->FBCan_DefineTxMessage_Set(true, 0, 1, 100, false, 0x10, uchar(iDlc), strPayload);
    else
        pObject->FBCan_Message_Start(false, 0x10, uchar(iDlc), strPayload);
    QVERIFY(m_fixture.m_lSent.isEmpty());
}

// A set is sent only after a received report has marked that pin as a plain output (the report
// ending 02). An input (00), an output with interrupt (06), a pin never reported, port 0, port 7
// and pin 8 all send nothing.
void TestTelmCanCommands::singlePinOnlyForOutputs_data()
{
    QTest::addColumn<QString>("strReport");
    QTest::addColumn<int>("iPort");
    QTest::addColumn<int>("iPin");
    QTest::addColumn<QStringList>("lSent");

    QTest::newRow("output") << "0103000C0302" << 3 << 3 << QStringList{"0103020003" "01"};
    QTest::newRow("input") << "0103000C0300" << 3 << 3 << QStringList{};
    QTest::newRow("output with interrupt") << "0103000C0306" << 3 << 3 << QStringList{};
    QTest::newRow("never reported") << QString() << 3 << 3 << QStringList{};
    QTest::newRow("port 7") << QString() << 7 << 0 << QStringList{};
    QTest::newRow("pin 8") << "0101000C0002" << 1 << 8 << QStringList{};
    QTest::newRow("port 0") << QString() << 0 << 0 << QStringList{};
}

void TestTelmCanCommands::singlePinOnlyForOutputs()
{
    QFETCH(QString, strReport);
    QFETCH(int, iPort);
    QFETCH(int, iPin);
    QFETCH(QStringList, lSent);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    if (!strReport.isEmpty())
        pObject->processMessage(TelmCanFixture::received(strReport));
    pObject->FBGpio_SinglePinState_Set(uchar(iPort), uchar(iPin), 1);
    QCOMPARE(m_fixture.m_lSent, lSent);
}

// In master mode every call goes out at once and the get is sent as a read request. In slave mode
// the two sets wait for the bus master's reads, the get sends nothing, and spy mode sends nothing.
// The mode name is matched case for case, so "master" acts as spy.
void TestTelmCanCommands::i2cModes_data()
{
    QTest::addColumn<QString>("strMode");
    QTest::addColumn<QStringList>("lSentByCalls");
    QTest::addColumn<QStringList>("lSentByReads");

    QTest::newRow("master") << "Master" << QStringList{"0201010050AA", "0201010150" "02"} << QStringList{};
    QTest::newRow("slave") << "Slave" << QStringList{} << QStringList{"0201010050AA", "0201010051BB"};
    QTest::newRow("spy") << "Spy" << QStringList{} << QStringList{};
    QTest::newRow("lower-case master is spy") << "master" << QStringList{} << QStringList{};
}

// In slave mode the answers wait for the bus master's reads, oldest first; a third read finds none.
void TestTelmCanCommands::i2cModes()
{
    QFETCH(QString, strMode);
    QFETCH(QStringList, lSentByCalls);
    QFETCH(QStringList, lSentByReads);

    ConfigItemTelmCan* pObject = m_fixture.create(
        {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}, {QStringLiteral("FBI2cMode"), strMode}});
    pObject->FBI2c_Message_Set(0x50, QStringLiteral("AA"));
    pObject->FBI2c_Message_Get(0x50, 2);
    pObject->FBI2c_Message_Set(0x51, QStringLiteral("BB"));
    const QStringList lCalls = m_fixture.m_lSent;
    m_fixture.m_lSent.clear();
    for (int i = 0; i < 3; ++i)
        pObject->processMessage(TelmCanFixture::received(QStringLiteral("02010102")));
    QStringList lExpectedCalls = lSentByCalls;
    // In master mode the third call, the set for 0x51, is sent straight away as well, after the
    // get.
    if (strMode == QLatin1String("Master"))
        lExpectedCalls.append(QStringLiteral("0201010051BB"));
    QCOMPARE(lCalls, lExpectedCalls);
    QCOMPARE(m_fixture.m_lSent, lSentByReads);

    // A stop forgets the answers not yet read.
    pObject->FBI2c_Message_Set(0x52, QStringLiteral("CC"));
    // Only slave mode has anything queued at this point; in the other modes the object sends
    // nothing on a read either way.
    pObject->stopDevice();
    m_fixture.m_lSent.clear();
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("02010102")));
    QVERIFY(m_fixture.m_lSent.isEmpty());
}

// The text is read in groups of six hex digits, a four-digit block key followed by a two-digit
// flag. Unknown keys and blocks already off send nothing, bad digits count as off, and a short
// last group is ignored. Switching on 0101 and 0A01 sends one ControlFBlock_Set telegram per
// block.
void TestTelmCanCommands::blockActivityText_data()
{
    QTest::addColumn<QString>("strActivity");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QStringList>("lSent");

    QTest::newRow("empty") << "" << false << QStringList{};
    QTest::newRow("unknown keys") << "0B0101" "0106" "01" << false << QStringList{};
    QTest::newRow("unchanged") << "010100" "090100" << false << QStringList{};
    QTest::newRow("switch on") << "010101" "0A0101" "090100"<< true
                               << QStringList{"00010200010101", "000102000A0101"};
    QTest::newRow("bad digits count as off") << "0101zz" "zzzz01" << false << QStringList{};
    QTest::newRow("short last group") << "0901" << false << QStringList{};
}

void TestTelmCanCommands::blockActivityText()
{
    QFETCH(QString, strActivity);
    QFETCH(bool, bResult);
    QFETCH(QStringList, lSent);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // The result is true only in the case that sends telegrams; every other row returns false and
    // sends nothing.
    QCOMPARE(pObject->FBControl_ControlFBlock_Set(strActivity), bResult);
    QCOMPARE(m_fixture.m_lSent, lSent);
    // The flags follow the adapter's answer, not the request.
    QVERIFY(!pObject->controlIsFBlockActive(ushort(0x0101)));
}

// Each group is a port followed by two bytes, sent as 01, the port, 0000 and the two bytes. Port 6
// is known only to the Varkett type, and an unknown device type or an empty text sends nothing and
// returns false.
void TestTelmCanCommands::gpioFunctionText_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QString>("strFunctions");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QStringList>("lSent");

    QTest::newRow("V1 ports") << "telmCanV1" << "010002" "050701" << true
                              << QStringList{"010100000002", "010500000701"};
    QTest::newRow("V1 port 6 unknown") << "telmCanV1" << "060002" << false << QStringList{};
    QTest::newRow("Varkett port 6") << "Varkett" << "060302" << true << QStringList{"010600000302"};
    QTest::newRow("no variant") << "unknown" << "010002" << false << QStringList{};
    QTest::newRow("empty") << "telmCanV1" << "" << false << QStringList{};
}

void TestTelmCanCommands::gpioFunctionText()
{
    QFETCH(QString, strType);
    QFETCH(QString, strFunctions);
    QFETCH(bool, bResult);
    QFETCH(QStringList, lSent);

    // The device type alone decides which ports the text may name, so it is the only key the
    // object is created with.
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), strType}});
    QCOMPARE(pObject->FBGpio_Init_Set(strFunctions), bResult);
    QCOMPARE(m_fixture.m_lSent, lSent);
}

QTEST_MAIN(TestTelmCanCommands)
#include "tst_telmcancommands.moc"
