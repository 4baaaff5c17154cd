// What the adapter reports: each received telegram against the mirrored state that scripts read, the messages
// and commands that go on to the scene, the telegrams sent in answer and the callbacks raised in a script.

#include "telmcantestsupport.h"

#include "scene/scriptvalues.h"

#include <QtTest>

namespace {

// Gives the UTF-8 bytes of a text as upper-case hex, the form that trace parts and the serial
// number take in a telegram; SN1 gives 534E31.
QString hexOfText(const QString& str)
{
    return QString::fromLatin1(str.toUtf8().toHex()).toUpper();
}

// With the length digits, as the device delivers it.
QString framed(const QString& strTelegram)
{
    // Prepends the byte count as four hex digits: 0A01010C40 has ten digits, so it becomes
    // 00050A01010C40. Telegrams that go on unparsed reach the scene in this form.
    return QStringLiteral("%1").arg(strTelegram.size() / 2, 4, 16, QLatin1Char('0')).toUpper() + strTelegram;
}

} // namespace

// Each test function gets its object from TelmCanFixture, which records the sent telegrams, scene
// messages, commands and script callbacks; init and cleanup hand over to it.
class TestTelmCanReceive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void telegrams_data();
    void telegrams();
    void canTimeStamps_data();
    void canTimeStamps();
    void traceOverTheCapIsDropped();
    void fromAnotherObjectGoesBack();
    void noVariantPassesEverythingOn();
    void brokenTextsGoOnUnharmed_data();
    void brokenTextsGoOnUnharmed();

private:
    TelmCanFixture m_fixture;
};

