// Cuts received bytes into DLT messages and renders them as text, loads the FIBEX descriptions, and
// builds the control requests sent at connect or on a script's call.
#include "translation/configitemdltobject.h"

#include "app/globals.h"
#include "app/hextext.h"
#include "app/mainwindow.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "translation/configuredltobject.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QtEndian>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstring>

namespace {

// ECU id written into the storage header and into the extra header field of every control request.
constexpr char kEcuId[] = "TELM";
// Header type and message info byte of every control request, written as they stand.
constexpr quint8 kRequestHtyp = 0x35;
constexpr quint8 kRequestMsin = 0x16;
// The storage header is built in front of the request in headerbuffer but never sent.
constexpr int kStorageHeaderSize = sizeof(DltStorageHeader);
// Standard header, ECU id and timestamp, extended header.
constexpr int kRequestHeaderSize = 4 + 8 + 10;
// Lowest service id SendInjection accepts (0xFFF is 4095).
constexpr quint32 kFirstInjectionService = 0xFFF;
// Four-byte interface name that ends the setting and log info payloads.
constexpr char kComInterface[] = "remo";

// Appends u as four bytes, least significant first: 0x00000FFF gives FF 0F 00 00.
void appendU32(QByteArray* pba, quint32 u)
{
    const char a[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    pba->append(a, 4);
}

// A 1..4-character id padded with zero bytes to four, as dlt_set_id writes it.
void appendId(QByteArray* pba, const QString& strId)
{
    char aId[DLT_ID_SIZE] = {};
    dlt_set_id(aId, strId.toLatin1().constData());
    pba->append(aId, DLT_ID_SIZE);
}

// The four-byte service id with which every control payload starts.
QByteArray servicePayload(quint32 uService)
{
    QByteArray ba;
    appendU32(&ba, uService);
    return ba;
}

// A setting for one context: service id, application and context id, the value, the interface it came on.
QByteArray contextSettingPayload(quint32 uService, const QString& strApp, const QString& strCon, int iValue)
{
    // Layout of 4 + 4 + 4 + 1 + 4 = 17 bytes; only the low byte of the value is kept, so 256 is
    // sent as 0.
    QByteArray ba = servicePayload(uService);
    appendId(&ba, strApp);
    appendId(&ba, strCon);
    ba.append(char(iValue & 0xFF));
    ba.append(kComInterface, 4);
    return ba;
}

// A default setting: service id, the value, the interface it came on.
QByteArray defaultSettingPayload(quint32 uService, int iValue)
{
    // Layout of 4 + 1 + 4 = 9 bytes.
    QByteArray ba = servicePayload(uService);
    ba.append(char(iValue & 0xFF));
    ba.append(kComInterface, 4);
    return ba;
}

} // namespace

ConfigItemDltObject::ConfigItemDltObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                         const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    // Settings are read before the title check, so a stored title is kept; only an empty one gets
    // the next unused "Dlt" group name, and the toolbar is built after that because it takes the
    // title.
    m_eItemType = IT_DLT;
    m_strDefaultPicture = QStringLiteral("./images/dltsg.png");
    setPixmap(m_strDefaultPicture);
    readSettings();
    if (m_strTitle.isEmpty())
        m_strTitle = getNextUnusedGroup(m_strSettingsFile, QStringLiteral("Dlt"));
    buildToolBar();
    setScale(0.75);
}

