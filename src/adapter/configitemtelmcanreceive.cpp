// What the adapter reports: routing, the block handlers, the script getters, and the CAN database and replay.

#include "adapter/configitemtelmcan.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/threadobjecthandle.h"
#include "devices/comobject.h"
#include "devices/filecommand.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Takes the adapter's framed telegrams, reads the function block from the payload and hands a
// shortened payload to one handler per block. The handlers update the shared m_state and the I2C,
// ADC and GPIO members, refresh the dialog, call script callbacks and send trace messages. A
// handler's true means the telegram is consumed; false lets processMessage forward it unchanged.
// The control block's activity answer drives the start: it queries each active block and, when a
// start finds none active, sends the stored configuration back. The getters read the same state
// back for scripts, and the remaining slots load the CAN database, drive file replay and pass
// commands on.
quint64 field(QStringView text, qsizetype iPos, qsizetype iDigits, bool* pbOk = nullptr)
{
    return TelmCanState::hexField(text, iPos, iDigits, pbOk);
}

// Falls back to the current time when the telegram carries no valid timestamp; milliseconds are
// multiplied by 1000, so 1500 ms gives 1500000 µs.
qint64 toMicroseconds(const QDateTime& tTime)
{
    return (tTime.isValid() ? tTime.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// The placeholders are filled in order: time stamp, the Tx and Extended flags as 0 or 1, the ID
// text, the payload length and the payload; the error form puts the ID text under Error.
const QString g_strCanTrace = QStringLiteral("telmCan, CAN, TimeStamp=%1, Tx=%2, Extended=%3, ID=%4, PayloadLength=%5, Payload=%6");
const QString g_strCanErrorTrace =
    QStringLiteral("telmCan, CAN, TimeStamp=%1, Tx=%2, Extended=%3, Error=%4, PayloadLength=%5, Payload=%6");

} // namespace

// Routing: a message whose sender is another ConfigItem goes back as a response. For the three
// adapter types, a telegram that a block handler consumes stops here, and anything else goes on to
// the next item unchanged.
void ConfigItemTelmCan::processMessage(Message mMsg)
{
    // The adapter's telegrams are framed before they come here; the end of the link's stream carries none.
    if (mMsg.m_bStreamEnd)
        return;
    if (qobject_cast<ConfigItem*>(sender())) {
        sendResponse(mMsg);
        return;
    }
    // Other device types skip block parsing entirely and forward every telegram.
    if ((m_eDeviceType == DT_TELMCAN_V1 || m_eDeviceType == DT_TELMCAN_V2 || m_eDeviceType == DT_VARKETT) &&
        processMessageTelmCan(mMsg))
        return;
    sendMessage(mMsg);
}

// Reads the block number from the two digits after the first four characters, then drops those
// four. Every handler therefore sees the block at 0, the instance at 2, the function at 4 and the
// operation at 6, where a status answer carries 0C.
bool ConfigItemTelmCan::processMessageTelmCan(Message mMsg)
{
    const int iFBlock = int(field(mMsg.m_strPayload, 4, 2));
    Message msg = mMsg;
    msg.m_strPayload = mMsg.m_strPayload.mid(4);
    switch (iFBlock) {
    case 0x00:
        return processMessageFBControl(msg);
    case 0x01:
        // The GPIO, ADC, LED and PWM handlers return nothing here, so their telegrams are handled
        // and still forwarded.
        processMessageFBGpio(msg);
        return false;
    case 0x02:
        return processMessageFBI2c(msg);
    case 0x04:
        return processMessageFBRs232(msg);
    case 0x05:
        processMessageFBAdc(msg);
        return false;
    case 0x06:
        processMessageFBLed(msg);
        return false;
    case 0x09:
        return processMessageFBCan(msg);
    case 0x0A:
        processMessageFBPwm(msg);
        return false;
    default:
        return false;
    }
}

// Dispatches on the function number; prefix checks such as 0001020C tie an answer to block 00,
// instance 01 and a status operation. Unknown functions and a mismatched serial-number or trace
// prefix return false and are forwarded; other answers are consumed, even when they are ignored.
bool ConfigItemTelmCan::processMessageFBControl(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    switch (int(field(strText, 4, 2))) {
    case 0x00:
        return true;
    case 0x01:
        // A connect answer triggers the version and activity requests, whose answers return as
        // functions 03 and 02; only the two TelmCan types load the CAN database, Varkett does not.
        FBControl_GetVersion();
        FBControl_ControlFBlock_Get_All();
        if (m_eDeviceType == DT_TELMCAN_V1 || m_eDeviceType == DT_TELMCAN_V2)
            slotLoadCanDb(m_strCanDbcFile);
        return true;
    case 0x02: {
        if (!strText.startsWith(QLatin1String("0001020C")))
            return true;
        // The parameters are groups of six digits: a four-digit block key, then a two-digit
        // activity flag, so 010101 switches on key 0101.
        const QString strParameters = strText.mid(8);
        bool bSomeActive = false;
        for (qsizetype i = 0; i < strParameters.size(); i += 6) {
            const quint16 uKey = quint16(field(strParameters, i, 4));
            const bool bActive = field(strParameters, i + 4, 2) != 0;
            bSomeActive = bSomeActive || bActive;
            // A key with no matching FBlock is skipped, but its flag still counts toward
            // bSomeActive.
            FBlock* pBlock = controlGetFBlock(uKey);
            if (!pBlock)
                continue;
            pBlock->m_bActive = bActive;
            if (!bActive)
                continue;
            // Each block that is switched on is asked for its current setup, so the dialog and
            // getters start from the adapter's values; the CAN block also resets the CAN time base
            // before frames arrive.
            switch (pBlock->m_uFBlockId) {
            case 1:
                FBGpio_Init_Get(pBlock->m_uInstId, 255);
                FBGpio_CompletePortState_Get(pBlock->m_uInstId);
                break;
            case 2:
                FBI2c_Init_Get();
                break;
            case 5:
                FBAdc_Init_Get();
                break;
            case 6:
                FBLed_CompleteLedState_Get();
                break;
            case 9:
                FBCan_Init_Get();
                FBCan_Modes_Get();
                m_state.canResetTimeBase();
                break;
            default:
                break;
            }
        }
        showFBlocksInDialog();
        // The activity text is kept, and later written to settings, unless this is the first
        // answer after a start and nothing is active; then the stored configuration is sent back
        // instead. Clearing m_bStartPending afterwards means the re-query at the end of the
        // restore is simply stored and starts no second restore.
        if (bSomeActive || !m_bStartPending)
            m_strFBlockActivity = strParameters;
        else
            restoreStoredConfiguration();
        m_bStartPending = false;
        return true;
    }
    case 0x03: {
        if (!strText.startsWith(QLatin1String("0001030C")))
            return true;
        // The four fields are 2, 2, 4 and 2 digits wide and are printed in decimal by arg, so the
        // third part can exceed 255.
        m_strInstalledVersion = QStringLiteral("%1.%2.%3.%4")
                                    .arg(field(strText, 12, 2))
                                    .arg(field(strText, 14, 2))
                                    .arg(field(strText, 16, 4))
                                    .arg(field(strText, 20, 2));
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageTelmCan: FirmwareVersion")
                           << strText.mid(8) << m_strInstalledVersion;
        return true;
    }
    case 0x04:
        processMessageFBControlFlashing(mMsg);
        return true;
    case 0x06:
        if (!strText.startsWith(QLatin1String("0001060C")))
            return false;
        m_strInstalledSerialNumber = strText.mid(8);
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageTelmCan: SerialNumber")
                           << m_strInstalledSerialNumber;
        return true;
    case 0x07: {
        if (!strText.startsWith(QLatin1String("0001070C")))
            return false;
        // Long traces arrive in parts numbered iPart of iLast; tracePart joins them into strHex
        // and reports whether the trace is still open, complete or dropped.
        const int iPart = int(field(strText, 8, 2));
        const int iLast = int(field(strText, 10, 2));
        const QStringView rest = QStringView(strText).mid(12);
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageTelmCan: Trace") << rest;
        QString strHex;
        const TelmCanState::TraceResult eResult = m_state.tracePart(iPart, iLast, rest, strHex);
        if (eResult == TelmCanState::TraceDropped) {
            qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageTelmCan: trace part %1 of %2 "
                                                   "out of order or over the size limit, trace dropped")
                                        .arg(iPart)
                                        .arg(iLast);
        } else if (eResult == TelmCanState::TraceComplete) {
            // A complete trace goes on as a command with the metadata trace; its text is the
            // joined hex turned back into bytes and read as UTF-8, and it keeps the source and
            // timestamp of the last part.
            sendCommand(Message(mMsg.m_strSource, QString(), mMsg.m_tTimestamp,
                                QString::fromUtf8(TelmCanState::hexToBytes(strHex)), QStringLiteral("trace")));
        }
        return true;
    }
    default:
        return false;
    }
}