// Each row feeds telegrams to a new object, compares everything the fixture recorded, in order,
// and then evaluates the checks.
void TestTelmCanReceive::telegrams_data()
{
    QTest::addColumn<QString>("strType");
    QTest::addColumn<QVariantMap>("keys");
    // Telegrams without length digits; "!start" and "!stop" start and stop the device in between.
    QTest::addColumn<QStringList>("lReceived");
    QTest::addColumn<QStringList>("lSent");
    QTest::addColumn<QStringList>("lScene");    // "text|metadata"
    QTest::addColumn<QStringList>("lCommands"); // "text|metadata"
    QTest::addColumn<QStringList>("lCallbacks");
    // "expression=value": a script expression on the object "o", or @activity, @gpioFunctions, @gpioStates,
    // @version, @serial.
    QTest::addColumn<QStringList>("lChecks");

    // The two variants' device keys; a row that needs stored settings copies one and adds to it.
    const QVariantMap v1 = {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}};
    const QVariantMap v2 = {{QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}};

    // Only block 0101 is reported active: two queries to it go out, and the mirrored activity is
    // the reported text.
    QTest::newRow("block activity") << "telmCanV1" << v1 << QStringList{"0001020C010101"}
                                    << QStringList{"01010001FF", "01010101"} << QStringList{} << QStringList{}
                                    << QStringList{}
                                    << QStringList{"o.controlIsFBlockActive(257)=true", "@activity=010101",
                                                   "o.controlIsFBlockStartable(0x0901)=false"};
    // The active groups 090101, 020101, 050101 and 060101 each draw their queries, two of them for
    // CAN. 0B0101 is unknown and 070100 is reported off, so neither draws any.
    QTest::newRow("activity of CAN, I2C, ADC, LED and an unknown block")
        << "telmCanV1" << v1 << QStringList{"0001020C" "090101" "020101" "050101" "060101" "0B0101" "070100"}
        << QStringList{"09010001", "09010801", "02010001", "05010001", "06010001"} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"o.controlIsFBlockActive(9,0)=true", "o.controlIsFBlockActive(7,1)=false"};

    QVariantMap stored = v1;
    stored.insert(QStringLiteral("FBlockActivity"), QStringLiteral("010101"));
    stored.insert(QStringLiteral("FBGpioFunctions"), QStringLiteral("010002"));
    // Start sends the open telegram. The first empty activity report restores the stored block and
    // GPIO functions and asks for activity again; the second, still empty, sends nothing more and
    // leaves the mirrored activity empty.
    QTest::newRow("restore after start")
        << "telmCanV1" << stored << QStringList{"!start", "0001020C", "0001020C"}
        << QStringList{"0001010001", "00010200010101", "010100000002", "00010201"} << QStringList{}
        << QStringList{} << QStringList{} << QStringList{"@activity="};
    // A non-empty report after start means the adapter kept its blocks. The stored 010101 is not
    // restored, and only the CAN queries for 090101 follow.
    QTest::newRow("adapter kept its blocks")
        << "telmCanV1" << stored << QStringList{"!start", "0001020C090101"}
        << QStringList{"0001010001", "09010001", "09010801"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"@activity=090101"};
    QVariantMap storedAll = v1;
    storedAll.insert(QStringLiteral("FBlockActivity"), QStringLiteral("020101" "050101" "090101" "0A0101"));
    storedAll.insert(QStringLiteral("FBI2cMode"), QStringLiteral("Slave"));
    storedAll.insert(QStringLiteral("FBI2cAddress"), 0x150);
    storedAll.insert(QStringLiteral("FBI2cBitRate"), 400000);
    storedAll.insert(QStringLiteral("FBI2cPollInterval"), 0x12345);
    storedAll.insert(QStringLiteral("FBAdcSampleTime"), QStringLiteral("300"));
    storedAll.insert(QStringLiteral("FBCanBaudRate"), 500);
    storedAll.insert(QStringLiteral("FBCanTxRxModes"), 1);
    // Each stored block goes out as its own activity telegram before any block settings. The
    // settings then carry bit rate 400000 as 00061A80, sample time 300 as 012C, baud rate 500 as
    // 01F4 and modes 1 as 000001; PWM block 0A gets its activity only.
    QTest::newRow("restore of I2C, ADC and CAN")
        << "telmCanV1" << storedAll << QStringList{"!start", "0001020C"}
        << QStringList{"0001010001", "00010200020101", "00010200050101", "00010200090101", "000102000A0101",
                       "02010000" "02" "00" "00" "50" "00" "00061A80" "2345",
                       "050100020" "12C", "0901000001F4", "090108000001", "00010201"}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // GPIO 5 and GPIO 1 switched on read "010501010101", in which "050101" appears across two groups: only whole
    // groups name a block, so the ADC and the blocks switched off get no settings.
    QVariantMap storedAcross = v1;
    storedAcross.insert(QStringLiteral("FBlockActivity"), QStringLiteral("010501" "010101" "090100" "020100"));
    storedAcross.insert(QStringLiteral("FBGpioFunctions"), QStringLiteral("010002"));
    QTest::newRow("restore reads whole groups")
        << "telmCanV1" << storedAcross << QStringList{"!start", "0001020C"}
        << QStringList{"0001010001", "00010200010501", "00010200010101", "010100000002", "00010201"}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // 050100 is switched off, so the ADC gets nothing. With no GPIO block stored, the GPIO
    // functions stay unsent, and the absent modes go out as 0000.
    QVariantMap storedNoGpio = v1;
    storedNoGpio.insert(QStringLiteral("FBlockActivity"), QStringLiteral("050100" "090101"));
    storedNoGpio.insert(QStringLiteral("FBGpioFunctions"), QStringLiteral("010002"));
    storedNoGpio.insert(QStringLiteral("FBCanBaudRate"), 500);
    QTest::newRow("restore without a GPIO port")
        << "telmCanV1" << storedNoGpio << QStringList{"!start", "0001020C"}
        << QStringList{"0001010001", "00010200090101", "0901000001F4", "090108000000", "00010201"}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // The V2 connection answer draws the three queries that end the V2 opening sequence.
    QTest::newRow("connection answer")
        << "telmCanV2" << v2 << QStringList{"00010100"} << QStringList{"00010301", "00010601", "00010201"}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("version and serial")
        << "telmCanV1" << v1 << QStringList{"0001030C" "0000" "01" "02" "0003" "04", "0001060C" + hexOfText("SN1")}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"@version=1.2.3.4", "@serial=534E31"};
    // The six digits 30001F hold the DLC, 3, and the time stamp, 0x1F = 31; the callback gives ID
    // 0x123 as 291.
    QTest::newRow("CAN frame")
        << "telmCanV1" << v1 << QStringList{"0901010C" "30001F" "00000123" "112233"} << QStringList{}
        << QStringList{"00000123112233|telmCan, CAN, TimeStamp=31, Tx=0, Extended=0, ID=00000123, PayloadLength=3, "
                       "Payload=112233"}
        << QStringList{}
        << QStringList{"FBCan_Message_Result(Tx=false:boolean,Extended=false:boolean,ID=291:number,DLC=3:number,"
                       "Payload=112233:string)"}
        << QStringList{};
    // The top bits of the ID field carry flags: 78DAF110 reads as Tx=1, Extended=1 and ID
    // 18daf110, which the callback gives as 417001744.
    QTest::newRow("CAN frame extended echo")
        << "telmCanV1" << v1 << QStringList{"0901010C" "200000" "78DAF110" "AABB"} << QStringList{}
        << QStringList{"18daf110AABB|telmCan, CAN, TimeStamp=0, Tx=1, Extended=1, ID=18daf110, PayloadLength=2, "
                       "Payload=AABB"}
        << QStringList{}
        << QStringList{"FBCan_Message_Result(Tx=true:boolean,Extended=true:boolean,ID=417001744:number,DLC=2:number,"
                       "Payload=AABB:string)"}
        << QStringList{};
    // With the top bit of the ID field set, the frame is an error frame. The scene payload is
    // empty, Error takes the place of ID, and the error callback is raised in place of the result
    // callback.
    QTest::newRow("CAN error frame")
        << "telmCanV1" << v1 << QStringList{"0901010C" "30001F" "80000123" "112233"} << QStringList{}
        << QStringList{"|telmCan, CAN, TimeStamp=31, Tx=0, Extended=0, Error=00000123, PayloadLength=3, "
                       "Payload=112233"}
        << QStringList{}
        << QStringList{"FBCan_Message_Error(Tx=false:boolean,Extended=false:boolean,ID=291:number,DLC=3:number,"
                       "Payload=112233:string)"}
        << QStringList{};
    // 01F4 sets baud rate 500 and 0100 sets Tx on and Rx off; the later 09010801 leaves all three
    // as they were.
    QTest::newRow("CAN configuration and modes")
        << "telmCanV1" << v1 << QStringList{"0901000C01F4", "0901080C0100", "09010801"} << QStringList{}
        << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"o.canGetBaudrate()=500", "o.canGetTxMode()=true", "o.canGetRxMode()=false"};
    const QString strCanOther = QStringLiteral("09010201");
    // A CAN function the object does not parse goes on framed, with empty metadata.
    QTest::newRow("CAN function not handled goes on")
        << "telmCanV1" << v1 << QStringList{strCanOther} << QStringList{} << QStringList{framed(strCanOther) + "|"}
        << QStringList{} << QStringList{} << QStringList{};

    QVariantMap adc = v1;
    adc.insert(QStringLiteral("FBAdcMaxValue3"), QStringLiteral("5"));
    adc.insert(QStringLiteral("FBAdcTx3"), true);
    adc.insert(QStringLiteral("FBAdcLabel3"), QStringLiteral("Supply"));
    const QString strAdc = QStringLiteral("0501010C" "0001" "0002" "0003" "03FF" "0005" "0006" "0007" "0008");
    // Channel numbers start at 0, so channel 3 reads the fourth field, 03FF, and shows 5 against a
    // max value of 5, and channel 7 reads the last field, 8. Only channel 3 has its Tx key set, so
    // one labelled reading goes on, plus the whole telegram framed. Channel 8 lies past the eight
    // fields and reads raw 65535, value 0.
    QTest::newRow("ADC values")
        << "telmCanV1" << adc << QStringList{strAdc} << QStringList{}
        << QStringList{"5|telmCan, ADC, Supply=5", framed(strAdc) + "|"} << QStringList{} << QStringList{}
        << QStringList{"o.adcGetValue(3)=5", "o.adcGetRawValue(7)=8", "o.adcGetRawValue(8)=65535",
                       "o.adcGetValue(8)=0", "o.adcGetLabel(3)=Supply"};
    const QString strAdcSingle = QStringLiteral("0501020C090100");
    // 090100 names channel 9, which is outside the table, so channel 1 stays 0.
    QTest::newRow("ADC channel 9")
        << "telmCanV1" << adc << QStringList{strAdcSingle} << QStringList{} << QStringList{framed(strAdcSingle) + "|"}
        << QStringList{} << QStringList{} << QStringList{"o.adcGetRawValue(1)=0"};

    const QString strLed9 = QStringLiteral("0601010C0901");
    const QString strLed2 = QStringLiteral("0601010C0201");
    const QString strLed33 = QStringLiteral("0601010C2101");
    // Of LEDs 9, 2 and 33 (0x21), only LED 2 is mirrored: the complete state 4 is bit 2 alone.
    QTest::newRow("LEDs 9, 2 and 33")
        << "telmCanV1" << v1 << QStringList{strLed9, strLed2, strLed33} << QStringList{}
        << QStringList{framed(strLed9) + "|", framed(strLed2) + "|", framed(strLed33) + "|"} << QStringList{}
        << QStringList{} << QStringList{"o.ledGetCompleteState()=4", "o.ledGetSingleState(2)=true",
                                        "o.ledGetSingleState(1)=false"};

    const QString strFunctions = QStringLiteral("0101000C0202020202020202");
    const QString strLevels = QStringLiteral("0101010CFF");
    // Functions 02 fill all eight pins of port 1, and levels FF give 255. The states text pairs
    // each port number with its state: 01ff, then ports 2 to 6 at 00.
    QTest::newRow("GPIO functions then levels")
        << "telmCanV1" << v1 << QStringList{strFunctions, strLevels} << QStringList{}
        << QStringList{framed(strFunctions) + "|", framed(strLevels) + "|"} << QStringList{} << QStringList{}
        << QStringList{"o.gpioGetPortMode(1,0)=2", "o.gpioGetPortMode(1,7)=2", "o.gpioGetCompletePortState(1)=255",
                       "@gpioStates=01ff020003000400050006 00"};
    const QString strPort7 = QStringLiteral("0107010CFF");
    const QString strPin9 = QStringLiteral("0101020C0901");
    // Port 7 and pin 9 lie outside the mirrored table, so every state stays 0 and the states text
    // stays empty.
    QTest::newRow("GPIO port 7 and pin 9 touch nothing")
        << "telmCanV1" << v1 << QStringList{strPort7, strPin9} << QStringList{}
        << QStringList{framed(strPort7) + "|", framed(strPin9) + "|"} << QStringList{} << QStringList{}
        << QStringList{"o.gpioGetCompletePortState(7)=0", "o.gpioGetCompletePortState(1)=0", "@gpioStates=",
                       "o.gpioGetPortMode(7,9)=0"};
    const QString strLevel02 = QStringLiteral("0101020C0302");
    const QString strFunction1F = QStringLiteral("0101000C021F");
    // Pin 3 at level 02 reads as 1 and sets bit 3, giving 8. Function 1F on pin 2 reads back as
    // mode 15 and leaves that pin's level at 0.
    QTest::newRow("GPIO level 02 and function 1F")
        << "telmCanV1" << v1 << QStringList{strLevel02, strFunction1F} << QStringList{}
        << QStringList{framed(strLevel02) + "|", framed(strFunction1F) + "|"} << QStringList{} << QStringList{}
        << QStringList{"o.gpioGetPortState(1,3)=1", "o.gpioGetCompletePortState(1)=8", "o.gpioGetPortMode(1,2)=15",
                       "o.gpioGetPortState(1,2)=0"};
    const QString strAll = QStringLiteral("0101030C0102030405FF");
    const QString strTrigger = QStringLiteral("0102040C0302" "0011223344556677" "AA0000000000");
    // The all-ports status sets ports 1 to 6 to 01 through FF and raises a callback without
    // arguments. The trigger's GpioStates AA0000000000 then overwrite them, so port 1 reads 170
    // (0xAA) and port 6 reads 0 rather than FF.
    QTest::newRow("GPIO all ports and trigger")
        << "telmCanV1" << v1 << QStringList{strAll, strTrigger} << QStringList{}
        << QStringList{framed(strAll) + "|", framed(strTrigger) + "|"} << QStringList{}
        << QStringList{"Gpio_AllPortStates_Status()",
                       "Gpio_Trigger_Status(Port=2:number,InterruptPin=3:number,Edge=2:number,"
                       "TimeStamp=0011223344556677:string,GpioStates=AA0000000000:string)"}
        << QStringList{"o.gpioGetCompletePortState(1)=170", "o.gpioGetCompletePortState(6)=0"};

    // 4142430D is ABC followed by CR. The scene gets ABC, while PayloadLength counts all four
    // bytes.
    const QString strSerial = QStringLiteral("0401010C4142430D");
    QTest::newRow("RS-232 data")
        << "telmCanV1" << v1 << QStringList{strSerial} << QStringList{}
        << QStringList{"ABC|telmCan, SERIAL1, InstID=01, PayloadLength=4", framed(strSerial) + "|"} << QStringList{}
        << QStringList{} << QStringList{};
    // The fields read instance 2, baud rate 0001C200 = 115200, 8 bits, parity 2, stop 1 and delay
    // 00FA = 250.
    QTest::newRow("RS-232 configuration")
        << "telmCanV1" << v1 << QStringList{"0402000C0001C20008020100FA"} << QStringList{} << QStringList{}
        << QStringList{}
        << QStringList{"FBRs232_Function_Status(InstID=2:number,Baudrate=115200:number,Bit=8:number,"
                       "Parity=2:number,Stop=1:number,Delay=250:number)"}
        << QStringList{};
    // Address 50 with data AABB goes on and raises the callback. The configuration reads mode 2,
    // hardware mode 1, address 005A = 90, mask 0F = 15, baud rate 000186A0 = 100000 and interval
    // 0064 = 100.
    QTest::newRow("I2C message and configuration")
        << "telmCanV1" << v1 << QStringList{"0201010C50AABB", "0201000C0201005A0F000186A00064"} << QStringList{}
        << QStringList{"AABB|telmCan, I2C, Address=50, PayloadLength=2, Payload=AABB"} << QStringList{}
        << QStringList{"FBI2c_Message_Status(Address=50:string,DLC=2:number,Payload=AABB:string)"}
        << QStringList{"o.i2cGetMode()=2", "o.i2cGetHwMode()=1", "o.i2cGetAddress()=90", "o.i2cGetMask()=15",
                       "o.i2cGetBaudrate()=100000", "o.i2cGetIntervall()=100"};
    // The frequency 00004E20 is 20000, and the value 40 is 64.
    QTest::newRow("PWM")
        << "telmCanV1" << v1 << QStringList{"0A01000C00004E2032", "0A01010C40"} << QStringList{}
        << QStringList{framed("0A01000C00004E2032") + "|", framed("0A01010C40") + "|"} << QStringList{}
        << QStringList{} << QStringList{"o.pwmGetFrequency()=20000", "o.pwmGetValue()=64"};

    // Part 1 of 2 and then part 2 of 2: the joined UTF-8 decodes to one command whose metadata is
    // trace.
    QTest::newRow("trace in two parts")
        << "telmCanV1" << v1 << QStringList{"0001070C0102" + hexOfText("Hello "), "0001070C0202" + hexOfText("wörld")}
        << QStringList{} << QStringList{} << QStringList{"Hello wörld|trace"} << QStringList{} << QStringList{};
    // A part out of sequence drops the parts collected so far: a, c and b give nothing, and d,
    // part 1 of 1, stands alone.
    QTest::newRow("trace out of order")
        << "telmCanV1" << v1
        << QStringList{"0001070C0103" + hexOfText("a"), "0001070C0303" + hexOfText("c"),
                       "0001070C0203" + hexOfText("b"), "0001070C0101" + hexOfText("d")}
        << QStringList{} << QStringList{} << QStringList{"d|trace"} << QStringList{} << QStringList{};
    // The adapter may count the parts from 0 or from 1; the last part is the one whose number is the last one.
    QTest::newRow("trace of one part, counted from 0")
        << "telmCanV1" << v1 << QStringList{"0001070C0000" + hexOfText("only")} << QStringList{} << QStringList{}
        << QStringList{"only|trace"} << QStringList{} << QStringList{};
    QTest::newRow("trace of one part, counted from 1")
        << "telmCanV1" << v1 << QStringList{"0001070C0101" + hexOfText("only")} << QStringList{} << QStringList{}
        << QStringList{"only|trace"} << QStringList{} << QStringList{};
    QTest::newRow("trace in two parts, counted from 0")
        << "telmCanV1" << v1 << QStringList{"0001070C0001" + hexOfText("Hello "), "0001070C0101" + hexOfText("you")}
        << QStringList{} << QStringList{} << QStringList{"Hello you|trace"} << QStringList{} << QStringList{};
    // Parts 0, 1 and 2 of a last number of 2 make one trace.
    QTest::newRow("trace in three parts, counted from 0")
        << "telmCanV1" << v1
        << QStringList{"0001070C0002" + hexOfText("a"), "0001070C0102" + hexOfText("b"),
                       "0001070C0202" + hexOfText("c")}
        << QStringList{} << QStringList{} << QStringList{"abc|trace"} << QStringList{} << QStringList{};
    // Part 2 follows part 0 and skips part 1, so a and c are dropped; d, part 0 of 0, goes on
    // alone.
    QTest::newRow("trace missing its middle part, counted from 0")
        << "telmCanV1" << v1
        << QStringList{"0001070C0002" + hexOfText("a"), "0001070C0202" + hexOfText("c"),
                       "0001070C0000" + hexOfText("d")}
        << QStringList{} << QStringList{} << QStringList{"d|trace"} << QStringList{} << QStringList{};
    // Parts 2 and 3 without a first part never form a trace.
    QTest::newRow("trace whose beginning was missed")
        << "telmCanV1" << v1 << QStringList{"0001070C0203" + hexOfText("b"), "0001070C0303" + hexOfText("c")}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // Stopping sends the close telegram and drops the half-built trace, so part 2 of 2 afterwards
    // completes nothing.
    QTest::newRow("trace across a stop")
        << "telmCanV2" << v2 << QStringList{"0001070C0102" + hexOfText("a"), "!stop", "0001070C0202" + hexOfText("b")}
        << QStringList{"0001010000"} << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // SPI is not parsed, so the telegram goes on framed.
    const QString strSpi = QStringLiteral("0301000C01");
    QTest::newRow("SPI goes on unparsed")
        << "telmCanV1" << v1 << QStringList{strSpi} << QStringList{} << QStringList{framed(strSpi) + "|"}
        << QStringList{} << QStringList{} << QStringList{};
}

