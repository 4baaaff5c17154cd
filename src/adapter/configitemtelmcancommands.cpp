// The adapter's commands: each function-block operation a script or the dialog calls, written as the telegram
// the adapter reads.
#include "adapter/configitemtelmcan.h"

#include <QDebug>

#include <initializer_list>
#include <utility>

namespace {

// Appends a number as iDigits big-endian hex digits (its low digits when it is wider). Written digit by digit:
// a test run sends tens of thousands of telegrams in one call.
void appendHex(QString& str, quint64 uValue, int iDigits, bool bLower = false)
{
    // Only the letters A to F depend on the case; the CAN definition telegrams below ask for lower
    // case, and everything else uses upper case.
    const char* pszDigits = bLower ? "0123456789abcdef" : "0123456789ABCDEF";
    const qsizetype iStart = str.size();
    // The string grows by exactly iDigits characters, and the digits are then written into that
    // space from right to left, lowest nibble last.
    str.resize(iStart + iDigits);
    QChar* pDigits = str.data() + iStart;
    // Each step writes the low nibble and then shifts it away. Digits beyond the value's width
    // come out as 0, and digits above iDigits are dropped: 0x1234 with 2 digits gives "34", and
    // 0x5 with 4 digits gives "0005".
    for (int i = iDigits - 1; i >= 0; --i, uValue >>= 4)
        pDigits[i] = QLatin1Char(pszDigits[uValue & 0xF]);
}

// This is the returning form of appendHex, for the call sites that join a telegram with operator+.
QString hexOf(quint64 uValue, int iDigits, bool bLower = false)
{
    QString str;
    appendHex(str, uValue, iDigits, bLower);
    return str;
}

// The 8-digit header of a telegram.
QString header(int iFBlock, int iInst, int iFunction, int iOp)
{
    QString str;
    // The header is 8 characters; the extra room lets the fields appended by telegram() usually
    // fit without a reallocation.
    str.reserve(32);
    // Each header part is cast to quint8, so only its low byte is kept: header(9, 1, 3, 0) gives
    // "09010300".
    appendHex(str, quint8(iFBlock), 2);
    appendHex(str, quint8(iInst), 2);
    appendHex(str, quint8(iFunction), 2);
    appendHex(str, quint8(iOp), 2);
    return str;
}

// Each field is a (value, digit count) pair appended in list order after the header. bLower
// affects only the fields, never the header: telegram(0, 1, 2, 0, {{0x12, 2}, {3, 2}, {1, 2}})
// gives "00010200120301".
QString telegram(int iFBlock, int iInst, int iFunction, int iOp,
                 std::initializer_list<std::pair<quint64, int>> lFields = {}, bool bLower = false)
{
    QString str = header(iFBlock, iInst, iFunction, iOp);
    for (const auto& field : lFields)
        appendHex(str, field.first, field.second, bLower);
    return str;
}

// This passes the call straight to TelmCanState::hexField. pbOk may stay null when the caller does
// not check the parse.
quint64 field(QStringView text, qsizetype iPos, qsizetype iDigits, bool* pbOk = nullptr)
{
    return TelmCanState::hexField(text, iPos, iDigits, pbOk);
}

// Empty text counts as all hex digits, so an empty CAN data part passes this check when DLC is 0.
bool isHexDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    return true;
}

} // namespace

// ---- commands

void ConfigItemTelmCan::sendTelegram(const QString& strTelegram)
{
    // Every command telegram leaves as the payload of signalVResponse, with empty texts in the
    // other fields and stamped with the current time.
    Q_EMIT signalVResponse(Message(QString(), QString(), QDateTime::currentDateTime(), strTelegram, QString()));
}

void ConfigItemTelmCan::slotToggleApp()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotToggleApp");
    sendTelegram(QStringLiteral("00010000"));
}

void ConfigItemTelmCan::FBControl_OpenConnection_Start(bool bOpen)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_OpenConnection");
    // The last character completes a two-digit field after the header 00010100, which gives
    // "0001010001" to open and "0001010000" to close.
    sendTelegram(QStringLiteral("000101000") + (bOpen ? QLatin1Char('1') : QLatin1Char('0')));
}

void ConfigItemTelmCan::FBControl_ControlFBlock_Set(uchar FBlockID, uchar InstID, uchar Enable)
{
    // FBlockID 1, InstID 2 and Enable 1 give "00010200010201".
    sendTelegram(telegram(0, 1, 2, 0, {{FBlockID, 2}, {InstID, 2}, {Enable, 2}}));
}

