// The object's picture per device type, its tool bar and replay actions, its settings window, and the
// script calls that read its configuration or command its device.
#include "devices/configitemcomobject.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/threadobjecthandle.h"
#include "devicedialogs/configurecomdevice.h"
#include "devices/comobject.h"
#include "devices/filecommand.h"

#include <QDebug>
#include <QDesktopServices>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace {

// The picture before a device type is known, and the one pictureOf gives for audio, USB, the
// adapter types and DT_INVALID.
const QString g_strUnknownPicture = QStringLiteral("./images/unknown-comdevice.png");

} // namespace

// The base picture and the "ComObject" tool bar come first; readSettings then switches both to the
// stored device type. If the stored type reads as DT_INVALID it equals the initial m_eDeviceType,
// so setDeviceType returns at once and the object keeps the unknown picture and the "Configure
// ComObject" texts.
ConfigItemComObject::ConfigItemComObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                         const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_COMOBJECT;
    m_strDefaultPicture = g_strUnknownPicture;
    setPixmap(m_strDefaultPicture);
    buildToolBar(QStringLiteral("Configure ComObject"), QStringLiteral("ComObject Help"));
    setScale(0.75);
    readSettings();
    // Without a stored title the object is named through getNextUnusedGroup with the "ComDevice"
    // prefix.
    if (m_strTitle.isEmpty())
        m_strTitle = getNextUnusedGroup(m_strSettingsFile, QStringLiteral("ComDevice"));
}

ConfigItemComObject::~ConfigItemComObject()
{
    // slotConfigure makes m_pConfigureDialog point at the same dialog, so the base's alias is
    // cleared before the dialog is deleted and never dangles.
    m_pConfigureDialog = nullptr;
    delete m_pConfigureComDevice;
    m_pConfigureComDevice = nullptr;
    // The main window holds the tool bar; it belongs to this object all the same.
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

// Called again on each device type change, so the old tool bar is deleted first and never stacks.
// The overlay icons combine the action image with m_strPicture as it is at this moment.
void ConfigItemComObject::buildToolBar(const QString& strConfigureText, const QString& strHelpText)
{
    delete m_pToolBar;
    m_pToolBar = new QToolBar(m_strTitle, this);
    QAction* pConfigure = m_pToolBar->addAction(
        QIcon(createOverlayIcon(QStringLiteral("./images/configure.png"), m_strPicture)), strConfigureText);
    connect(pConfigure, &QAction::triggered, this, &ConfigItemComObject::slotConfigure);
    m_pToolBar->addSeparator();
    QAction* pHelp =
        m_pToolBar->addAction(QIcon(createOverlayIcon(QStringLiteral("./images/help.png"), m_strPicture)), strHelpText);
    connect(pHelp, &QAction::triggered, this, &ConfigItemComObject::slotHelp);
    m_pToolBar->hide();
    // Without a project or main window the tool bar stays a hidden child of this object only.
    if (m_pProject && m_pProject->m_pMainWindow)
        m_pProject->m_pMainWindow->addToolBar(m_pToolBar);
}

QString ConfigItemComObject::pictureOf(device_t eDeviceType)
{
    switch (eDeviceType) {
    case DT_RS232:
        return QStringLiteral("./images/rs232.png");
    case DT_CAN:
        return QStringLiteral("./images/canbus.png");
    case DT_FILE:
        return QStringLiteral("./images/harddisk.png");
    case DT_PROCESS:
        return QStringLiteral("./images/process.png");
    case DT_PIPE:
        return QStringLiteral("./images/pipe.png");
    case DT_SOCKET:
    case DT_RAWSOCKET:
        return QStringLiteral("./images/network.png");
    default:
        return g_strUnknownPicture;
    }
}

// Narrows deviceTypeFromText to the types listed here. For example, "Audio" reads as DT_AUDIO but
// comes back as DT_INVALID, and so does "USB".
device_t ConfigItemComObject::deviceTypeOf(const QString& strDeviceType)
{
    const device_t eType = deviceTypeFromText(strDeviceType);
    switch (eType) {
    case DT_RS232:
    case DT_CAN:
    case DT_FILE:
    case DT_PROCESS:
    case DT_PIPE:
    case DT_SOCKET:
    case DT_RAWSOCKET:
        return eType;
    default:
        return DT_INVALID;
    }
}

void ConfigItemComObject::setDeviceType(const QString& strDeviceType)
{
    setDeviceType(deviceTypeOf(strDeviceType));
}

// The overlay icons are made before the picture changes, so they show the picture the object had until now.
void ConfigItemComObject::setDeviceType(device_t eDeviceType)
{
    // Same type: tool bar and picture stay as they are, including the "Configure ComObject" ones
    // of a new object whose type reads as DT_INVALID.
    if (eDeviceType == m_eDeviceType)
        return;
    m_eDeviceType = eDeviceType;
    buildToolBar(QStringLiteral("Configure ComDevice"), QStringLiteral("ComDevice Help"));
    // Only file devices get play, pause and stop; the action texts carry the title the object has
    // now.
    if (eDeviceType == DT_FILE) {
        m_pToolBar->addSeparator();
        QAction* pPlay = m_pToolBar->addAction(QIcon(QStringLiteral("./images/start.png")),
                                               m_strTitle + QStringLiteral(": play"));
        connect(pPlay, &QAction::triggered, this, &ConfigItemComObject::slotFilePlay);
        QAction* pPause = m_pToolBar->addAction(QIcon(QStringLiteral("./images/pause.png")),
                                                m_strTitle + QStringLiteral(": pause"));
        connect(pPause, &QAction::triggered, this, &ConfigItemComObject::slotFilePause);
        QAction* pStop = m_pToolBar->addAction(QIcon(QStringLiteral("./images/stop.png")),
                                               m_strTitle + QStringLiteral(": stop"));
        connect(pStop, &QAction::triggered, this, &ConfigItemComObject::slotFileStop);
    }
    setDefaultPicture(pictureOf(eDeviceType));
}

// Keeps the open dialog on the same settings file as the object.
void ConfigItemComObject::setFileName(const QString& strSettingsFile)
{
    ConfigItem::setFileName(strSettingsFile);
    if (m_pConfigureComDevice)
        m_pConfigureComDevice->setFileName(strSettingsFile);
}

void ConfigItemComObject::readSettings()
{
    // Base settings first, then the dialog's own values, then the device type, which may rebuild
    // the tool bar.
    ConfigItem::readSettings();
    if (m_pConfigureComDevice)
        m_pConfigureComDevice->readSettings();
    QString strDeviceType;
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strItemName);
        // "unknown" is in no type table, so a group without DeviceType ends as DT_INVALID with the
        // unknown picture.
        strDeviceType = settings.value(QStringLiteral("DeviceType"), QStringLiteral("unknown")).toString();
        settings.endGroup();
    }
    setDeviceType(strDeviceType);
}

