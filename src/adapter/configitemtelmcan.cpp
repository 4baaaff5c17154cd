// The adapter object's life on the scene (variant, settings, start and stop, its window) and the telegrams
// its command slots send, one slot per block function and operation.
#include "adapter/configitemtelmcan.h"

#include "adapter/configurecomdevicetelmcan.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/threadobjecthandle.h"
#include "devices/comobject.h"
#include "scene/scriptvalues.h"
#include "scripting/script.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QRegularExpression>
#include <QToolBar>
#include <QUrl>

#include <initializer_list>
#include <utility>

namespace {

const QString g_strNoVariantPicture = QStringLiteral("./images/unknown-comdevice.png");

struct BlockRow
{
    quint16 uKey;
    const char* pszName;
    quint8 uPinCount;
    std::initializer_list<quint16> lConflicts;
    quint8 uMask;
};

const std::initializer_list<BlockRow> g_lTelmCanV1 = {
    {0x0101, "GPIO 1", 8, {0x0201, 0x0402, 0x0901}, 0x0F},
    {0x0102, "GPIO 2", 7, {0x0401, 0x0701, 0x0801, 0x0A01}, 0xF0},
    {0x0103, "GPIO 3", 8, {0x0501}, 0},
    {0x0104, "GPIO 4", 7, {0x0601}, 0},
    {0x0105, "GPIO 5", 8, {0x0301}, 0},
    {0x0201, "I2C", 2, {0x0101}, 0},
    {0x0301, "SPI", 4, {0x0105}, 0},
    {0x0401, "RS232 1", 2, {0x0102}, 0},
    {0x0402, "RS232 2", 2, {0x0101}, 0},
    {0x0501, "ADC", 8, {0x0103}, 0},
    {0x0601, "LED", 7, {0x0104}, 0},
    {0x0701, "ECL", 3, {0x0102, 0x0801}, 0},
    {0x0801, "LIN", 3, {0x0102, 0x0701}, 0},
    {0x0901, "CAN", 2, {0x0101}, 0},
    {0x0A01, "PWM", 1, {0x0102}, 0},
};

const std::initializer_list<BlockRow> g_lTelmCanV2 = {
    {0x0101, "PD0..8", 8, {0x0201, 0x0402, 0x0901}, 0},
    {0x0102, "PB0..7", 8, {0x0301}, 0},
    {0x0103, "PC0..7", 8, {0x0601}, 0},
    {0x0104, "PF0..7", 8, {0x0501}, 0},
    {0x0105, "PE2..7", 6, {0x0701, 0x0801}, 0},
    {0x0201, "I2C (PD0,1)", 2, {0x0101}, 0},
    {0x0301, "SPI (PB0..3)", 4, {0x0102}, 0},
    {0x0401, "RS232 (PD2,3)", 2, {0x0106}, 0},
    {0x0501, "ADC (PA0..7)", 8, {0x0104}, 0},
    {0x0601, "LED (PC0..7)", 7, {0x0103}, 0},
    {0x0701, "ECL (PE2,5..7)", 4, {0x0105, 0x0106, 0x0801}, 0},
    {0x0801, "LIN (PE2,5..7)", 4, {0x0105, 0x0106, 0x0701}, 0},
    {0x0901, "CAN (PD5,6)", 2, {0x0101}, 0},
    {0x0A01, "PWM", 1, {0x0105}, 0},
};

const std::initializer_list<BlockRow> g_lVarkett = {
    {0x0101, "GPIO 1", 8, {0x0201, 0x0402, 0x0901}, 0},
    {0x0102, "GPIO 2", 7, {0x0301, 0x0A01}, 0},
    {0x0103, "GPIO 3", 7, {0x0601}, 0},
    {0x0104, "GPIO 4", 8, {0x0501}, 0},
    {0x0105, "GPIO 5", 3, {0x0701, 0x0801}, 0x07},
    {0x0106, "GPIO 6", 4, {0x0401, 0x0701, 0x0801}, 0},
    {0x0201, "I2C", 2, {0x0101}, 0},
    {0x0301, "SPI", 4, {0x0102}, 0},
    {0x0401, "RS232 1", 2, {0x0106}, 0},
    {0x0402, "RS232 2", 2, {0x0101}, 0},
    {0x0501, "ADC", 8, {0x0104}, 0},
    {0x0601, "LED", 7, {0x0103}, 0},
    {0x0A01, "PWM", 1, {0x0102}, 0},
};

// Appends a number as iDigits big-endian hex digits (its low digits when it is wider). Written digit by digit:
// a test run sends tens of thousands of telegrams in one call.
void appendHex(QString& str, quint64 uValue, int iDigits, bool bLower = false)
{
    const char* pszDigits = bLower ? "0123456789abcdef" : "0123456789ABCDEF";
    const qsizetype iStart = str.size();
    str.resize(iStart + iDigits);
    QChar* pDigits = str.data() + iStart;
    for (int i = iDigits - 1; i >= 0; --i, uValue >>= 4)
        pDigits[i] = QLatin1Char(pszDigits[uValue & 0xF]);
}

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
    str.reserve(32);
    appendHex(str, quint8(iFBlock), 2);
    appendHex(str, quint8(iInst), 2);
    appendHex(str, quint8(iFunction), 2);
    appendHex(str, quint8(iOp), 2);
    return str;
}