bool ConfigItemTelmCan::FBControl_ControlFBlock_Set(QString strFBlockActivity)
{
    bool bSent = false;
    // The text is read as 6-character records: a 4-digit block key followed by a 2-digit flag,
    // where any value other than 0 means active.
    for (qsizetype i = 0; i < strFBlockActivity.size(); i += 6) {
        const quint16 uKey = quint16(field(strFBlockActivity, i, 4));
        const bool bActive = field(strFBlockActivity, i + 4, 2) != 0;
        const FBlock* pBlock = controlGetFBlock(uKey);
        // Unknown keys and blocks already in the requested state send nothing, so repeating the
        // same text sends only the changes. The result tells whether at least one telegram left.
        if (!pBlock || pBlock->m_bActive == bActive)
            continue;
        // The 4-digit key takes the place of the FBlockID and InstID fields of the uchar overload.
        // Record "010101" for an inactive known block 0x0101 sends "00010200010101".
        sendTelegram(QStringLiteral("00010200") + hexOf(uKey, 4) + (bActive ? QStringLiteral("01") : QStringLiteral("00")));
        bSent = true;
    }
    return bSent;
}

void ConfigItemTelmCan::FBControl_ControlFBlock_Get(uchar FBlockID, uchar InstID)
{
    sendTelegram(telegram(0, 1, 2, 1, {{FBlockID, 2}, {InstID, 2}}));
}

void ConfigItemTelmCan::FBControl_ControlFBlock_Get_All()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_ControlFBlock_Get_All");
    sendTelegram(QStringLiteral("00010201"));
}

void ConfigItemTelmCan::FBControl_GetVersion()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_GetVersion: get version numbers");
    sendTelegram(QStringLiteral("00010301"));
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_GetVersion: get serial number");
    // Two requests leave one after the other: function 3 first, then function 6 of block 0.
    sendTelegram(QStringLiteral("00010601"));
}

void ConfigItemTelmCan::FBControl_TestPerformance_Get(ushort n)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_TestPerformance_Get");
    // n fills a 4-digit field, which holds the whole ushort range.
    sendTelegram(telegram(0, 1, 5, 1, {{n, 4}}));
}

void ConfigItemTelmCan::FBControl_TestPerformance_SetGet(ushort n)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_TestPerformance_SetGet");
    // The telegrams leave at once and share one time stamp.
    Message msg(QString(), QString(), QDateTime::currentDateTime(), QString(), QString());
    // The message object is reused and only its payload changes. Because n is a ushort, i stays
    // below 0x10000 and fits 4 digits. For n = 3 the payloads are …0000, …0001, …0002, and then a
    // closing …0000.
    for (uint i = 0; i < n; ++i) {
        msg.m_strPayload = telegram(0, 1, 5, 2, {{i, 4}});
        Q_EMIT signalVResponse(msg);
    }
    msg.m_strPayload = QStringLiteral("000105020000");
    Q_EMIT signalVResponse(msg);
}

void ConfigItemTelmCan::FBControl_Reset_Start() {}

void ConfigItemTelmCan::FBControl_Flash_Start() {}

void ConfigItemTelmCan::FBControl_SerialNumber_Get() {}

void ConfigItemTelmCan::FBGpio_Init_Set(uchar InstID, uchar Pin, uchar Function)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBGpio_PortFunction_Set");
    // The port number is carried as the instance of block 1.
    sendTelegram(telegram(1, InstID, 0, 0, {{Pin, 2}, {Function, 2}}));
}

bool ConfigItemTelmCan::FBGpio_Init_Set(QString strPortFunction)
{
    bool bSent = false;
    // The text is read as 6-character records of port, pin and function, 2 hex digits each.
    for (qsizetype i = 0; i < strPortFunction.size(); i += 6) {
        const quint8 uPort = quint8(field(strPortFunction, i, 2));
        const quint8 uPin = quint8(field(strPortFunction, i + 2, 2));
        const quint8 uFunction = quint8(field(strPortFunction, i + 4, 2));
        // A port is known as block key 0x0100 plus the port, so port 2 looks up 0x0102. Ports
        // without a block are skipped. Record "020305" for port 2 sends "010200000305".
        if (!controlGetFBlock(quint16(0x0100 + uPort)))
            continue;
        sendTelegram(telegram(1, uPort, 0, 0, {{uPin, 2}, {uFunction, 2}}));
        bSent = true;
    }
    return bSent;
}