// Whether the activity text switches on a block whose key begins with strKeyStart. Only whole groups count: a
// match across two groups ("050101" inside "010501" "010101") would configure a block nobody switched on.
static bool switchesOn(QStringView activity, QLatin1String strKeyStart)
{
    for (qsizetype i = 0; i + 6 <= activity.size(); i += 6) {
        const QStringView group = activity.mid(i, 6);
        if (group.startsWith(strKeyStart) && group.mid(4) == QLatin1String("01"))
            return true;
    }
    return false;
}

// The adapter has no block switched on after a start: it lost its configuration, so the stored one goes back.
void ConfigItemTelmCan::restoreStoredConfiguration()
{
    // Order matters here. The activity goes out first, and if it cannot be sent nothing else is.
    // Each block switched on in the stored text then gets its stored setup, and the closing query
    // brings the new activity back through function 02.
    m_state.canResetTimeBase();
    if (!FBControl_ControlFBlock_Set(m_strFBlockActivity))
        return;
    // The prefix 010 matches every GPIO key that begins with 010, one key per port instance.
    if (switchesOn(m_strFBlockActivity, QLatin1String("010"))) {
        FBGpio_Init_Set(m_strGpioFunctions);
        FBGpio_CompletePortStates_Set(m_strGpioStates);
    }
    if (switchesOn(m_strFBlockActivity, QLatin1String("0201")))
        FBI2c_Init_Set(uchar(i2cGetMode()), m_bI2cHwMode ? 1 : 0, m_bI2cSwMode ? 1 : 0, m_uI2cAddress, m_uI2cMask,
                       m_uI2cBitRate, ushort(m_uI2cPollInterval));
    if (switchesOn(m_strFBlockActivity, QLatin1String("0501")))
        FBAdc_Init_Set(m_uAdcSampleTime);
    if (switchesOn(m_strFBlockActivity, QLatin1String("0901"))) {
        // The CAN values come from m_state, which readSettings fills from the project file.
        FBCan_Init_Set(m_state.m_uCanBaudRate);
        FBCan_Modes_Set(m_state.m_bCanTxMode, m_state.m_bCanRxMode);
    }
    FBControl_ControlFBlock_Get_All();
}

