// Opens the trace viewer's window and forwards to it the commands whose metadata begins with "trace".
#include "viewers/configitemtraceviewer.h"

#include "app/project.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/configuretraceviewer.h"
#include "viewers/viewerobject.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

#include <utility>

namespace {

// The class name is used to look up the settings file and the help page.
const QString g_strClass = QStringLiteral("ConfigItemTraceViewer");

} // namespace

ConfigItemTraceViewer::ConfigItemTraceViewer(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                         const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    // Same order as the other viewers: type, picture, settings, title, then window and tool bar.
    m_eItemType = IT_TRACEVIEWER;
    setScale(0.75);
    restoreDefaultPicture();
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("TraceViewer"));
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowTraceViewer*>(m_pProject->openTraceViewer(this));
    // The base gets a plain copy of the window pointer; the destroyed connection below clears it
    // when the project closes the window.
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    // The tool bar is built last, after the title and the window exist.
    ViewerObject::createToolBar(this, QStringLiteral("TraceViewer"), m_pWindow);
}

ConfigItemTraceViewer::~ConfigItemTraceViewer()
{
    // The dialog is deleted first; the base's copy is cleared before the window is deleted; a
    // window already closed by the project makes the delete do nothing.
    delete std::exchange(m_pConfigureDialog, nullptr);
    m_pChildWindow = nullptr;
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowTraceViewer* ConfigItemTraceViewer::window() const
{
    return m_pWindow;
}

void ConfigItemTraceViewer::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/logviewer.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemTraceViewer::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemTraceViewer::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTraceViewer::readSettings");
    ConfigItem::readSettings();
    // Unlike the terminal, this object has no check on the stored picture: the default set in the
    // constructor stays unless the base replaces it.
    ViewerObject::readDialogSettings(this);
}

void ConfigItemTraceViewer::writeSettings()
{
    ConfigItem::writeSettings();
    // The base group is written first, then the viewer's own keys together with its window.
    ViewerObject::writeSettings(this, m_pWindow);
}

void ConfigItemTraceViewer::connectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemTraceViewer::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemTraceViewer::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTraceViewer::startDevice");
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemTraceViewer::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTraceViewer::stopDevice");
    if (m_pWindow)
        m_pWindow->stopDevice();
}

void ConfigItemTraceViewer::receiveCommand(Message mMsg)
{
    // Received commands go through processCommand, so both paths share the same "trace" filter.
    processCommand(mMsg);
}

// Messages and responses end here without effect.
void ConfigItemTraceViewer::receiveMessage(Message) {}

void ConfigItemTraceViewer::receiveResponse(Message) {}

void ConfigItemTraceViewer::processCommand(Message mMsg)
{
    // Traces are commands; messages and responses never reach this window.
    if (m_pWindow && mMsg.m_strMetadata.startsWith(QStringLiteral("trace")))
        m_pWindow->processMessage(std::move(mMsg));
}

void ConfigItemTraceViewer::processMessage(Message) {}

void ConfigItemTraceViewer::processResponse(Message) {}

void ConfigItemTraceViewer::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTraceViewer::slotConfigure");
    ViewerObject::configure(this,
                            [this]() { return new ConfigureTraceViewer(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemTraceViewer::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageTraceViewer.html"));
}

void ConfigItemTraceViewer::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTraceViewer::mouseDoubleClickEvent");
    pEvent->accept();
    slotConfigure();
}
