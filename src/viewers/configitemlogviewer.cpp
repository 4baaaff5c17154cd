// Opens the log viewer's window through the project and forwards to it what reaches the object.
#include "viewers/configitemlogviewer.h"

#include "app/project.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/configurelogviewer.h"
#include "viewers/viewerobject.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

#include <utility>

namespace {

// Names the settings class and the help lookup.
const QString g_strClass = QStringLiteral("ConfigItemLogViewer");

} // namespace

ConfigItemLogViewer::ConfigItemLogViewer(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                         const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_LOGVIEWER;
    setScale(0.75);
    // The default picture is set before readSettings, so a stored picture replaces it.
    restoreDefaultPicture();
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("LogViewer"));
    // Without a project no window is opened, and each forward below then does nothing.
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowLogViewer*>(m_pProject->openLogViewer(this));
    // The base class sees the same window through m_pChildWindow.
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    ViewerObject::createToolBar(this, QStringLiteral("LogViewer"), m_pWindow);
}

ConfigItemLogViewer::~ConfigItemLogViewer()
{
    delete std::exchange(m_pConfigureDialog, nullptr);
    // The base pointer is cleared before the window is deleted. If the window is already gone,
    // data() is null and the delete does nothing.
    m_pChildWindow = nullptr;
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowLogViewer* ConfigItemLogViewer::window() const
{
    return m_pWindow;
}

void ConfigItemLogViewer::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/logviewer.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemLogViewer::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemLogViewer::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemLogViewer::readSettings");
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
}

void ConfigItemLogViewer::writeSettings()
{
    ConfigItem::writeSettings();
    // The window is passed so that its state is written beside the object's.
    ViewerObject::writeSettings(this, m_pWindow);
}

void ConfigItemLogViewer::connectSignalToDevice()
{
    // Each device step is passed to the window only while it exists.
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemLogViewer::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemLogViewer::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemLogViewer::startDevice");
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemLogViewer::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemLogViewer::stopDevice");
    if (m_pWindow)
        m_pWindow->stopDevice();
}

void ConfigItemLogViewer::receiveCommand(Message mMsg)
{
    // The command is copied into processCommand, which moves it on only for log metadata.
    processCommand(mMsg);
}

// The message is handed on by moving: each copy of a message costs a reference count per field, per message.
void ConfigItemLogViewer::receiveMessage(Message mMsg)
{
    processMessage(std::move(mMsg));
}

void ConfigItemLogViewer::receiveResponse(Message mMsg)
{
    // Responses take the message path, so the window shows them like messages; processResponse
    // stays empty.
    processMessage(std::move(mMsg));
}

// Commands of any other metadata stop here.
void ConfigItemLogViewer::processCommand(Message mMsg)
{
    // The log output of scripts travels as commands whose metadata begins with "log".
    if (mMsg.m_strMetadata.startsWith(QStringLiteral("log")))
        processMessage(std::move(mMsg));
}

void ConfigItemLogViewer::processMessage(Message mMsg)
{
    // The message is moved into the window, which shows, counts and writes it.
    if (m_pWindow)
        m_pWindow->processMessage(std::move(mMsg));
}

void ConfigItemLogViewer::processResponse(Message) {}

void ConfigItemLogViewer::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemLogViewer::slotConfigure");
    ViewerObject::configure(this,
                            [this]() { return new ConfigureLogViewer(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemLogViewer::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageLogViewer.html"));
}

void ConfigItemLogViewer::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemLogViewer::mouseDoubleClickEvent");
    pEvent->accept();
    slotConfigure();
}