void ConfigItemTelmCan::processMessageFBGpio(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    // Only status answers are taken; the instance at 2 names the port.
    if (QStringView(strText).mid(6, 2) != QLatin1String("0C"))
        return;
    const int iPort = int(field(strText, 2, 2));
    const int iFunction = int(field(strText, 4, 2));
    bool bInTable = true;
    switch (iFunction) {
    case 0x00:
        // A failed pin-function update counts as an unknown port only when the payload is 12 or 24
        // characters long; any other length is accepted.
        bInTable = m_state.gpioPinFunction(iPort, strText) || (strText.size() != 12 && strText.size() != 24);
        if (bInTable)
            showGpioInDialog(true, true);
        break;
    case 0x01:
        bInTable = m_state.gpioPortState(iPort, quint8(field(strText, 8, 2)));
        break;
    case 0x02:
        bInTable = m_state.gpioSinglePinState(iPort, int(field(strText, 8, 2)), quint8(field(strText, 10, 2)));
        break;
    case 0x03:
        // Port levels fill the 12 digits after the header. In a trigger report they come after the
        // interrupt pin, the edge and a 16-digit time stamp, so they start at 28.
        m_state.gpioAllPortStates(QStringView(strText).mid(8, 12));
        callTargetCallBack(QStringLiteral("Gpio_AllPortStates_Status"), QJSValueList());
        break;
    case 0x04:
        m_state.gpioAllPortStates(QStringView(strText).mid(28, 12));
        callTargetCallBack(QStringLiteral("Gpio_Trigger_Status"),
                           {QJSValue(iPort), QJSValue(int(field(strText, 8, 2))), QJSValue(int(field(strText, 10, 2))),
                            QJSValue(strText.mid(12, 16)), QJSValue(strText.mid(28, 12))},
                           {QStringLiteral("Port"), QStringLiteral("InterruptPin"), QStringLiteral("Edge"),
                            QStringLiteral("TimeStamp"), QStringLiteral("GpioStates")});
        break;
    default:
        return;
    }
    if (!bInTable) {
        qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBGpio: no such port or pin:")
                             << strText;
        return;
    }
    // After a level change, the texts that writeSettings stores are rebuilt from m_state; a
    // pin-function answer (00) only redraws the dialog above.
    if (iFunction >= 0x01 && iFunction <= 0x04) {
        m_strGpioFunctions = m_state.gpioFunctionText();
        m_strGpioStates = m_state.gpioStateText();
        showGpioInDialog(false, false);
    }
}