void TestTelmCanReceive::telegrams()
{
    QFETCH(QString, strType);
    QFETCH(QVariantMap, keys);
    QFETCH(QStringList, lReceived);
    QFETCH(QStringList, lSent);
    QFETCH(QStringList, lScene);
    QFETCH(QStringList, lCommands);
    QFETCH(QStringList, lCallbacks);
    QFETCH(QStringList, lChecks);

    // The object is built from the row's keys; its device type must be the one its DeviceType text
    // names.
    ConfigItemTelmCan* pObject = m_fixture.create(keys);
    QCOMPARE(pObject->m_eDeviceType, deviceTypeFromText(strType));
    // Telegrams are fed in row order, so a row can rely on state built by earlier ones.
    for (const QString& strReceived : lReceived) {
        if (strReceived == QLatin1String("!start"))
            pObject->startDevice();
        else if (strReceived == QLatin1String("!stop"))
            pObject->stopDevice();
        else
            pObject->processMessage(TelmCanFixture::received(strReceived));
    }
    QCOMPARE(m_fixture.m_lSent, lSent);
    QStringList lSceneSeen;
    for (const Message& msg : m_fixture.m_lScene) {
        lSceneSeen.append(msg.m_strPayload + QLatin1Char('|') + msg.m_strMetadata);
        // Scene messages come either from the object, titled Adapter, or unchanged from the
        // device.
        QVERIFY(msg.m_strSource == QLatin1String("Adapter") || msg.m_strSource == QLatin1String("device"));
    }
    QCOMPARE(lSceneSeen, lScene);
    QStringList lCommandsSeen;
    for (const Message& msg : m_fixture.m_lCommands)
        lCommandsSeen.append(msg.m_strPayload + QLatin1Char('|') + msg.m_strMetadata);
    QCOMPARE(lCommandsSeen, lCommands);
    // calls lists the script callbacks raised, each as its name with typed arguments.
    QCOMPARE(m_fixture.m_window.calls(), lCallbacks);

    QJSEngine engine;
    // The checks run as script on o, so they go through the same getters that scripts use.
    engine.globalObject().setProperty(QStringLiteral("o"), toScriptValue(&engine, pObject));
    for (const QString& strCheck : lChecks) {
        // The value starts after the last '=', so an empty expected value such as @activity= is
        // allowed.
        const qsizetype iEqual = strCheck.lastIndexOf(QLatin1Char('='));
        const QString strExpression = strCheck.left(iEqual);
        // Spaces are removed from the expected value only, so a long value can be split for
        // reading.
        const QString strExpected = strCheck.mid(iEqual + 1).remove(QLatin1Char(' '));
        QString strActual;
        if (strExpression == QLatin1String("@activity"))
            strActual = pObject->m_strFBlockActivity;
        else if (strExpression == QLatin1String("@gpioStates"))
            strActual = pObject->m_strGpioStates;
        else if (strExpression == QLatin1String("@version"))
            strActual = pObject->getInstalledFirmwareVersion();
        else if (strExpression == QLatin1String("@serial"))
            strActual = pObject->m_strInstalledSerialNumber;
        else
            strActual = engine.evaluate(strExpression).toString();
        QVERIFY2(strActual == strExpected,
                 qPrintable(QStringLiteral("%1 gave %2, not %3").arg(strExpression, strActual, strExpected)));
    }
}