QString telegram(int iFBlock, int iInst, int iFunction, int iOp,
                 std::initializer_list<std::pair<quint64, int>> lFields = {}, bool bLower = false)
{
    QString str = header(iFBlock, iInst, iFunction, iOp);
    for (const auto& field : lFields)
        appendHex(str, field.first, field.second, bLower);
    return str;
}

quint64 field(QStringView text, qsizetype iPos, qsizetype iDigits, bool* pbOk = nullptr)
{
    return TelmCanState::hexField(text, iPos, iDigits, pbOk);
}

bool isHexDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    return true;
}

void registerFBlockTypes()
{
    qRegisterMetaType<FBlock*>("FBlock*");
    qRegisterMetaType<QList<FBlock*>>("QList<FBlock*>");
}

} // namespace

ConfigItemTelmCan::ConfigItemTelmCan(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                     const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey), m_translator(Translator::MODE_CAN)
{
    registerScriptTypes();
    m_eItemType = IT_TELMCAN;
    m_strDefaultPicture = g_strNoVariantPicture;
    setPixmap(m_strDefaultPicture);
    readSettings();
    if (m_strTitle.isEmpty())
        m_strTitle = getNextUnusedGroup(m_strSettingsFile, QStringLiteral("TelmCanObject"));
    buildToolBar(QStringLiteral("Configure TelmCan"), QStringLiteral("TelmCan Help"));
    setScale(0.75);
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &ConfigItemTelmCan::slotRestartFlashing);
    connect(&m_collector1, &MessageCollector::signalMessage, this, &ConfigItem::signalHMessage);
    connect(&m_collector2, &MessageCollector::signalMessage, this, &ConfigItem::signalHMessage);
}