// Always returns true, so no I2C telegram is forwarded raw; data reaches the next item only as the
// trace message built below.
bool ConfigItemTelmCan::processMessageFBI2c(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBI2c: mMsg.m_strPayload=") << strText;
    const QStringView function = QStringView(strText).mid(4, 2);
    const QStringView op = QStringView(strText).mid(6, 2);
    const QString strNow = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    if (function == QLatin1String("00") && op == QLatin1String("0C")) {
        // The mode bits are 1 for master, 2 for slave and 4 for spy, the same encoding i2cGetMode
        // rebuilds; a mode of 3 sets both master and slave.
        const quint8 uMode = quint8(field(strText, 8, 2));
        m_bI2cMaster = uMode & 1;
        m_bI2cSlave = uMode & 2;
        m_bI2cSpy = uMode & 4;
        m_bI2cHwMode = field(strText, 10, 2) & 1;
        m_bI2cSwMode = field(strText, 12, 2) & 1;
        m_uI2cAddress = quint8(field(strText, 14, 2));
        m_uI2cMask = quint8(field(strText, 16, 2));
        m_uI2cBitRate = quint32(field(strText, 18, 8));
        m_uI2cPollInterval = quint32(field(strText, 26, 4));
    } else if (function == QLatin1String("01") && op == QLatin1String("02")) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBI2c: I2C get received at") << strNow;
        // A get from the bus is answered from the queue of prepared slave answers, oldest first,
        // only when acting as slave and not as master; an empty queue sends nothing.
        if (!m_bI2cMaster) {
            if (m_bI2cSlave && !m_lI2cSlaveAnswers.isEmpty())
                Q_EMIT signalVResponse(Message(QString(), QString(), QDateTime::currentDateTime(),
                                               m_lI2cSlaveAnswers.takeFirst(), QString()));
        } else if (!m_bI2cSlave) {
            qDebug().noquote()
                << QStringLiteral("ConfigItemTelmCan::processMessageFBI2c: I2C get received but we are the master!");
        }
    } else if (function == QLatin1String("01") && op == QLatin1String("0C")) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBI2c: I2C message received at")
                           << strNow;
        const QString strParameters = strText.mid(8);
        showI2cMessageInDialog(strParameters);
        // The address is the first two digits after the header. The length counts bytes as two hex
        // characters each, so the data 0A0B0C gives 3.
        const QString strAddress = strText.mid(8, 2);
        const QString strData = strText.mid(10);
        const int iLength = int(strData.size() / 2);
        sendMessage(Message(m_strTitle, QString(), mMsg.m_tTimestamp, strData,
                            QStringLiteral("telmCan, I2C, Address=%1, PayloadLength=%2, Payload=%3")
                                .arg(strAddress)
                                .arg(iLength)
                                .arg(strData)));
        callTargetCallBack(QStringLiteral("FBI2c_Message_Status"),
                           {QJSValue(strAddress), QJSValue(iLength), QJSValue(strData)},
                           {QStringLiteral("Address"), QStringLiteral("DLC"), QStringLiteral("Payload")});
    }
    return true;
}