void TestTelmCanReceive::canTimeStamps_data()
{
    // Each entry is a reception offset in ms and a telegram, split at the first colon.
    QTest::addColumn<QStringList>("lReceived"); // "reception in ms after the start:telegram"
    // The second frame without a base is 600 ms of adapter time after the first, so it lands at
    // 1600 although it was received at 1650; 1000000 µs and 1600000 µs lie either side of a wrap
    // at 1048576. With a base of 5 s at 1000 ms, 5.2 s gives 1200 and 7.39 s gives 3390. After the
    // reset, the 123 µs frame lands on its reception, 5000.
    QTest::addColumn<QList<qint64>>("lExpectedMs");

    // A one-byte frame whose adapter time is uAdapterUs; its stamp keeps only the low 20 bits.
    const auto frame = [](qint64 iAtMs, quint64 uAdapterUs) {
        // The top digit 1 of the six-digit field is the DLC. For example, 1000000 µs is 0xF4240,
        // which gives 1F4240.
        return QStringLiteral("%1:0901010C%2").arg(iAtMs).arg(0x100000 | (uAdapterUs & 0xFFFFF), 6, 16,
                                                               QLatin1Char('0')) +
               QStringLiteral("0000012311");
    };
    // Without a time base the first frame lands on its reception; the others follow the adapter's clock across
    // the wraps of the stamp, also when the link delays them.
    QTest::newRow("no time base") << QStringList{frame(1000, 1000000), frame(1650, 1600000), frame(2700, 2700000)}
                                  << QList<qint64>{1000, 1600, 2700};
    // A time-base status: adapter time 5 s at reception 1000 ms.
    QTest::newRow("time base") << QStringList{QStringLiteral("1000:0901090C00000000004C4B40"), frame(1200, 5200000),
                                              frame(3400, 7390000)}
                               << QList<qint64>{1200, 3390};
    // A block-activity status with the CAN block active resets the base: the next frame sets it again.
    QTest::newRow("reset by activity")
        << QStringList{frame(1000, 1000000), QStringLiteral("5000:0001020C090101"), frame(5000, 123)}
        << QList<qint64>{1000, 5000};
}

