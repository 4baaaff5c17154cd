// The adapter object's life on the scene: its variant and picture, start and stop, its dialog and the
// function blocks it mirrors.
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

// The picture for DT_INVALID and any other value that pictureOf does not know; the constructor
// also starts every item with it.
const QString g_strNoVariantPicture = QStringLiteral("./images/unknown-comdevice.png");

// One function block of a variant. The key's high byte becomes the block id and its low byte the
// instance id. lConflicts lists keys that cannot start while this block is active, and uMask is
// copied to the block's interrupt mask.
struct BlockRow
{
    quint16 uKey;
    const char* pszName;
    quint8 uPinCount;
    std::initializer_list<quint16> lConflicts;
    quint8 uMask;
};

// Conflicts are read from the active block's side: in this table an active 0x0101 blocks 0x0201,
// 0x0402 and 0x0901, whatever the rows of those blocks say.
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

// Registered so that FBlock* and QList<FBlock*> can travel through meta-type based signals and
// script calls.
void registerFBlockTypes()
{
    qRegisterMetaType<FBlock*>("FBlock*");
    qRegisterMetaType<QList<FBlock*>>("QList<FBlock*>");
}

} // namespace

// Order matters here: the script types are registered before anything else runs. The default
// picture is set before readSettings, so the item always has a picture. A title missing from the
// settings becomes the next unused group name, and the toolbar is built only after that because it
// takes m_strTitle as its name. The single-shot answer timer restarts flashing, and both serial
// collectors forward their messages to signalHMessage.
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

// m_pConfigureDialog and the flash view point at the same dialog, so both are cleared before the
// single delete. std::exchange nulls the member before the dialog is destroyed.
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
    // A function-local static runs its initialiser once per process, even when several items are
    // constructed. The function is called now and also handed to Script for later registrations.
    static const bool s_bDone = [] {
        registerFBlockTypes();
        Script::addTypeRegistration(&registerFBlockTypes);
        return true;
    }();
    Q_UNUSED(s_bDone);
}

void ConfigItemTelmCan::buildToolBar(const QString& strConfigureText, const QString& strHelpText)
{
    // Deleting the old toolbar first lets setDeviceType call this again without leaving a stale
    // toolbar behind. The icons overlay m_strPicture as it is at the time of the call.
    delete m_pToolBar;
    m_pToolBar = new QToolBar(m_strTitle, this);
    QAction* pConfigure = m_pToolBar->addAction(
        QIcon(createOverlayIcon(QStringLiteral("./images/configure.png"), m_strPicture)), strConfigureText);
    connect(pConfigure, &QAction::triggered, this, &ConfigItemTelmCan::slotConfigure);
    m_pToolBar->addSeparator();
    QAction* pHelp =
        m_pToolBar->addAction(QIcon(createOverlayIcon(QStringLiteral("./images/help.png"), m_strPicture)), strHelpText);
    connect(pHelp, &QAction::triggered, this, &ConfigItemTelmCan::slotHelp);
    // The toolbar stays hidden, and it is added to the main window only when the project has one.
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
    // Any name other than these three becomes DT_INVALID, which leaves the item with no function
    // blocks.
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
    // An unchanged variant returns here, so its blocks keep their active flags and the toolbar is
    // not rebuilt.
    if (eDeviceType == m_eDeviceType)
        return;
    m_eDeviceType = eDeviceType;
    buildToolBar(QStringLiteral("Configure telmCan"), QStringLiteral("telmCan Help"));
    setDefaultPicture(pictureOf(eDeviceType));
    // Clearing comes before building; otherwise the new rows would be appended to the old blocks.
    clearFBlocks();
    buildFBlocks();
}

void ConfigItemTelmCan::clearFBlocks()
{
    // The item owns its FBlocks. qDeleteAll frees them, and clear drops the pointers that would
    // otherwise dangle.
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
    // DT_INVALID and unknown variants leave m_lFBlocks empty, so every query below finds nothing.
    if (!plRows)
        return;
    for (const BlockRow& row : *plRows) {
        // For example, key 0x0A01 gives block id 0x0A and instance 0x01.
        auto* pBlock = new FBlock(quint8(row.uKey >> 8), quint8(row.uKey & 0xFF), row.uPinCount);
        pBlock->m_strName = QString::fromLatin1(row.pszName);
        pBlock->m_lConflictKeys = QList<quint16>(row.lConflicts.begin(), row.lConflicts.end());
        pBlock->m_uInterruptMask = row.uMask;
        m_lFBlocks.append(pBlock);
    }
}

void ConfigItemTelmCan::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::startDevice");
    // The pending flag is set before the open telegram is sent.
    m_bStartPending = true;
    FBControl_OpenConnection_Start(true);
}