bool ConfigItemTelmCan::processMessageFBRs232(Message mMsg)
{
    // Data from instance 01 or 02 goes through that channel's collector, and other instances are
    // dropped; returning false forwards the raw telegram as well.
    const QString& strText = mMsg.m_strPayload;
    const QString strData = strText.mid(8);
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBRs232: mMsg.m_strPayload=") << strText;
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBRs232: strPayload=")
                       << QString::fromUtf8(TelmCanState::hexToBytes(strData));
    const QStringView instance = QStringView(strText).mid(2, 2);
    const QStringView function = QStringView(strText).mid(4, 2);
    const QStringView op = QStringView(strText).mid(6, 2);
    if (function == QLatin1String("01") && op == QLatin1String("0C")) {
        MessageCollector* pCollector = nullptr;
        QString strChannel;
        if (instance == QLatin1String("01")) {
            pCollector = &m_collector1;
            strChannel = QStringLiteral("SERIAL1");
        } else if (instance == QLatin1String("02")) {
            pCollector = &m_collector2;
            strChannel = QStringLiteral("SERIAL2");
        }
        if (pCollector) {
            const Message msg(m_strTitle, QString(), mMsg.m_tTimestamp, strData,
                              QStringLiteral("telmCan, %1, InstID=%2, PayloadLength=%3")
                                  .arg(strChannel, instance.toString())
                                  .arg(strData.size() / 2));
            pCollector->collect(m_strTitle, msg, QString());
        }
        return false;
    }
    if (function == QLatin1String("00") && op == QLatin1String("0C")) {
        // A configuration answer carries the baud rate in 8 digits, then bits, parity, stop bits
        // and a 4-digit delay; all of them go to scripts and the dialog.
        const int iInst = int(field(strText, 2, 2));
        const uint uBaudRate = uint(field(strText, 8, 8));
        const int iBits = int(field(strText, 16, 2));
        const int iParity = int(field(strText, 18, 2));
        const int iStop = int(field(strText, 20, 2));
        const int iDelay = int(field(strText, 22, 4));
        callTargetCallBack(QStringLiteral("FBRs232_Function_Status"),
                           {QJSValue(iInst), QJSValue(uBaudRate), QJSValue(iBits), QJSValue(iParity), QJSValue(iStop),
                            QJSValue(iDelay)},
                           {QStringLiteral("InstID"), QStringLiteral("Baudrate"), QStringLiteral("Bit"),
                            QStringLiteral("Parity"), QStringLiteral("Stop"), QStringLiteral("Delay")});
        showRs232ConfigurationInDialog(uchar(iInst), uBaudRate, uchar(iBits), uchar(iParity), uchar(iStop),
                                       ushort(iDelay));
        return true;
    }
    return false;
}

void ConfigItemTelmCan::sendAdcValue(int iChannel, const QDateTime& tTime)
{
    // iChannel is not range-checked here, and both callers pass 0 to 7. Only channels whose Tx
    // flag is set are sent. Example: raw 512 with a maximum of 5.0 gives 512 × 5.0 / 1023 ≈
    // 2.50244 at six significant digits.
    if (!m_aAdcTx[iChannel])
        return;
    const QString strValue = QString::number(double(adcGetValue(uchar(iChannel))), 'g', 6);
    sendMessage(Message(m_strTitle, QString(), tTime, strValue,
                        QStringLiteral("telmCan, ADC, %1=%2").arg(m_aAdcLabel[iChannel], strValue)));
}

void ConfigItemTelmCan::processMessageFBAdc(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    if (QStringView(strText).mid(6, 2) == QLatin1String("0C")) {
        switch (int(field(strText, 4, 2))) {
        case 0x00:
            qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBAdc: sampleTime =")
                               << field(strText, 8, 4);
            break;
        case 0x01:
            // Function 01 carries all eight channels as consecutive four-digit fields, with
            // channel i at 8 + 4i.
            for (int i = 0; i < 8; ++i) {
                m_state.m_aAdcRaw[i] = quint16(field(strText, 8 + 4 * i, 4));
                sendAdcValue(i, mMsg.m_tTimestamp);
            }
            break;
        case 0x02: {
            const quint64 uChannel = field(strText, 8, 2);
            // A single reading for a channel above 7 is ignored, so the array is never indexed
            // past its end.
            if (uChannel <= 7) {
                m_state.m_aAdcRaw[uChannel] = quint16(field(strText, 10, 4));
                sendAdcValue(int(uChannel), mMsg.m_tTimestamp);
            }
            break;
        }
        default:
            break;
        }
    }
    // The dialog is refreshed for every ADC telegram, status or not.
    showAdcInDialog();
}

void ConfigItemTelmCan::processMessageFBLed(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    if (QStringView(strText).mid(6, 2) == QLatin1String("0C")) {
        const int iFunction = int(field(strText, 4, 2));
        // Function 00 sets all eight LEDs from one byte, bit n for LED n; function 01 changes a
        // single LED.
        if (iFunction == 0x00)
            m_state.m_uLeds = quint8(field(strText, 8, 2));
        else if (iFunction == 0x01)
            m_state.ledSingle(int(field(strText, 8, 2)), field(strText, 10, 2) != 0);
    }
    showLedsInDialog();
}