ConfigItemTelmCan::~ConfigItemTelmCan()
{
    m_pConfigureDialog = nullptr;
    setFlashView(nullptr);
    delete std::exchange(m_pTelmCanDialog, nullptr);
    clearFBlocks();
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void ConfigItemTelmCan::registerScriptTypes()
{
    static const bool s_bDone = [] {
        registerFBlockTypes();
        Script::addTypeRegistration(&registerFBlockTypes);
        return true;
    }();
    Q_UNUSED(s_bDone);
}

void ConfigItemTelmCan::buildToolBar(const QString& strConfigureText, const QString& strHelpText)
{
    delete m_pToolBar;
    m_pToolBar = new QToolBar(m_strTitle, this);
    QAction* pConfigure = m_pToolBar->addAction(
        QIcon(createOverlayIcon(QStringLiteral("./images/configure.png"), m_strPicture)), strConfigureText);
    connect(pConfigure, &QAction::triggered, this, &ConfigItemTelmCan::slotConfigure);
    m_pToolBar->addSeparator();
    QAction* pHelp =
        m_pToolBar->addAction(QIcon(createOverlayIcon(QStringLiteral("./images/help.png"), m_strPicture)), strHelpText);
    connect(pHelp, &QAction::triggered, this, &ConfigItemTelmCan::slotHelp);
    m_pToolBar->hide();
    if (m_pProject && m_pProject->m_pMainWindow)
        m_pProject->m_pMainWindow->addToolBar(m_pToolBar);
}

QString ConfigItemTelmCan::pictureOf(device_t eDeviceType)
{
    switch (eDeviceType) {
    case DT_TELMCAN_V1:
        return QStringLiteral("./images/telmcan.png");
    case DT_TELMCAN_V2:
        return QStringLiteral("./images/telmcanv2.png");
    case DT_VARKETT:
        return QStringLiteral("./images/varkett.png");
    default:
        return g_strNoVariantPicture;
    }
}

void ConfigItemTelmCan::setDeviceType(const QString& strDeviceType)
{
    if (strDeviceType == QLatin1String("Varkett"))
        setDeviceType(DT_VARKETT);
    else if (strDeviceType == QLatin1String("telmCanV1"))
        setDeviceType(DT_TELMCAN_V1);
    else if (strDeviceType == QLatin1String("telmCanV2"))
        setDeviceType(DT_TELMCAN_V2);
    else
        setDeviceType(DT_INVALID);
}

// The variant's picture is the default one: a picture the user set on the scene stays.
void ConfigItemTelmCan::setDeviceType(device_t eDeviceType)
{
    if (eDeviceType == m_eDeviceType)
        return;
    m_eDeviceType = eDeviceType;
    buildToolBar(QStringLiteral("Configure telmCan"), QStringLiteral("telmCan Help"));
    setDefaultPicture(pictureOf(eDeviceType));
    clearFBlocks();
    buildFBlocks();
}

void ConfigItemTelmCan::clearFBlocks()
{
    qDeleteAll(m_lFBlocks);
    m_lFBlocks.clear();
}

void ConfigItemTelmCan::buildFBlocks()
{
    const std::initializer_list<BlockRow>* plRows = nullptr;
    if (m_eDeviceType == DT_TELMCAN_V1)
        plRows = &g_lTelmCanV1;
    else if (m_eDeviceType == DT_TELMCAN_V2)
        plRows = &g_lTelmCanV2;
    else if (m_eDeviceType == DT_VARKETT)
        plRows = &g_lVarkett;
    if (!plRows)
        return;
    for (const BlockRow& row : *plRows) {
        auto* pBlock = new FBlock(quint8(row.uKey >> 8), quint8(row.uKey & 0xFF), row.uPinCount);
        pBlock->m_strName = QString::fromLatin1(row.pszName);
        pBlock->m_lConflictKeys = QList<quint16>(row.lConflicts.begin(), row.lConflicts.end());
        pBlock->m_uInterruptMask = row.uMask;
        m_lFBlocks.append(pBlock);
    }
}

void ConfigItemTelmCan::setFileName(const QString& strSettingsFile)
{
    ConfigItem::setFileName(strSettingsFile);
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->setFileName(strSettingsFile);
}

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
        m_bI2cSpy = !m_bI2cMaster && !m_bI2cSlave;
        m_bI2cHwMode = settings.value(QStringLiteral("FBI2cInternalPullup"), false).toBool();
    }
    readSerialChannel(QStringLiteral("-RS232_1"), m_collector1, m_serial1);
    readSerialChannel(QStringLiteral("-RS232_2"), m_collector2, m_serial2);
    m_uAdcSampleTime = quint16(settings.value(QStringLiteral("FBAdcSampleTime"), 0).toString().toUInt());
    for (int i = 0; i < 8; ++i) {
        m_aAdcLabel[i] = settings.value(QStringLiteral("FBAdcLabel%1").arg(i)).toString();
        m_aAdcMaxValue[i] = settings.value(QStringLiteral("FBAdcMaxValue%1").arg(i), 0).toString().toFloat();
        m_aAdcTx[i] = settings.value(QStringLiteral("FBAdcTx%1").arg(i), false).toBool();
    }
    m_strCanDbcFile = settings.value(QStringLiteral("FBCanDbcFile")).toString();
    m_state.m_uCanBaudRate = quint16(settings.value(QStringLiteral("FBCanBaudRate"), 0).toInt());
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
    if (m_strItemName.isEmpty())
        return;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    settings.setValue(QStringLiteral("FBlockActivity"), m_strFBlockActivity);
    settings.setValue(QStringLiteral("FBGpioFunctions"), m_strGpioFunctions);
    settings.setValue(QStringLiteral("FBGpioStates"), m_strGpioStates);
}

