// Hands messages and responses to the terminal window (the bytes as Latin-1 when there is no text);
// commands are never shown.
#include "viewers/configitemterminalobject.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/configureterminalobject.h"
#include "viewers/viewerobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

// The class name is passed to setFileName and openHelp; the prefix is used both as the fallback
// title and for the tool bar.
const QString g_strClass = QStringLiteral("ConfigItemTerminalObject");
const QString g_strPrefix = QStringLiteral("TerminalObject");

} // namespace

ConfigItemTerminalObject::ConfigItemTerminalObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                                   const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    // The type is set before anything else runs, so that readSettings and the calls after it
    // already see an object of terminal type.
    m_eItemType = IT_TERMINAL;
    setScale(0.75);
    // The default picture is shown first; readSettings only calls restoreDefaultPicture again when
    // the group stores no "Picture".
    restoreDefaultPicture();
    readSettings();
    // The title is made sure of before the window is opened and before the tool bar is built,
    // because the tool bar is handed m_strTitle.
    ViewerObject::ensureTitle(this, g_strPrefix);
    // Without a project no window is opened, m_pWindow stays null, and every method that forwards
    // to the window then does nothing.
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowTerminalObject*>(m_pProject->openTerminalObject(this));
    // The base holds a plain copy of the window pointer; the destroyed connection clears that
    // copy, so a window closed by the project leaves no dangling pointer in the base.
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    // The window has a tool bar of its own: the object's holds configure and help only.
    QMainWindow* pMainWindow = m_pProject ? m_pProject->m_pMainWindow : nullptr;
    m_pToolBar = ViewerToolBar::create(this, this, pMainWindow, g_strPrefix, m_strTitle, nullptr, {});
}

ConfigItemTerminalObject::~ConfigItemTerminalObject()
{
    // The configure dialog goes first, while the window and the tool bar still exist.
    delete std::exchange(m_pConfigureDialog, nullptr);
    // The base's copy is cleared before the window is deleted, so nothing reaches the window
    // through it during teardown.
    m_pChildWindow = nullptr;
    // If the project has already closed the window, the QPointer is null and this delete does
    // nothing.
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowTerminalObject* ConfigItemTerminalObject::window() const
{
    return m_pWindow;
}

void ConfigItemTerminalObject::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/terminal.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemTerminalObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemTerminalObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTerminalObject::readSettings");
    // Base settings are read first; the object group's dialog values are read on top of them.
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
    // A picture set on the scene stays; only an object without one shows the default again.
    if (Settings(m_strSettingsFile).value(m_strSettingsKey + QStringLiteral("/Picture")).toString().isEmpty())
        restoreDefaultPicture();
}

void ConfigItemTerminalObject::writeSettings()
{
    // The dialog's OK may just have named the object group; the base would make up a second name.
    if (m_strItemName.isEmpty())
        m_strItemName = Settings(m_strSettingsFile).value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, m_pWindow);
}

void ConfigItemTerminalObject::connectSignalFromDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalFromDevice();
}

void ConfigItemTerminalObject::connectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemTerminalObject::disconnectSignalFromDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalFromDevice();
}

void ConfigItemTerminalObject::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemTerminalObject::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTerminalObject::startDevice");
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemTerminalObject::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTerminalObject::stopDevice");
    if (m_pWindow)
        m_pWindow->stopDevice();
}

void ConfigItemTerminalObject::receiveCommand(Message mMsg)
{
    // Commands are never shown.
    if (m_pWindow)
        m_pWindow->processCommand(mMsg);
}

// Text wins over bytes. For example, text "ok" is shown as "ok"; empty text with the bytes 0x41
// 0x42 becomes "AB". Only the timestamp is kept; the title of this object and empty strings fill
// the other fields.
Message ConfigItemTerminalObject::messageToShow(const Message& mMsg) const
{
    // A message without text shows its bytes, one character each.
    QString strText = mMsg.m_strPayload;
    if (strText.isEmpty())
        strText = QString::fromLatin1(mMsg.m_baPayload);
    return Message(m_strTitle, QString(), mMsg.m_tTimestamp, strText, QString());
}

void ConfigItemTerminalObject::receiveMessage(Message mMsg)
{
    const Message mShown = messageToShow(mMsg);
    // A message with neither text nor bytes gives an empty text and is dropped.
    if (m_pWindow && !mShown.m_strPayload.isEmpty())
        m_pWindow->processMessage(mShown);
}

void ConfigItemTerminalObject::receiveResponse(Message mMsg)
{
    // Responses skip messageToShow and reach the window as they are, so a response that carries
    // bytes only is not turned into text here.
    if (m_pWindow)
        m_pWindow->processMessage(mMsg);
}

// The process methods do nothing: all work happens in the receive methods, and nothing is passed
// on.
void ConfigItemTerminalObject::processCommand(Message) {}

void ConfigItemTerminalObject::processMessage(Message) {}

void ConfigItemTerminalObject::processResponse(Message) {}

void ConfigItemTerminalObject::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTerminalObject::slotConfigure");
    // The dialog is built on this object's own settings file and key.
    ViewerObject::configure(
        this, [this]() { return new ConfigureTerminalObject(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemTerminalObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageTerminalObject.html"));
}

void ConfigItemTerminalObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTerminalObject::mouseDoubleClickEvent");
    // The event is accepted so that it is handled only here, and then the configuration opens.
    pEvent->accept();
    slotConfigure();
}