ConfigItemDltObject::~ConfigItemDltObject()
{
    // m_pConfigureDialog points at the same dialog as m_pConfigureDltObject, so it is cleared
    // before that dialog is deleted.
    m_pConfigureDialog = nullptr;
    delete m_pConfigureDltObject;
    m_pConfigureDltObject = nullptr;
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void ConfigItemDltObject::buildToolBar()
{
    // The bar stays hidden and is added to the main window only when the project has one.
    m_pToolBar = new QToolBar(m_strTitle, this);
    QAction* pConfigure = m_pToolBar->addAction(
        QIcon(createOverlayIcon(QStringLiteral("./images/configure.png"), m_strPicture)),
        QStringLiteral("Configure DltObject"));
    connect(pConfigure, &QAction::triggered, this, &ConfigItemDltObject::slotConfigure);
    m_pToolBar->addSeparator();
    QAction* pHelp = m_pToolBar->addAction(QIcon(QStringLiteral("./images/help.png")), QStringLiteral("DltObject Help"));
    connect(pHelp, &QAction::triggered, this, &ConfigItemDltObject::slotHelp);
    m_pToolBar->hide();
    if (m_pProject && m_pProject->m_pMainWindow)
        m_pProject->m_pMainWindow->addToolBar(m_pToolBar);
}

void ConfigItemDltObject::setFileName(const QString& strSettingsFile)
{
    ConfigItem::setFileName(strSettingsFile);
    // The open dialog follows the item to the new settings file.
    if (m_pConfigureDltObject)
        m_pConfigureDltObject->setFileName(strSettingsFile);
}

void ConfigItemDltObject::readSettings()
{
    ConfigItem::readSettings();
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strItemName);
        // Defaults: log level 4, trace status 0, verbose mode 1, reconnect timeout 5; the software
        // version, log level and update requests are on.
        m_iDefaultLogLevel = settings.value(QStringLiteral("DefaultLogLevel"), 4).toInt();
        m_iDefaultTraceStatus = settings.value(QStringLiteral("DefaultTraceStatus"), 0).toInt();
        m_iVerboseMode = settings.value(QStringLiteral("VerboseMode"), 1).toInt();
        m_bTimingPakets = settings.value(QStringLiteral("TimingPakets"), false).toBool();
        m_bGetLogInfo = settings.value(QStringLiteral("GetLogInfo"), false).toBool();
        m_bGetSwVersion = settings.value(QStringLiteral("GetSwVersion"), true).toBool();
        m_bSetLogLevel = settings.value(QStringLiteral("SetLogLevel"), true).toBool();
        m_bUpdateData = settings.value(QStringLiteral("UpdateData"), true).toBool();
        m_bSendSerialHeader = settings.value(QStringLiteral("SendSerialHeader"), false).toBool();
        m_bSyncToSerialHeader = settings.value(QStringLiteral("SyncToSerialHeader"), false).toBool();
        m_bAutoReconnect = settings.value(QStringLiteral("AutoReconnect"), false).toBool();
        m_iAutoReconnectTimeout = settings.value(QStringLiteral("AutoReconnectTimeout"), 5).toInt();
        m_strFibexFile = settings.value(QStringLiteral("FibexFile")).toString();
        settings.endGroup();
    }
    // The FIBEX file is loaded again on every read, so a path changed in the dialog takes effect
    // after its OK.
    loadFibex();
}

void ConfigItemDltObject::loadFibex()
{
    // With no FIBEX path nothing is loaded and no warning is shown.
    if (m_strFibexFile.isEmpty())
        return;
    // A relative path is resolved against the settings file's folder; an absolute one stays as it
    // is.
    const QString strPath = QFileInfo(m_strSettingsFile).absoluteDir().absoluteFilePath(m_strFibexFile);
    if (m_nonverbosePlugin.loadConfig(strPath))
        return;
    // Not from inside the read: the box would run an event loop in the middle of a connect or an OK.
    if (m_bFibexWarningPending)
        return;
    m_bFibexWarningPending = true;
    QTimer::singleShot(0, this, &ConfigItemDltObject::showFibexWarning);
}

void ConfigItemDltObject::showFibexWarning()
{
    // The flag is cleared first so a later failure can queue a new warning.
    m_bFibexWarningPending = false;
    MsgBox::warning(nullptr, QStringLiteral("DltObject"),
                    QStringLiteral("Error on reading Fibex File:\n%1\n").arg(m_strFibexFile));
}

// The dialog's fields reach the file only while its OK runs; any other write (a save, a move) keeps what was
// confirmed.
void ConfigItemDltObject::writeSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::writeSettings: m_strFileName") << m_strSettingsFile;
    // Only while the dialog's OK runs do its fields get written; an empty item name is first taken
    // from the file so the base write finds its group.
    const bool bRunningOk = m_pConfigureDltObject && m_pConfigureDltObject->isRunningOk();
    if (bRunningOk && m_strItemName.isEmpty()) {
        Settings settings(m_strSettingsFile);
        m_strItemName = settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
    }
    ConfigItem::writeSettings();
    if (bRunningOk)
        m_pConfigureDltObject->writeSettings(QString(), QString());
}