void ConfigItemTelmCan::processMessageFBPwm(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    if (QStringView(strText).mid(6, 2) == QLatin1String("0C")) {
        const int iFunction = int(field(strText, 4, 2));
        // Function 00 carries both frequency and value; function 01 carries only the value.
        if (iFunction == 0x00) {
            m_state.m_uPwmFrequency = quint32(field(strText, 8, 8));
            m_state.m_uPwmValue = quint8(field(strText, 16, 2));
            qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBPwm: frequency =")
                               << m_state.m_uPwmFrequency << QStringLiteral(", value =") << m_state.m_uPwmValue;
        } else if (iFunction == 0x01) {
            m_state.m_uPwmValue = quint8(field(strText, 8, 2));
            qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBPwm: value =")
                               << m_state.m_uPwmValue;
        }
    }
    showPwmInDialog();
}

bool ConfigItemTelmCan::processMessageFBCan(Message mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    // bStatus gates only the configuration and frame cases; the time-base answer (09) is taken for
    // any operation.
    const bool bStatus = QStringView(strText).mid(6, 2) == QLatin1String("0C");
    switch (int(field(strText, 4, 2))) {
    case 0x00:
        if (bStatus) {
            m_state.m_uCanBaudRate = quint16(field(strText, 8, 4));
            showCanInDialog();
        }
        return true;
    case 0x08:
        if (bStatus) {
            m_state.m_bCanTxMode = field(strText, 8, 2) != 0;
            m_state.m_bCanRxMode = field(strText, 10, 2) != 0;
            showCanInDialog();
        }
        return true;
    case 0x09: {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBCan: mMsg.m_strPayload=") << strText;
        const qint64 iReceivedUs = toMicroseconds(mMsg.m_tTimestamp);
        // Gives m_state both the local receive time in microseconds and the adapter's 16-digit
        // time stamp.
        m_state.canSetTimeBase(iReceivedUs, qint64(field(strText, 8, 16)));
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBCan: mMsg.m_tTimestamp.toMSecsSinceEpoch()")
                           << iReceivedUs / 1000;
        return true;
    }
    case 0x01: {
        if (!bStatus)
            return false;
        TelmCanFrame frame;
        // A frame too short to parse is logged and consumed, not forwarded.
        if (!m_state.canFrame(strText, toMicroseconds(mMsg.m_tTimestamp), frame)) {
            qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBCan: short CAN frame:")
                                 << strText;
            return true;
        }
        const QDateTime tTime = QDateTime::fromMSecsSinceEpoch(frame.iTimeMs);
        // The first four script arguments are shared by the error and result callbacks.
        const QJSValueList lArgs = {QJSValue(frame.bTx), QJSValue(frame.bExtended), QJSValue(uint(frame.uId)),
                                    QJSValue(frame.iLength), QJSValue(frame.strData)};
        const QStringList lNames = {QStringLiteral("Tx"), QStringLiteral("Extended"), QStringLiteral("ID"),
                                    QStringLiteral("DLC"), QStringLiteral("Payload")};
        // Error frames skip the database: the trace message has an empty text, and scripts get
        // FBCan_Message_Error.
        if (frame.bError) {
            const QString strTrace = g_strCanErrorTrace.arg(frame.uTimeStamp)
                                         .arg(int(frame.bTx))
                                         .arg(int(frame.bExtended))
                                         .arg(frame.strIdText)
                                         .arg(frame.iLength)
                                         .arg(frame.strData);
            sendMessage(Message(m_strTitle, QString(), tTime, QString(), strTrace));
            callTargetCallBack(QStringLiteral("FBCan_Message_Error"), lArgs, lNames);
            return true;
        }
        QString strDecoded;
        int iReadPos = 0;
        QString strText2;
        QString strPayload = frame.strData;
        // When the database decodes the frame, the decoded text becomes the message text and the
        // payload is padded to 16 characters, eight bytes in hex, so the trace columns line up.
        // Otherwise the text is the ID followed by the data.
        if (m_translator.translate(frame.baFrame, strDecoded, Translator::MODE_CAN, iReadPos) != 0) {
            strText2 = strDecoded;
            strPayload = strPayload.leftJustified(16, QLatin1Char(' '));
        } else {
            strText2 = frame.strIdText + frame.strData;
        }
        const QString strTrace = g_strCanTrace.arg(frame.uTimeStamp)
                                     .arg(int(frame.bTx))
                                     .arg(int(frame.bExtended))
                                     .arg(frame.strIdText)
                                     .arg(frame.iLength)
                                     .arg(strPayload);
        sendMessage(Message(m_strTitle, QString(), tTime, strText2, strTrace));
        // Scripts receive the padded payload in place of the raw data held in lArgs.
        callTargetCallBack(QStringLiteral("FBCan_Message_Result"),
                           {lArgs[0], lArgs[1], lArgs[2], lArgs[3], QJSValue(strPayload)}, lNames);
        return true;
    }
    default:
        return false;
    }
}