void TestTelmCanReceive::canTimeStamps()
{
    QFETCH(QStringList, lReceived);
    QFETCH(QList<qint64>, lExpectedMs);

    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // An arbitrary epoch in ms; only offsets from it are compared.
    const qint64 iStart = 1700000000000;
    for (const QString& strEntry : lReceived) {
        const qsizetype iColon = strEntry.indexOf(QLatin1Char(':'));
        const qint64 iAt = strEntry.left(iColon).toLongLong();
        pObject->processMessage(
            TelmCanFixture::received(strEntry.mid(iColon + 1), QDateTime::fromMSecsSinceEpoch(iStart + iAt)));
    }
    QList<qint64> lTimes;
    for (const Message& msg : m_fixture.m_lScene)
        lTimes.append(msg.m_tTimestamp.toMSecsSinceEpoch() - iStart);
    QCOMPARE(lTimes, lExpectedMs);
}

void TestTelmCanReceive::traceOverTheCapIsDropped()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // 16 parts of 64 Ki digits fill the cap exactly; the 17th would pass it.
    const QString strPart = QString(64 * 1024, QLatin1Char('4'));
    // The parts are numbered 01 to 10 out of 0x20, so the trace stays open.
    for (int iPart = 1; iPart <= 16; ++iPart)
        pObject->processMessage(
            TelmCanFixture::received(QStringLiteral("0001070C%1").arg(iPart, 2, 16, QLatin1Char('0')) + "20" + strPart));
    // The trace holds the parts' digits as received: 16 × 65536 = 1048576.
    QCOMPARE(pObject->m_state.m_strTrace.size(), 1024 * 1024);
    // Part 0x11, carrying one more byte, would pass the cap: the trace is emptied and no command
    // goes on.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001070C112041")));
    QVERIFY(pObject->m_state.m_strTrace.isEmpty());
    QVERIFY(m_fixture.m_lCommands.isEmpty());
    // After the drop, a fresh one-part trace works again, and 41 becomes A.
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001070C010141")));
    QCOMPARE(m_fixture.m_lCommands.size(), 1);
    QCOMPARE(m_fixture.m_lCommands[0].m_strPayload, QStringLiteral("A"));
}