void ConfigItemComObject::writeSettings()
{
    ConfigItem::writeSettings();
    // Only the dialog's OK stores what the dialog holds; a drag or a rename meanwhile stores no edit.
    if (m_pConfigureComDevice && m_pConfigureComDevice->isRunningOk())
        m_pConfigureComDevice->writeSettings(QString(), QString());
}

// The three receive slots re-emit what arrives as the signals the base binds to the device object,
// so it goes down to the device unchanged.
void ConfigItemComObject::receiveCommand(Message mMsg)
{
    Q_EMIT signalVCommand(mMsg);
}

void ConfigItemComObject::receiveMessage(Message mMsg)
{
    Q_EMIT signalVMessage(mMsg);
}

void ConfigItemComObject::receiveResponse(Message mMsg)
{
    Q_EMIT signalVResponse(mMsg);
}

void ConfigItemComObject::processCommand(Message mMsg)
{
    // The payload is run as a file command on this object.
    runFileCommand(this, mMsg.m_strPayload);
}

void ConfigItemComObject::processMessage(Message mMsg)
{
    // A stream-end mark never goes through sendMessage; every other message goes on along the
    // object's lines.
    if (mMsg.m_bStreamEnd) {
        passStreamEnd(mMsg);
        return;
    }
    sendMessage(mMsg);
}

// The mark goes along the lines that are on, to the receivers that decode a stream; to every other receiver it
// would be an empty message.
void ConfigItemComObject::passStreamEnd(const Message& mMsg)
{
    // An inactive object passes no mark.
    if (!m_bActive)
        return;
    // The loop runs over a copy, so a receiver that changes m_lTargets during its direct call does
    // not disturb it.
    const QList<ConfigItem*> lReceivers = m_lTargets;
    for (ConfigItem* pReceiver : lReceivers) {
        if (!pReceiver->m_bActive || pReceiver->metaObject()->indexOfSlot("receiveStreamEnd(Message)") < 0)
            continue;
        // The line to a receiver counts as on if any active entry carries its settings key. For
        // example, with one entry off and one on, the receiver still gets the mark, and only once.
        const bool bLineOn = std::any_of(m_lTargetEntries.cbegin(), m_lTargetEntries.cend(),
                                         [pReceiver](const TargetEntry& entry) {
                                             return entry.bActive && entry.strKey == pReceiver->m_strSettingsKey;
                                         });
        // The call is direct: the receiver handles the mark in this thread before the loop goes
        // on.
        if (bLineOn)
            QMetaObject::invokeMethod(pReceiver, "receiveStreamEnd", Qt::DirectConnection, Q_ARG(Message, mMsg));
    }
}