void ConfigItemTelmCan::processMessageFBSpi(Message) {}

void ConfigItemTelmCan::processMessageFBEcl(Message) {}

void ConfigItemTelmCan::processMessageFBLin(Message) {}

bool ConfigItemTelmCan::processResponseTelmCan(Message)
{
    return false;
}

// ---- getters

uchar ConfigItemTelmCan::gpioGetPortState(uchar InstID, uchar Pin)
{
    // Each pin byte holds the level in bit 0 and the mode in bits 1 to 4, which gpioGetPortMode
    // reads.
    return m_state.gpioPinByte(InstID, Pin) & 1;
}

uchar ConfigItemTelmCan::gpioGetSinglePinState(uchar InstID, uchar Pin)
{
    // Returns the same value as gpioGetPortState.
    return gpioGetPortState(InstID, Pin);
}

uchar ConfigItemTelmCan::gpioGetPortMode(uchar InstID, uchar Pin)
{
    return (m_state.gpioPinByte(InstID, Pin) >> 1) & 0x0F;
}

uchar ConfigItemTelmCan::gpioGetCompletePortState(uchar InstID)
{
    return m_state.gpioPortLevels(InstID);
}

uchar ConfigItemTelmCan::gpioGetPortInterruptCapabilities(uchar InstID, uchar Pin)
{
    // Looks up the GPIO block (id 1) of this instance; bit Pin of its interrupt mask says whether
    // that pin can interrupt. Pins above 7 and unknown instances give 0.
    if (Pin > 7)
        return 0;
    for (const FBlock* pBlock : std::as_const(m_lFBlocks)) {
        if (pBlock->m_uFBlockId == 1 && pBlock->m_uInstId == InstID)
            return (pBlock->m_uInterruptMask >> Pin) & 1;
    }
    return 0;
}

int ConfigItemTelmCan::i2cGetMode()
{
    // Rebuilds the mode byte parsed in processMessageFBI2c: 1 for master, 2 for slave, 4 for spy.
    return (m_bI2cMaster ? 1 : 0) | (m_bI2cSlave ? 2 : 0) | (m_bI2cSpy ? 4 : 0);
}

int ConfigItemTelmCan::i2cGetHwMode()
{
    return m_bI2cHwMode ? 1 : 0;
}

int ConfigItemTelmCan::i2cGetAddress()
{
    return m_uI2cAddress;
}

int ConfigItemTelmCan::i2cGetMask()
{
    return m_uI2cMask;
}

int ConfigItemTelmCan::i2cGetBaudrate()
{
    return int(m_uI2cBitRate);
}

int ConfigItemTelmCan::i2cGetIntervall()
{
    return int(m_uI2cPollInterval);
}

ushort ConfigItemTelmCan::adcGetSampleTime()
{
    return m_uAdcSampleTime;
}

bool ConfigItemTelmCan::adcGetTx(uchar uChannel)
{
    // Channels above 7 give false, 0 or an empty label, which keeps reads inside the eight-entry
    // arrays.
    return uChannel <= 7 && m_aAdcTx[uChannel];
}

float ConfigItemTelmCan::adcGetMaxValue(uchar uChannel)
{
    return uChannel <= 7 ? m_aAdcMaxValue[uChannel] : 0.0f;
}

float ConfigItemTelmCan::adcGetFactor(uchar uChannel)
{
    // Scales a raw reading so that 1023 maps onto the channel's maximum; a maximum of 5.0 gives
    // about 0.0048876 per step.
    return uChannel <= 7 ? m_aAdcMaxValue[uChannel] / 1023.0f : 0.0f;
}

QString ConfigItemTelmCan::adcGetLabel(uchar uChannel)
{
    return uChannel <= 7 ? m_aAdcLabel[uChannel] : QString();
}