void ConfigItemTelmCan::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::startDevice");
    m_bStartPending = true;
    FBControl_OpenConnection_Start(true);
}

void ConfigItemTelmCan::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::stopDevice");
    endFlashingOnDeviceStop();
    if (m_eDeviceType == DT_TELMCAN_V1 || m_eDeviceType == DT_TELMCAN_V2) {
        slotCloseCanDb();
        FBControl_OpenConnection_Start(false);
    } else if (m_eDeviceType == DT_VARKETT) {
        FBControl_OpenConnection_Start(false);
    }
    m_bStartPending = false;
    m_lI2cSlaveAnswers.clear();
    // A trace cut off by the stop cannot be completed by the next connection.
    m_state.traceReset();
}

void ConfigItemTelmCan::startSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::startSimulation");
}

void ConfigItemTelmCan::stopSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::stopSimulation");
}

void ConfigItemTelmCan::receiveCommand(Message mMsg)
{
    Q_EMIT signalVCommand(mMsg);
}

void ConfigItemTelmCan::receiveMessage(Message mMsg)
{
    Q_EMIT signalVMessage(mMsg);
}

void ConfigItemTelmCan::receiveResponse(Message mMsg)
{
    Q_EMIT signalVResponse(mMsg);
}

void ConfigItemTelmCan::processResponse(Message mMsg)
{
    sendResponse(mMsg);
}

// The dialog is made once and kept: later requests show it again with what it held.
void ConfigItemTelmCan::slotConfigure()
{
    if (!m_pTelmCanDialog) {
        m_pTelmCanDialog = new ConfigureComDeviceTelmCan(m_strSettingsFile, m_strSettingsKey, this);
        m_pConfigureDialog = m_pTelmCanDialog;
        setFlashView(m_pTelmCanDialog);
        connect(&m_collector1, &MessageCollector::signalMessage, m_pTelmCanDialog,
                &ConfigureComDeviceTelmCan::slotRs232_1MessageReceived);
        connect(&m_collector2, &MessageCollector::signalMessage, m_pTelmCanDialog,
                &ConfigureComDeviceTelmCan::slotRs232_2MessageReceived);
    }
    m_pTelmCanDialog->slotChangeDeviceType(int(m_eDeviceType));
    m_pTelmCanDialog->setName(m_strTitle);
    m_pTelmCanDialog->setVisible(true);
    m_pTelmCanDialog->raise();
    m_pTelmCanDialog->activateWindow();
}

void ConfigItemTelmCan::showFBlocksInDialog()
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotShowFBlocks();
}

void ConfigItemTelmCan::showGpioInDialog(bool bConfiguration, bool bClear)
{
    if (!m_pTelmCanDialog)
        return;
    if (bConfiguration)
        m_pTelmCanDialog->slotShowGpioConfiguration();
    m_pTelmCanDialog->slotShowGpioStates(bClear);
}