// A message from another scene object is no telegram: it goes back as a response.
void TestTelmCanReceive::fromAnotherObjectGoesBack()
{
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    QSignalSpy responses(pObject, &ConfigItem::signalHResponse);
    connect(m_fixture.m_pTarget.get(), &ConfigItem::signalHMessage, pObject, &ConfigItemTelmCan::processMessage);
    // Sent from the target object, this version status is not taken as a telegram. It goes back as
    // one response, and the version stays empty.
    Q_EMIT m_fixture.m_pTarget->signalHMessage(TelmCanFixture::received(QStringLiteral("0001030C0000010200030004")));
    QCOMPARE(responses.size(), 1);
    QVERIFY(pObject->getInstalledFirmwareVersion().isEmpty());
}

void TestTelmCanReceive::noVariantPassesEverythingOn()
{
    // DeviceType is matched with case, so TELMCANV1 names no variant. The activity report goes on
    // to the scene unparsed, and neither it nor stopping sends anything.
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("TELMCANV1")}});
    pObject->processMessage(TelmCanFixture::received(QStringLiteral("0001020C010101")));
    QCOMPARE(m_fixture.m_lScene.size(), 1);
    QVERIFY(m_fixture.m_lSent.isEmpty());
    pObject->stopDevice();
    QVERIFY(m_fixture.m_lSent.isEmpty());
}