void ConfigItemTelmCan::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::stopDevice");
    // Any flashing run is ended before the connection closes. The CAN database is closed only for
    // the two TelmCan variants, and DT_INVALID sends no close at all.
    endFlashingOnDeviceStop();
    if (m_eDeviceType == DT_TELMCAN_V1 || m_eDeviceType == DT_TELMCAN_V2) {
        slotCloseCanDb();
        FBControl_OpenConnection_Start(false);
    } else if (m_eDeviceType == DT_VARKETT) {
        FBControl_OpenConnection_Start(false);
    }
    m_bStartPending = false;
    // Stored I2C slave answers and the pending start are cleared for every variant.
    m_lI2cSlaveAnswers.clear();
    // A trace cut off by the stop cannot be completed by the next connection.
    m_state.traceReset();
}

void ConfigItemTelmCan::startSimulation()
{
    // Simulation does nothing here apart from logging.
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::startSimulation");
}

void ConfigItemTelmCan::stopSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::stopSimulation");
}

// The three receive slots re-emit the message unchanged on the matching signal, and
// processResponse passes it back out with sendResponse.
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
        // Only the first call creates the dialog, registers it as the configure dialog and the
        // flash view, and connects it to both serial collectors. Later calls skip this block, so
        // these connections are never duplicated.
        m_pTelmCanDialog = new ConfigureComDeviceTelmCan(m_strSettingsFile, m_strSettingsKey, this);
        m_pConfigureDialog = m_pTelmCanDialog;
        setFlashView(m_pTelmCanDialog);
        connect(&m_collector1, &MessageCollector::signalMessage, m_pTelmCanDialog,
                &ConfigureComDeviceTelmCan::slotRs232_1MessageReceived);
        connect(&m_collector2, &MessageCollector::signalMessage, m_pTelmCanDialog,
                &ConfigureComDeviceTelmCan::slotRs232_2MessageReceived);
    }
    // Each request pushes the current variant and title, so the dialog follows changes made while
    // it was hidden.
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
    // The GPIO configuration is refreshed only on request, while the states are refreshed on every
    // call.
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
    // The help page is looked up under the program path, not the current directory.
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/pageTelmCanObject.html"));
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ConfigItemTelmCan::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // The event is accepted whatever its type; only a real double click opens the dialog.
    pEvent->accept();
    if (pEvent->type() == QEvent::GraphicsSceneMouseDoubleClick)
        slotConfigure();
}

void ConfigItemTelmCan::slotReconnect(QString strDevice)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotReconnect:") << strDevice;
    // A "reconnect" command naming the device is emitted before the open-connection telegram is
    // sent again.
    Q_EMIT signalVCommand(
        Message(QString(), QString(), QDateTime::currentDateTime(), strDevice, QStringLiteral("reconnect")));
    FBControl_OpenConnection_Start(true);
}

// ---- block queries

FBlock* ConfigItemTelmCan::controlGetFBlock(ushort uFBlockKey)
{
    // This is a linear search that returns the first block with the key, or null.
    // controlGetFBlockName turns that null into an empty string.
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
    // Instance 0 asks whether any instance of the block id is active.
    if (uInstId == 0) {
        for (const FBlock* pBlock : std::as_const(m_lFBlocks)) {
            if (pBlock->m_uFBlockId == uFBlockId && pBlock->m_bActive)
                return true;
        }
        return false;
    }
    // Instance 255 asks whether all instances are active. It is false when the id has no blocks at
    // all, and it stops at the first inactive one.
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
    // Any other instance forms the key as id * 256 + instance; for example, id 1 and instance 2
    // give 0x0102.
    return controlIsFBlockActive(ushort(uFBlockId * 256 + uInstId));
}

bool ConfigItemTelmCan::controlIsFBlockStartable(ushort uFBlockKey)
{
    // A block can start only when no active block lists its key among its conflicts.
    return controlGetFBlockBlocker(uFBlockKey).isEmpty();
}

QList<FBlock*> ConfigItemTelmCan::controlGetFBlockBlocker(ushort uFBlockKey)
{
    QList<FBlock*> lBlockers;
    // Only active blocks are searched, and the key is looked up in each one's own conflict list.
    // For example, on a TelmCan V1 with 0x0101 active, asking about 0x0901 returns that 0x0101
    // block.
    for (FBlock* pBlock : std::as_const(m_lFBlocks)) {
        if (pBlock->m_bActive && pBlock->m_lConflictKeys.contains(uFBlockKey))
            lBlockers.append(pBlock);
    }
    return lBlockers;
}