void ConfigItemTelmCan::FBGpio_Init_Get(uchar InstID, uchar Pin)
{
    sendTelegram(telegram(1, InstID, 0, 1, {{Pin, 2}}));
}

void ConfigItemTelmCan::FBGpio_CompletePortState_Set(uchar InstID, uchar State)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBGpio_CompletePortState_Set");
    sendTelegram(telegram(1, InstID, 1, 0, {{State, 2}}));
}

void ConfigItemTelmCan::FBGpio_CompletePortStates_Set(QString strPortStates)
{
    // The text is read as 4-character records of instance and state. Each record goes through the
    // single-port setter, so each one logs and sends on its own.
    for (qsizetype i = 0; i < strPortStates.size(); i += 4)
        FBGpio_CompletePortState_Set(uchar(field(strPortStates, i, 2)), uchar(field(strPortStates, i + 2, 2)));
}

void ConfigItemTelmCan::FBGpio_CompletePortState_Get(uchar InstID)
{
    sendTelegram(telegram(1, InstID, 1, 1));
}

// A pin outside the table has no reported function, so it is never an output.
void ConfigItemTelmCan::FBGpio_SinglePinState_Set(uchar InstID, uchar Pin, uchar State)
{
    // The table check comes first, so gpioGetPortMode is only asked about pins in the table. Any
    // mode other than 2 drops the call without a telegram or a log line.
    if (!TelmCanState::isPinInTable(InstID, Pin) || gpioGetPortMode(InstID, Pin) != 2)
        return;
    sendTelegram(telegram(1, InstID, 2, 0, {{Pin, 2}, {State, 2}}));
}

void ConfigItemTelmCan::FBGpio_SinglePinState_Get(uchar InstID, uchar Pin)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBGpio_SinglePinState_Get");
    sendTelegram(telegram(1, InstID, 2, 1, {{Pin, 2}}));
}

void ConfigItemTelmCan::FBI2c_Init_Set(uchar I2cMode, uchar HwMode, uchar SwMode, uchar Address, uchar Mask,
                                       uint BaudRate, ushort PollingInterval)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBI2c_Function_Set");
    // The I2C block is always addressed as instance 1. BaudRate takes 8 digits and PollingInterval
    // 4.
    sendTelegram(telegram(2, 1, 0, 0,
                          {{I2cMode, 2}, {HwMode, 2}, {SwMode, 2}, {Address, 2}, {Mask, 2}, {BaudRate, 8},
                           {PollingInterval, 4}}));
}

void ConfigItemTelmCan::FBI2c_Init_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBI2c_Function_Get");
    sendTelegram(telegram(2, 1, 0, 1));
}

void ConfigItemTelmCan::FBI2c_Message_Set(uchar Address, QString strPayload)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBI2c_Message_Set:") << Address << QStringLiteral(":")
                       << strPayload;
    // strPayload is appended as given, after a 2-digit address.
    const QString strTelegram = QStringLiteral("02010100") + hexOf(Address, 2) + strPayload;
    // Master mode is checked first, so with both flags set the telegram is sent. As a slave it is
    // queued in m_lI2cSlaveAnswers instead, and with neither flag it is dropped.
    if (m_bI2cMaster)
        sendTelegram(strTelegram);
    else if (m_bI2cSlave)
        m_lI2cSlaveAnswers.append(strTelegram);
}

void ConfigItemTelmCan::FBI2c_Message_Get(uchar Address, uchar Length)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBI2c_Message_Get:") << Address << QStringLiteral(":")
                       << Length;
    // Outside master mode no read request is sent.
    if (m_bI2cMaster)
        sendTelegram(telegram(2, 1, 1, 1, {{Address, 2}, {Length, 2}}));
}

void ConfigItemTelmCan::FBRs232_Init_Set(uchar InstID, uint BaudRate, uchar Databits, uchar Parity, uchar Stopbits,
                                         ushort DelayTime)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBRs232_Function_Set");
    sendTelegram(telegram(4, InstID, 0, 0,
                          {{BaudRate, 8}, {Databits, 2}, {Parity, 2}, {Stopbits, 2}, {DelayTime, 4}}));
}

