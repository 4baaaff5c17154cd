// The adapter's settings: its group of the project file read into the object, and what the object keeps written
// back.
#include "adapter/configitemtelmcan.h"

#include "adapter/configurecomdevicetelmcan.h"
#include "app/settings.h"


// Reads the item's group of the project settings into the object and writes back the block
// activity and GPIO texts learned at run time. readSettings sets the device type first, reads the
// start-up configuration only on the first call, and rereads the serial, ADC and CAN values every
// time. readSerialChannel fills one collector and serial channel per key suffix. writeSettings
// stores the dialog's state only after OK, and then the run-time texts under the item name.
void ConfigItemTelmCan::setFileName(const QString& strSettingsFile)
{
    ConfigItem::setFileName(strSettingsFile);
    // An open dialog follows the new file, so its own writes go to the same file.
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->setFileName(strSettingsFile);
}

// Each key carries the channel suffix, as in BaudRate-RS232_1; missing keys fall back to 115200
// baud, 8 data bits, 1 stop bit, no delay, and both binary and line mode on.
void ConfigItemTelmCan::readSerialChannel(const QString& strSuffix, MessageCollector& collector,
                                          SerialChannel& channel)
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    collector.m_bBinaryMode = settings.value(QStringLiteral("BinaryMode") + strSuffix, true).toBool();
    collector.m_bLineMode = settings.value(QStringLiteral("LineMode") + strSuffix, true).toBool();
    collector.m_strLineDelimiterReceive =
        settings.value(QStringLiteral("LineDelimiterReceive") + strSuffix, QStringLiteral("\\n|\\r")).toString();
    collector.m_strLineDelimiterSend =
        settings.value(QStringLiteral("LineDelimiterSend") + strSuffix, QStringLiteral("\r\n")).toString();
    channel.iBaudRate = settings.value(QStringLiteral("BaudRate") + strSuffix, 115200).toInt();
    channel.uDataBits = quint8(settings.value(QStringLiteral("DataBits") + strSuffix, 8).toInt());
    const QString strParity = settings.value(QStringLiteral("Parity") + strSuffix).toString();
    // Parity is stored as text: Odd gives 1, Even gives 2, and anything else, a missing key
    // included, gives 0.
    channel.uParity = strParity == QLatin1String("Odd") ? 1 : (strParity == QLatin1String("Even") ? 2 : 0);
    channel.uStopBits = quint8(settings.value(QStringLiteral("StopBits") + strSuffix, 1).toInt());
    channel.uDelayTime = quint16(settings.value(QStringLiteral("DelayTime") + strSuffix, 0).toInt());
}

void ConfigItemTelmCan::readSettings()
{
    ConfigItem::readSettings();
    QString strDeviceType;
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strItemName);
        strDeviceType = settings.value(QStringLiteral("DeviceType"), QStringLiteral("unknown")).toString();
    }
    setDeviceType(strDeviceType);
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    // Activity, GPIO and I2C setup come from the file only on the first read; later reads keep
    // what the adapter has reported since.
    if (m_bFirstRead) {
        m_bFirstRead = false;
        m_strFBlockActivity = settings.value(QStringLiteral("FBlockActivity")).toString();
        m_strGpioFunctions = settings.value(QStringLiteral("FBGpioFunctions")).toString();
        m_strGpioStates = settings.value(QStringLiteral("FBGpioStates")).toString();
        m_uI2cAddress = quint8(settings.value(QStringLiteral("FBI2cAddress"), 0).toInt());
        m_uI2cMask = quint8(settings.value(QStringLiteral("FBI2cMask"), 0).toInt());
        m_uI2cBitRate = quint32(settings.value(QStringLiteral("FBI2cBitRate"), 0).toInt());
        m_uI2cPollInterval = quint32(settings.value(QStringLiteral("FBI2cPollInterval"), 0).toInt());
        m_bI2cSwMode = settings.value(QStringLiteral("FBI2cDataModeIgnoreAck"), false).toBool();
        const QString strMode = settings.value(QStringLiteral("FBI2cMode")).toString();
        m_bI2cMaster = strMode == QLatin1String("Master");
        m_bI2cSlave = strMode == QLatin1String("Slave");
        // A mode other than Master or Slave, a missing key included, means spy.
        m_bI2cSpy = !m_bI2cMaster && !m_bI2cSlave;
        m_bI2cHwMode = settings.value(QStringLiteral("FBI2cInternalPullup"), false).toBool();
    }
    readSerialChannel(QStringLiteral("-RS232_1"), m_collector1, m_serial1);
    readSerialChannel(QStringLiteral("-RS232_2"), m_collector2, m_serial2);
    // The sample time and the maxima are read as text and converted, so a non-numeric entry gives
    // 0.
    m_uAdcSampleTime = quint16(settings.value(QStringLiteral("FBAdcSampleTime"), 0).toString().toUInt());
    for (int i = 0; i < 8; ++i) {
        m_aAdcLabel[i] = settings.value(QStringLiteral("FBAdcLabel%1").arg(i)).toString();
        m_aAdcMaxValue[i] = settings.value(QStringLiteral("FBAdcMaxValue%1").arg(i), 0).toString().toFloat();
        m_aAdcTx[i] = settings.value(QStringLiteral("FBAdcTx%1").arg(i), false).toBool();
    }
    m_strCanDbcFile = settings.value(QStringLiteral("FBCanDbcFile")).toString();
    m_state.m_uCanBaudRate = quint16(settings.value(QStringLiteral("FBCanBaudRate"), 0).toInt());
    // The bits above the low byte hold the Tx mode and the low byte holds the Rx mode: 257
    // (0x0101) switches both on, and 256 switches on only Tx.
    const int iModes = settings.value(QStringLiteral("FBCanTxRxModes"), 0).toInt();
    m_state.m_bCanTxMode = (iModes >> 8) != 0;
    m_state.m_bCanRxMode = (iModes & 0xFF) != 0;
}

void ConfigItemTelmCan::writeSettings()
{
    ConfigItem::writeSettings();
    // Only the dialog's OK stores what the dialog holds; a drag or a rename meanwhile stores no edit.
    if (m_pTelmCanDialog && m_pTelmCanDialog->isRunningOk())
        m_pTelmCanDialog->writeSettings(QString(), QString());
    // Without an item name there is no group to write under.
    if (m_strItemName.isEmpty())
        return;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    // These are the three texts readSettings takes only on the first read, so they carry the
    // adapter's last reported setup into the next start.
    settings.setValue(QStringLiteral("FBlockActivity"), m_strFBlockActivity);
    settings.setValue(QStringLiteral("FBGpioFunctions"), m_strGpioFunctions);
    settings.setValue(QStringLiteral("FBGpioStates"), m_strGpioStates);
}