void ConfigItemTelmCan::showLedsInDialog()
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotShowLeds();
}

void ConfigItemTelmCan::showAdcInDialog()
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotShowAdcValues();
}

void ConfigItemTelmCan::showPwmInDialog()
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotShowPwmValue();
}

void ConfigItemTelmCan::showCanInDialog()
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotShowCanConfiguration();
}

void ConfigItemTelmCan::showRs232ConfigurationInDialog(uchar uInst, uint uBaudRate, uchar uDataBits, uchar uParity,
                                                       uchar uStopBits, ushort uDelayTime)
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotRs232ShowConfiguration(uInst, uBaudRate, uDataBits, uParity, uStopBits, uDelayTime);
}

void ConfigItemTelmCan::showI2cMessageInDialog(const QString& strPayload)
{
    if (m_pTelmCanDialog)
        m_pTelmCanDialog->slotI2cMessageReceived(strPayload);
}

void ConfigItemTelmCan::slotHelp()
{
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/pageTelmCanObject.html"));
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ConfigItemTelmCan::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    pEvent->accept();
    if (pEvent->type() == QEvent::GraphicsSceneMouseDoubleClick)
        slotConfigure();
}

void ConfigItemTelmCan::slotReconnect(QString strDevice)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotReconnect:") << strDevice;
    Q_EMIT signalVCommand(
        Message(QString(), QString(), QDateTime::currentDateTime(), strDevice, QStringLiteral("reconnect")));
    FBControl_OpenConnection_Start(true);
}

// ---- block queries

FBlock* ConfigItemTelmCan::controlGetFBlock(ushort uFBlockKey)
{
    for (FBlock* pBlock : std::as_const(m_lFBlocks)) {
        if (pBlock->m_uKey == uFBlockKey)
            return pBlock;
    }
    return nullptr;
}

QList<FBlock*> ConfigItemTelmCan::controlGetFBlockList()
{
    return m_lFBlocks;
}

QString ConfigItemTelmCan::controlGetFBlockName(ushort uFBlockKey)
{
    const FBlock* pBlock = controlGetFBlock(uFBlockKey);
    return pBlock ? pBlock->m_strName : QString();
}

bool ConfigItemTelmCan::controlIsFBlockActive(ushort uFBlockKey)
{
    for (const FBlock* pBlock : std::as_const(m_lFBlocks)) {
        if (pBlock->m_uKey == uFBlockKey && pBlock->m_bActive)
            return true;
    }
    return false;
}

bool ConfigItemTelmCan::controlIsFBlockActive(uchar uFBlockId, uchar uInstId)
{
    if (uInstId == 0) {
        for (const FBlock* pBlock : std::as_const(m_lFBlocks)) {
            if (pBlock->m_uFBlockId == uFBlockId && pBlock->m_bActive)
                return true;
        }
        return false;
    }
    if (uInstId == 255) {
        bool bAny = false;
        for (const FBlock* pBlock : std::as_const(m_lFBlocks)) {
            if (pBlock->m_uFBlockId != uFBlockId)
                continue;
            bAny = true;
            if (!pBlock->m_bActive)
                return false;
        }
        return bAny;
    }
    return controlIsFBlockActive(ushort(uFBlockId * 256 + uInstId));
}

bool ConfigItemTelmCan::controlIsFBlockStartable(ushort uFBlockKey)
{
    return controlGetFBlockBlocker(uFBlockKey).isEmpty();
}

QList<FBlock*> ConfigItemTelmCan::controlGetFBlockBlocker(ushort uFBlockKey)
{
    QList<FBlock*> lBlockers;
    for (FBlock* pBlock : std::as_const(m_lFBlocks)) {
        if (pBlock->m_bActive && pBlock->m_lConflictKeys.contains(uFBlockKey))
            lBlockers.append(pBlock);
    }
    return lBlockers;
}