void ConfigItemComObject::processResponse(Message mMsg)
{
    sendResponse(mMsg);
}

void ConfigItemComObject::slotConfigure()
{
    if (!m_pConfigureComDevice) {
        // Made once, with this object as parent, and reused by later calls; the dialog is shown
        // modeless.
        m_pConfigureComDevice = new ConfigureComDevice(this, m_strSettingsFile, m_strSettingsKey, this);
        m_pConfigureDialog = m_pConfigureComDevice;
    }
    m_pConfigureComDevice->setName(m_strTitle);
    m_pConfigureComDevice->show();
    m_pConfigureComDevice->raise();
    m_pConfigureComDevice->activateWindow();
    // A result of 1 (QDialog's Accepted) reads the settings back, so picture and tool bar follow
    // the stored device type.
    if (m_pConfigureComDevice->result() == 1)
        readSettings();
}

void ConfigItemComObject::slotHelp()
{
    // The help page is a local HTML file under the program path; the URL is also logged.
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/pageComObjects.html"));
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ConfigItemComObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // Accepted here, so the double click goes no further than opening the dialog.
    pEvent->accept();
    slotConfigure();
}

ComObject* ConfigItemComObject::deviceObject() const
{
    // Looks the device object up by item name in the project. qobject_cast gives null when no
    // object is found or it is not a ComObject, and the replay slots then do nothing.
    return qobject_cast<ComObject*>(ThreadObjectHandle::getObject(m_pProject, m_strItemName));
}

void ConfigItemComObject::slotFilePlay()
{
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotFilePlay");
    if (ComObject* pDevice = deviceObject())
        pDevice->startRead();
}

void ConfigItemComObject::slotFilePause()
{
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotFilePause");
    if (ComObject* pDevice = deviceObject())
        pDevice->pause();
}

void ConfigItemComObject::slotFileStop()
{
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotFileStop");
    if (ComObject* pDevice = deviceObject())
        pDevice->stopRead();
}

void ConfigItemComObject::slotFileRecord()
{
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotFileRecord");
}

void ConfigItemComObject::slotFileClear()
{
    qDebug().noquote() << QStringLiteral("ConfigItemComObject::slotFileClear");
}

void ConfigItemComObject::setBinMode(bool bBinMode)
{
    // The command text is "setBinMode=1" for true and "setBinMode=0" for false, sent under the
    // object's title.
    Q_EMIT signalVCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), QString(),
                                  QStringLiteral("setBinMode=%1").arg(bBinMode ? 1 : 0)));
}

void ConfigItemComObject::RS232_setBaudRate(int BaudRate)
{
    // For example, 115200 is sent as "RS232_setBaudRate=115200".
    Q_EMIT signalVCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), QString(),
                                  QStringLiteral("RS232_setBaudRate=%1").arg(BaudRate)));
}

void ConfigItemComObject::handleCommand(QString strCommand)
{
    // Unlike the two calls above, the text goes in the fourth argument, with no title and an empty
    // fifth.
    Q_EMIT signalVCommand(Message(QString(), QString(), QDateTime::currentDateTime(), strCommand, QString()));
}

// Without an object name the group would be the whole file, with the keys of every other object in it.
QString ConfigItemComObject::getConfiguration()
{
    if (m_strItemName.isEmpty())
        return QString();
    // For example, keys Port and Baud give "Port=COM1,Baud=9600", in the order getGroupKeyValues
    // returns them.
    return getGroupKeyValues(m_strSettingsFile, m_strItemName).join(QLatin1Char(','));
}

// A value is everything after the first "=": values such as regular expressions may hold "=" themselves.
QJSValue ConfigItemComObject::getConfiguration(QString strKey)
{
    QString strValue;
    if (!m_strItemName.isEmpty()) {
        const QStringList lItems = getGroupKeyValues(m_strSettingsFile, m_strItemName);
        // The loop does not stop at a match, so with a duplicated key the last one wins; items
        // without "=" are skipped. For example, "Pattern=a=b" asked for "Pattern" gives "a=b".
        for (const QString& strItem : lItems) {
            const qsizetype iEqual = strItem.indexOf(QLatin1Char('='));
            if (iEqual >= 0 && QStringView(strItem).left(iEqual) == strKey)
                strValue = strItem.mid(iEqual + 1);
        }
    }
    return QJSValue(strValue);
}