void ConfigItemTelmCan::FBRs232_Init_Set(uchar InstID)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBRs232_Function_Set");
    // Only instances 1 and 2 have stored settings; any other InstID returns without a telegram.
    if (InstID != 1 && InstID != 2)
        return;
    const SerialChannel& channel = InstID == 1 ? m_serial1 : m_serial2;
    // These are the stored settings of the chosen channel, sent with op 2 rather than the 0 of the
    // explicit overload.
    sendTelegram(telegram(4, InstID, 0, 2,
                          {{quint32(channel.iBaudRate), 8}, {channel.uDataBits, 2}, {channel.uParity, 2},
                           {channel.uStopBits, 2}, {channel.uDelayTime, 4}}));
}

void ConfigItemTelmCan::FBRs232_Init_Get(uchar InstID)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBRs232_Function_Get");
    sendTelegram(telegram(4, InstID, 0, 1));
}

// The adapter's channel sends bytes; the text goes as its UTF-8 bytes (the channel collectors read them so),
// followed by the send delimiter only in line mode.
void ConfigItemTelmCan::FBRs232_Message_Start(uchar InstID, QString strPayload)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBRs232_Message_Set:") << InstID << QStringLiteral(":")
                       << strPayload;
    // Any InstID other than 2 reads collector 1's modes, while the header still carries the given
    // InstID.
    const MessageCollector& collector = InstID == 2 ? m_collector2 : m_collector1;
    QString strText = strPayload;
    // The delimiter is added only when both binary mode and line mode are set.
    if (collector.m_bBinaryMode && collector.m_bLineMode)
        strText += collector.m_strLineDelimiterSend;
    // toHex writes lower-case digits after the upper-case header: "A" becomes "41", and "é"
    // becomes its two UTF-8 bytes "c3a9".
    sendTelegram(header(4, InstID, 1, 0) + QString::fromLatin1(strText.toUtf8().toHex()));
}

void ConfigItemTelmCan::FBAdc_Init_Set(ushort uSampleTime)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBAdc_Init_Set: ") << uSampleTime;
    // ADC init uses op 2, and the sample time fills 4 digits.
    sendTelegram(telegram(5, 1, 0, 2, {{uSampleTime, 4}}));
}

void ConfigItemTelmCan::FBAdc_Init_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBAdc_Init_Get");
    sendTelegram(telegram(5, 1, 0, 1));
}

void ConfigItemTelmCan::FBAdc_AllAdcValues_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBAdc_AllAdcValues_Get");
    sendTelegram(telegram(5, 1, 1, 1));
}

void ConfigItemTelmCan::FBAdc_SingleAdcValue_Get(uchar uChannel)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBAdc_SingleAdcValue_Get");
    sendTelegram(telegram(5, 1, 2, 1, {{uChannel, 2}}));
}

void ConfigItemTelmCan::FBLed_CompleteLedState_Set(uchar uState)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBLed_CompleteLedState_Set");
    sendTelegram(telegram(6, 1, 0, 0, {{uState, 2}}));
}

void ConfigItemTelmCan::FBLed_CompleteLedState_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBLed_CompleteLedState_Get");
    sendTelegram(telegram(6, 1, 0, 1));
}

void ConfigItemTelmCan::FBLed_SingleLedState_Set(uchar uLed, uchar uState)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBLed_SingleLedState_Set");
    sendTelegram(telegram(6, 1, 1, 0, {{uLed, 2}, {uState, 2}}));
}

void ConfigItemTelmCan::FBLed_SingleLedState_Get(uchar uLed)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBLed_SingleLedState_Get");
    sendTelegram(telegram(6, 1, 1, 1, {{uLed, 2}}));
}

void ConfigItemTelmCan::FBCan_Init_Set(ushort uBaudRate)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBCan_Init_Set");
    // The baud rate fills only 4 digits, the full range of a ushort.
    sendTelegram(telegram(9, 1, 0, 0, {{uBaudRate, 4}}));
}

void ConfigItemTelmCan::FBCan_Init_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBCan_Init_Get");
    sendTelegram(telegram(9, 1, 0, 1));
}

namespace {

// The data part of a CAN command: exactly 2 x DLC hex digits after the DLC limit; anything else is refused,
// since the device would drop the whole telegram or the adapter read a frame shorter than announced.
bool canPayload(const char* pszSlot, uchar& uDlc, const QString& strPayload, QString& strData)
{
    // uDlc is a reference, so the caller's DLC is clamped as well, and the DLC field it then
    // writes matches the data length: a DLC of 12 becomes 8 and needs 16 digits.
    if (uDlc > 8)
        uDlc = 8;
    // left() cuts a longer payload to 2 × DLC digits, so surplus digits are dropped without
    // notice. With DLC 2, "1A2B3C" is sent as "1A2B", while "1A2" or "1G2B" is refused.
    strData = strPayload.left(2 * uDlc);
    if (strData.size() == 2 * uDlc && isHexDigits(strData))
        return true;
    qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::%1: refused payload \"%2\" for DLC %3")
                                .arg(QLatin1String(pszSlot), strPayload)
                                .arg(uDlc);
    return false;
}

} // namespace