// ---- commands

void ConfigItemTelmCan::sendTelegram(const QString& strTelegram)
{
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
    sendTelegram(QStringLiteral("000101000") + (bOpen ? QLatin1Char('1') : QLatin1Char('0')));
}

void ConfigItemTelmCan::FBControl_ControlFBlock_Set(uchar FBlockID, uchar InstID, uchar Enable)
{
    sendTelegram(telegram(0, 1, 2, 0, {{FBlockID, 2}, {InstID, 2}, {Enable, 2}}));
}

bool ConfigItemTelmCan::FBControl_ControlFBlock_Set(QString strFBlockActivity)
{
    bool bSent = false;
    for (qsizetype i = 0; i < strFBlockActivity.size(); i += 6) {
        const quint16 uKey = quint16(field(strFBlockActivity, i, 4));
        const bool bActive = field(strFBlockActivity, i + 4, 2) != 0;
        const FBlock* pBlock = controlGetFBlock(uKey);
        if (!pBlock || pBlock->m_bActive == bActive)
            continue;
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
    sendTelegram(QStringLiteral("00010601"));
}

void ConfigItemTelmCan::FBControl_TestPerformance_Get(ushort n)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_TestPerformance_Get");
    sendTelegram(telegram(0, 1, 5, 1, {{n, 4}}));
}

void ConfigItemTelmCan::FBControl_TestPerformance_SetGet(ushort n)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBControl_TestPerformance_SetGet");
    // The telegrams leave at once and share one time stamp.
    Message msg(QString(), QString(), QDateTime::currentDateTime(), QString(), QString());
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
    sendTelegram(telegram(1, InstID, 0, 0, {{Pin, 2}, {Function, 2}}));
}

bool ConfigItemTelmCan::FBGpio_Init_Set(QString strPortFunction)
{
    bool bSent = false;
    for (qsizetype i = 0; i < strPortFunction.size(); i += 6) {
        const quint8 uPort = quint8(field(strPortFunction, i, 2));
        const quint8 uPin = quint8(field(strPortFunction, i + 2, 2));
        const quint8 uFunction = quint8(field(strPortFunction, i + 4, 2));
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
    const QString strTelegram = QStringLiteral("02010100") + hexOf(Address, 2) + strPayload;
    if (m_bI2cMaster)
        sendTelegram(strTelegram);
    else if (m_bI2cSlave)
        m_lI2cSlaveAnswers.append(strTelegram);
}

void ConfigItemTelmCan::FBI2c_Message_Get(uchar Address, uchar Length)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBI2c_Message_Get:") << Address << QStringLiteral(":")
                       << Length;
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
    if (InstID != 1 && InstID != 2)
        return;
    const SerialChannel& channel = InstID == 1 ? m_serial1 : m_serial2;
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
    const MessageCollector& collector = InstID == 2 ? m_collector2 : m_collector1;
    QString strText = strPayload;
    if (collector.m_bBinaryMode && collector.m_bLineMode)
        strText += collector.m_strLineDelimiterSend;
    sendTelegram(header(4, InstID, 1, 0) + QString::fromLatin1(strText.toUtf8().toHex()));
}

void ConfigItemTelmCan::FBAdc_Init_Set(ushort uSampleTime)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::FBAdc_Init_Set: ") << uSampleTime;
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
    if (uDlc > 8)
        uDlc = 8;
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
    sendTelegram(telegram(9, 1, 1, 0, {{Extended ? 1u : 0u, 2}, {ID, 8}, {DLC, 2}}) + strData);
}

void ConfigItemTelmCan::FBCan_DefineTxMessage_Set(bool Active, uchar SequenceOffset, uchar SequenceLength,
                                                  ushort Cycle, bool Extended, uint ID, uchar DLC, QString Payload)
{
    QString strData;
    if (!canPayload("FBCan_DefineTxMessage_Set", DLC, Payload, strData))
        return;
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