void TestTelmCanReceive::brokenTextsGoOnUnharmed_data()
{
    QTest::addColumn<QString>("strText");
    // iScene is the number of messages that reach the scene.
    QTest::addColumn<int>("iScene");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("length only") << "0004" << 0;
    QTest::newRow("odd") << "000301010" << 1;
    QTest::newRow("not hex") << "zzzzzzzzzzzzzzzz" << 0;
    QTest::newRow("short CAN frame") << "00060901010C3000" << 0;
    QTest::newRow("CAN DLC 15 without data") << "000B0901010CF0000100000123" << 1;
    QTest::newRow("GPIO 24 digits of junk") << "000C0101000Cxx02xx02xx02xx02" << 1;
}

// Fields that do not convert read as 0, so an empty or unreadable text is a control status that does nothing.
// Nothing is mirrored from a malformed text beyond what its fields say; the CAN frame with a length of 15 and
// no data is shown as it came, its translator frame carrying no data.
void TestTelmCanReceive::brokenTextsGoOnUnharmed()
{
    QFETCH(QString, strText);
    QFETCH(int, iScene);
    ConfigItemTelmCan* pObject = m_fixture.create({{QStringLiteral("DeviceType"), QStringLiteral("telmCanV1")}});
    // With a database open, the CAN rows go through the translator.
    QVERIFY(pObject->m_translator.openCanDbcFile(QStringLiteral(VORANTIS_TEST_DATA "/dbc/motohawk.dbc")));
    // Given directly as a device message, the text reaches the object exactly as written, length
    // digits included.
    pObject->processMessage(Message(QStringLiteral("device"), QString(), QDateTime::currentDateTime(), strText, QString()));
    QCOMPARE(m_fixture.m_lScene.size(), iScene);
    QVERIFY(m_fixture.m_lSent.isEmpty());
    // The junk GPIO row leaves no state behind: all six ports still read 0.
    for (int iPort = 1; iPort <= 6; ++iPort)
        QCOMPARE(pObject->gpioGetCompletePortState(uchar(iPort)), uchar(0));
}

QTEST_MAIN(TestTelmCanReceive)
#include "tst_telmcanreceive.moc"