void ConfigItemDltObject::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::startDevice");
    // Bytes left from the last connection must not corrupt the first message of this one.
    m_streamBuffer.clear();
    // Requests at connect go in this order: software version, default log level, default trace
    // status, verbose mode, timing packets, log info.
    if (m_bGetSwVersion)
        controlMessage_GetSoftwareVersion();
    if (m_bSetLogLevel) {
        controlMessage_SetDefaultLogLevel(m_iDefaultLogLevel);
        controlMessage_SetDefaultTraceStatus(m_iDefaultTraceStatus);
        controlMessage_SetVerboseMode(m_iVerboseMode);
    }
    // Always sent, as enable or disable.
    controlMessage_SetTimingPackets(m_bTimingPakets);
    if (m_bGetLogInfo)
        controlMessage_GetLogInfo();
}

void ConfigItemDltObject::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::stopDevice");
    finishStream();
}

void ConfigItemDltObject::finishStream()
{
    // The buffer is told the stream ended, what it still yields is sent with the fields of the
    // last received message, then buffer and message are reset so the next connection starts
    // empty.
    m_streamBuffer.endStream();
    sendMessages(m_mLastReceived);
    m_streamBuffer.clear();
    m_mLastReceived = Message();
}

void ConfigItemDltObject::startSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::startSimulation");
}

void ConfigItemDltObject::stopSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::stopSimulation");
}

void ConfigItemDltObject::receiveCommand(Message mMsg)
{
    Q_UNUSED(mMsg);
}

void ConfigItemDltObject::receiveResponse(Message mMsg)
{
    processResponse(mMsg);
}

void ConfigItemDltObject::receiveMessage(Message mMsg)
{
    processMessage(mMsg);
}

void ConfigItemDltObject::processCommand(Message mMsg)
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::processCommand:") << mMsg.m_strPayload;
}

void ConfigItemDltObject::receiveStreamEnd(Message mMsg)
{
    Q_UNUSED(mMsg);
    finishStream();
}

void ConfigItemDltObject::processMessage(Message mMsg)
{
    // A stream end marker only flushes; its payload is ignored.
    if (mMsg.m_bStreamEnd) {
        finishStream();
        return;
    }
    // A text payload must be an even run of hex digits; bad text drops the whole message and
    // leaves the buffer untouched, while a byte payload is appended as it is.
    if (!mMsg.m_strPayload.isEmpty()) {
        QByteArray baBytes;
        if (!decodeStrictHex(mMsg.m_strPayload, baBytes)) {
            qWarning().noquote() << QStringLiteral("ConfigItemDltObject::processMessage: %1: text is not an even run "
                                                   "of hexadecimal digits, %2 characters ignored")
                                        .arg(m_strTitle)
                                        .arg(mMsg.m_strPayload.size());
            return;
        }
        m_streamBuffer.append(baBytes);
    } else {
        m_streamBuffer.append(mMsg.m_baPayload);
    }
    // Kept so finishStream can send trailing messages with the same fields.
    m_mLastReceived = mMsg;
    // Every complete message now in the buffer is sent; an incomplete tail waits for more bytes.
    sendMessages(mMsg);
}

// mMsg is a local copy: each DLT message replaces only its payload text, all other fields stay
// those of the received message.
void ConfigItemDltObject::sendMessages(Message mMsg)
{
    DltMessage msg;
    dlt_message_init(&msg, 0);
    while (m_streamBuffer.nextMessage(&msg)) {
        mMsg.m_strPayload = m_dltText.text(msg, &m_nonverbosePlugin);
        sendMessage(mMsg);
    }
    dlt_message_free(&msg, 0);
}

void ConfigItemDltObject::processResponse(Message mMsg)
{
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::processResponse:") << mMsg.m_strPayload;
    // Responses are forwarded unchanged.
    ConfigItem::sendResponse(mMsg);
}

void ConfigItemDltObject::slotConfigure()
{
    // The dialog is created once and reused, and shown without blocking.
    if (!m_pConfigureDltObject) {
        m_pConfigureDltObject = new ConfigureDltObject(m_strSettingsFile, m_strSettingsKey, this);
        m_pConfigureDialog = m_pConfigureDltObject;
    }
    m_pConfigureDltObject->setName(m_strTitle);
    m_pConfigureDltObject->setVisible(true);
    m_pConfigureDltObject->raise();
    m_pConfigureDltObject->activateWindow();
    if (m_pConfigureDltObject->result() == QDialog::Accepted)
        readSettings();
}