void ConfigItemTelmCan::FBCan_Message_Start(bool Extended, uint ID, uchar DLC, QString Payload)
{
    QString strData;
    if (!canPayload("FBCan_Message_Start", DLC, Payload, strData))
        return;
    // The fields are Extended (1 or 0), the 8-digit ID and the DLC, followed by the data in the
    // case it was given in.
    sendTelegram(telegram(9, 1, 1, 0, {{Extended ? 1u : 0u, 2}, {ID, 8}, {DLC, 2}}) + strData);
}

void ConfigItemTelmCan::FBCan_DefineTxMessage_Set(bool Active, uchar SequenceOffset, uchar SequenceLength,
                                                  ushort Cycle, bool Extended, uint ID, uchar DLC, QString Payload)
{
    QString strData;
    if (!canPayload("FBCan_DefineTxMessage_Set", DLC, Payload, strData))
        return;
    // The fields after the upper-case header are written in lower case: Active, sequence offset,
    // sequence length, the 4-digit cycle, Extended, the 8-digit ID and the DLC, followed by the
    // data.
    sendTelegram(QStringLiteral("09010300") + hexOf(Active ? 1 : 0, 2, true) + hexOf(SequenceOffset, 2, true) +
                 hexOf(SequenceLength, 2, true) + hexOf(Cycle, 4, true) + hexOf(Extended ? 1 : 0, 2, true) +
                 hexOf(ID, 8, true) + hexOf(DLC, 2, true) + strData);
}

void ConfigItemTelmCan::FBCan_DefineTxMessage_Get(uint ID)
{
    sendTelegram(telegram(9, 1, 3, 1, {{ID, 8}}));
}

void ConfigItemTelmCan::FBCan_DeleteTxMessage_Start(uint ID)
{
    sendTelegram(telegram(9, 1, 4, 0, {{ID, 8}}));
}

void ConfigItemTelmCan::FBCan_DefineRxMessage_Set(bool Active, bool Extended, uint ID)
{
    // As in the TX definition, the fields are lower case after an upper-case header.
    sendTelegram(QStringLiteral("09010500") + hexOf(Active ? 1 : 0, 2, true) + hexOf(Extended ? 1 : 0, 2, true) +
                 hexOf(ID, 8, true));
}

void ConfigItemTelmCan::FBCan_DefineRxMessage_Get(uint ID)
{
    sendTelegram(telegram(9, 1, 5, 1, {{ID, 8}}));
}

void ConfigItemTelmCan::FBCan_DeleteRxMessage_Start(uint ID)
{
    sendTelegram(telegram(9, 1, 6, 0, {{ID, 8}}));
}

void ConfigItemTelmCan::FBCan_Modes_Set(bool EchoModeTx, bool ReceiveAllRx)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBCan_Modes_Set");
    // Each mode flag becomes a 2-digit 01 or 00.
    sendTelegram(telegram(9, 1, 8, 0, {{EchoModeTx ? 1u : 0u, 2}, {ReceiveAllRx ? 1u : 0u, 2}}));
}

void ConfigItemTelmCan::FBCan_Modes_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBCan_Modes_Get");
    sendTelegram(telegram(9, 1, 8, 1));
}

void ConfigItemTelmCan::FBPwm_Init_Set(uint uFrequency, uchar uPercent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBPwm_Init_Set: ") << uFrequency << uPercent;
    // PWM init uses op 2: an 8-digit frequency followed by a 2-digit percentage.
    sendTelegram(telegram(10, 1, 0, 2, {{uFrequency, 8}, {uPercent, 2}}));
}

void ConfigItemTelmCan::FBPwm_Init_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBPwm_Init_Get");
    sendTelegram(telegram(10, 1, 0, 1));
}

void ConfigItemTelmCan::FBPwm_Value_Set(uchar uPercent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBPwm_Value_Set: ") << uPercent;
    sendTelegram(telegram(10, 1, 1, 2, {{uPercent, 2}}));
}

void ConfigItemTelmCan::FBPwm_Value_Get()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBPwm_Value_Get");
    sendTelegram(telegram(10, 1, 1, 1));
}