ushort ConfigItemTelmCan::adcGetRawValue(uchar uChannel)
{
    // An out-of-range channel gives 65535, and adcGetValue multiplies that by a factor of 0, so an
    // invalid channel reads 0.
    return uChannel <= 7 ? m_state.m_aAdcRaw[uChannel] : 65535;
}

float ConfigItemTelmCan::adcGetValue(uchar uChannel)
{
    return float(adcGetRawValue(uChannel)) * adcGetFactor(uChannel);
}

uchar ConfigItemTelmCan::ledGetCompleteState()
{
    return m_state.m_uLeds;
}

bool ConfigItemTelmCan::ledGetSingleState(uchar uLed)
{
    // Reads bit uLed of the LED byte; LEDs above 7 read as off.
    return uLed <= 7 && ((m_state.m_uLeds >> uLed) & 1);
}

ushort ConfigItemTelmCan::canGetBaudrate()
{
    return m_state.m_uCanBaudRate;
}

bool ConfigItemTelmCan::canGetTxMode()
{
    return m_state.m_bCanTxMode;
}

bool ConfigItemTelmCan::canGetRxMode()
{
    return m_state.m_bCanRxMode;
}

uint ConfigItemTelmCan::pwmGetFrequency()
{
    return m_state.m_uPwmFrequency;
}

uchar ConfigItemTelmCan::pwmGetValue()
{
    return m_state.m_uPwmValue;
}

// ---- CAN database and replay

// Each connection answer asks for the database again; a file already loaded since the last close is kept as it
// is. An absolute name is used as it is.
void ConfigItemTelmCan::slotLoadCanDb(QString strFile)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadCanDb:") << strFile;
    if (strFile.isEmpty())
        return;
    // Relative names are taken from the project directory, so db.dbc in project /p becomes
    // /p/db.dbc; m_lLoadedCanDbs remembers the full path.
    const QString strPath = QFileInfo(strFile).isAbsolute()
                                ? strFile
                                : m_dirProjectPath.absolutePath() + QLatin1Char('/') + strFile;
    if (m_lLoadedCanDbs.contains(strPath))
        return;
    // Only a successful open is recorded, so a failing file is tried again, and warned about
    // again, on every later connection answer.
    if (m_translator.openCanDbcFile(strPath)) {
        m_lLoadedCanDbs.append(strPath);
        return;
    }
    // Not from inside the message processing: a modal box there would run the event loop under it.
    QPointer<ConfigItemTelmCan> pThis(this);
    // The QPointer lets the deferred box skip its warning if the item was deleted before the event
    // loop ran it.
    QTimer::singleShot(0, this, [pThis, strFile] {
        if (pThis)
            MsgBox::warning(nullptr, QStringLiteral("DBC Warning"),
                            QStringLiteral("Error on reading DBC file contend:\n%1").arg(strFile));
    });
}

void ConfigItemTelmCan::slotCloseCanDb()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotCloseCanDb");
    // Clearing the list as well lets the next load reopen every file into the emptied translator.
    m_translator.clear();
    m_lLoadedCanDbs.clear();
}

void ConfigItemTelmCan::processCommand(Message mMsg)
{
    // File commands are handled on this item by runFileCommand; anything it does not take passes
    // on down as a command.
    if (!runFileCommand(this, mMsg.m_strMetadata))
        sendCommand(mMsg);
}

void ConfigItemTelmCan::slotFilePlay()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFilePlay");
    // The replay device is found by project and item name; if there is none, or it is not a
    // ComObject, the slot does nothing.
    if (auto* pDevice = qobject_cast<ComObject*>(ThreadObjectHandle::getObject(m_pProject, m_strItemName)))
        pDevice->startRead();
}

void ConfigItemTelmCan::slotFilePause()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFilePause");
    if (auto* pDevice = qobject_cast<ComObject*>(ThreadObjectHandle::getObject(m_pProject, m_strItemName)))
        pDevice->pause();
}

void ConfigItemTelmCan::slotFileStop()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFileStop");
    if (auto* pDevice = qobject_cast<ComObject*>(ThreadObjectHandle::getObject(m_pProject, m_strItemName)))
        pDevice->stopRead();
}

void ConfigItemTelmCan::slotFileRecord()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFileRecord");
}

void ConfigItemTelmCan::slotFileClear()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFileClear");
}