void ConfigItemDltObject::slotHelp()
{
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/pageDltObject.html"));
    qDebug().noquote() << QStringLiteral("ConfigItemDltObject::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ConfigItemDltObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // Accepted so the scene does not pass the double click on.
    pEvent->accept();
    slotConfigure();
}

QByteArray ConfigItemDltObject::controlRequestBytes(const QByteArray& baPayload, const QString& strAppId,
                                                    const QString& strConId) const
{
    // Header layout in headerbuffer: storage header, then the 4-byte standard header, 8 bytes of
    // ECU id and timestamp, and the 10-byte extended header, 22 bytes in all after the storage
    // header.
    DltMessage msg;
    dlt_message_init(&msg, 0);
    msg.storageheader = reinterpret_cast<DltStorageHeader*>(msg.headerbuffer);
    dlt_set_storageheader(msg.storageheader, kEcuId);
    msg.standardheader = reinterpret_cast<DltStandardHeader*>(msg.headerbuffer + kStorageHeaderSize);
    msg.standardheader->htyp = kRequestHtyp;
    msg.standardheader->mcnt = 0;
    dlt_set_id(msg.headerextra.ecu, kEcuId);
    msg.headerextra.tmsp = dlt_uptime();
    dlt_message_set_extraparameters(&msg, 0);
    msg.extendedheader = reinterpret_cast<DltExtendedHeader*>(msg.headerbuffer + kStorageHeaderSize + 4 + 8);
    msg.extendedheader->msin = kRequestMsin;
    msg.extendedheader->noar = 1;
    // An empty id falls back to "APP" or "CON"; longer ids are cut to four characters by
    // dlt_set_id.
    dlt_set_id(msg.extendedheader->apid,
               strAppId.isEmpty() ? "APP" : strAppId.toLatin1().constData());
    dlt_set_id(msg.extendedheader->ctid,
               strConId.isEmpty() ? "CON" : strConId.toLatin1().constData());
    msg.headersize = kStorageHeaderSize + kRequestHeaderSize;
    // The length counts the 22 header bytes plus the payload, stored big-endian: a 9-byte default
    // setting gives 31.
    const int iLength = kRequestHeaderSize + int(baPayload.size());
    msg.standardheader->len = qToBigEndian(quint16(iLength));
    QByteArray baBytes;
    baBytes.reserve(4 + iLength);
    // The four serial header bytes come first only when the setting is on; the reserve leaves room
    // for them.
    if (m_bSendSerialHeader)
        baBytes.append("DLS\x01", 4);
    // Only the bytes after the storage header are sent.
    baBytes.append(reinterpret_cast<const char*>(msg.headerbuffer) + kStorageHeaderSize, kRequestHeaderSize);
    baBytes.append(baPayload);
    dlt_message_free(&msg, 0);
    return baBytes;
}

void ConfigItemDltObject::controlMessage_SendControlMessage(DltMessage& msg, QString appid, QString contid)
{
    // A null data buffer gives an empty payload.
    const QByteArray baPayload(reinterpret_cast<const char*>(msg.databuffer), msg.databuffer ? msg.datasize : 0);
    sendResponse(Message(QString(), QString(), QDateTime(), controlRequestBytes(baPayload, appid, contid), QString()));
}

void ConfigItemDltObject::sendControlPayload(const QByteArray& baPayload)
{
    DltMessage msg;
    dlt_message_init(&msg, 0);
    // The message only borrows the array's bytes, which are read and copied, never written.
    msg.databuffer = reinterpret_cast<uint8_t*>(const_cast<char*>(baPayload.constData()));
    msg.datasize = int32_t(baPayload.size());
    controlMessage_SendControlMessage(msg, QString(), QString());
    // The payload belongs to the byte array, not to the message.
    msg.databuffer = nullptr;
    msg.databuffersize = 0;
    dlt_message_free(&msg, 0);
}

void ConfigItemDltObject::controlMessage_SetLogLevel(QString app, QString con, int log_level)
{
    sendControlPayload(contextSettingPayload(DLT_SERVICE_ID_SET_LOG_LEVEL, app, con, log_level));
}

void ConfigItemDltObject::controlMessage_SetDefaultLogLevel(int status)
{
    sendControlPayload(defaultSettingPayload(DLT_SERVICE_ID_SET_DEFAULT_LOG_LEVEL, status));
}

void ConfigItemDltObject::controlMessage_SetTraceStatus(QString app, QString con, int active)
{
    sendControlPayload(contextSettingPayload(DLT_SERVICE_ID_SET_TRACE_STATUS, app, con, active));
}

void ConfigItemDltObject::controlMessage_SetDefaultTraceStatus(int active)
{
    sendControlPayload(defaultSettingPayload(DLT_SERVICE_ID_SET_DEFAULT_TRACE_STATUS, active));
}

void ConfigItemDltObject::controlMessage_SetVerboseMode(int verbosemode)
{
    // Layout of 4 + 1 bytes: the service id and the low byte of the mode.
    QByteArray ba = servicePayload(DLT_SERVICE_ID_SET_VERBOSE_MODE);
    ba.append(char(verbosemode & 0xFF));
    sendControlPayload(ba);
}

void ConfigItemDltObject::controlMessage_SetTimingPackets(bool enable)
{
    QByteArray ba = servicePayload(DLT_SERVICE_ID_SET_TIMING_PACKETS);
    ba.append(char(enable ? 1 : 0));
    sendControlPayload(ba);
}

void ConfigItemDltObject::controlMessage_StoreConfig()
{
    sendControlPayload(servicePayload(DLT_SERVICE_ID_STORE_CONFIG));
}

void ConfigItemDltObject::controlMessage_ResetToFactoryDefault()
{
    sendControlPayload(servicePayload(DLT_SERVICE_ID_RESET_TO_FACTORY_DEFAULT));
}

void ConfigItemDltObject::controlMessage_GetLogInfo()
{
    QByteArray ba = servicePayload(DLT_SERVICE_ID_GET_LOG_INFO);
    // Payload of service id, the byte 7, two zero-filled ids and the interface name: 4 + 1 + 8 + 4
    // = 17 bytes.
    ba.append(char(7));
    ba.append(QByteArray(2 * DLT_ID_SIZE, '\0'));
    ba.append(kComInterface, 4);
    sendControlPayload(ba);
}

void ConfigItemDltObject::controlMessage_GetSoftwareVersion()
{
    sendControlPayload(servicePayload(DLT_SERVICE_ID_GET_SOFTWARE_VERSION));
}

void ConfigItemDltObject::SendInjection(QString injectionAplicationId, QString injectionContextId,
                                        QString injectionServiceId, bool injectionDataBinary, QString injectionData)
{
    const QString strRefused = QStringLiteral("ConfigItemDltObject::SendInjection: refused, ");
    // Empty application, context or service ids refuse the injection before anything is built.
    if (injectionAplicationId.isEmpty() || injectionContextId.isEmpty() || injectionServiceId.isEmpty()) {
        qWarning().noquote() << strRefused + QStringLiteral("application, context and service id are needed");
        return;
    }
    bool bOk = false;
    // Only plain decimal digits parse, so "0x1000" is refused; "4095" is accepted and "4094" is
    // not.
    const quint32 uService = injectionServiceId.toUInt(&bOk, 10);
    if (!bOk || uService < kFirstInjectionService) {
        qWarning().noquote() << strRefused + QStringLiteral("service id %1 is no decimal number of 4095 or more")
                                                 .arg(injectionServiceId);
        return;
    }
    QByteArray baData;
    if (injectionDataBinary) {
        if (!decodeStrictHex(injectionData, baData)) {
            qWarning().noquote() << strRefused + QStringLiteral("binary data is not an even run of hexadecimal digits");
            return;
        }
    } else {
        // Text data goes as UTF-8 with a closing zero byte, so "ab" becomes 3 bytes.
        baData = injectionData.toUtf8();
        baData.append('\0');
    }
    // The 22 header bytes, 8 bytes of service id and data length and the data must fit the 16-bit
    // length, so at most 65505 data bytes.
    if (kRequestHeaderSize + 8 + baData.size() > 0xFFFF) {
        qWarning().noquote() << strRefused + QStringLiteral("%1 data bytes do not fit in one DLT message").arg(baData.size());
        return;
    }
    // Payload: service id, data length as four bytes least significant first, then the data.
    QByteArray baPayload = servicePayload(uService);
    appendU32(&baPayload, quint32(baData.size()));
    baPayload.append(baData);
    DltMessage msg;
    dlt_message_init(&msg, 0);
    msg.databuffer = reinterpret_cast<uint8_t*>(baPayload.data());
    msg.datasize = int32_t(baPayload.size());
    controlMessage_SendControlMessage(msg, injectionAplicationId, injectionContextId);
    // The payload belongs to the byte array, so the borrowed pointer is cleared before the message
    // is freed.
    msg.databuffer = nullptr;
    msg.databuffersize = 0;
    dlt_message_free(&msg, 0);
}
