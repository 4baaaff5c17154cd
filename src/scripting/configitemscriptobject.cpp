// The script object's settings, tool bar and window, and the passing of messages to and from its simulation.
#include "scripting/configitemscriptobject.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "scripting/configurescriptobject.h"
#include "viewers/viewerobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

// The class name under which the file name is set and help is opened.
const QString g_strClass = QStringLiteral("ConfigItemScriptObject");

} // namespace

ConfigItemScriptObject::ConfigItemScriptObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                               const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    // Type and picture are set before the settings are read. If no name is stored, the next unused
    // "SimObject" group becomes the name.
    m_eItemType = IT_SIMOBJECT;
    m_strDefaultPicture = QStringLiteral("./images/script.png");
    setPixmap(m_strDefaultPicture);
    readSettings();
    if (m_strItemName.isEmpty())
        m_strItemName = getNextUnusedGroup(m_strSettingsFile, QStringLiteral("SimObject"));
    // Without a project, the tool bar gets no main window.
    QMainWindow* pMainWindow = m_pProject ? m_pProject->m_pMainWindow : nullptr;
    m_pToolBar = ViewerToolBar::create(this, this, pMainWindow, QStringLiteral("ScriptObject"), m_strTitle, nullptr,
                                       {});
    setScale(0.75);
}

ConfigItemScriptObject::~ConfigItemScriptObject()
{
    // std::exchange nulls each member in the same step as it is deleted, so neither is left
    // dangling.
    delete std::exchange(m_pConfigureDialog, nullptr);
    delete std::exchange(m_pToolBar, nullptr);
}

void ConfigItemScriptObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemScriptObject::readSettings()
{
    ConfigItem::readSettings();
}

void ConfigItemScriptObject::writeSettings()
{
    // The base settings are written first, then the viewer-object part, with no window to pass.
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, nullptr);
}

// The project starts and stops the simulation itself, through its registry.
void ConfigItemScriptObject::startDevice() {}

void ConfigItemScriptObject::stopDevice() {}

void ConfigItemScriptObject::startSimulation() {}

void ConfigItemScriptObject::stopSimulation() {}

// What arrives along the lines is re-emitted unchanged as signals toward the attached simulation.
void ConfigItemScriptObject::receiveCommand(Message mMsg)
{
    Q_EMIT signalVCommand(mMsg);
}

void ConfigItemScriptObject::receiveMessage(Message mMsg)
{
    Q_EMIT signalVMessage(mMsg);
}

void ConfigItemScriptObject::receiveResponse(Message mMsg)
{
    Q_EMIT signalVResponse(mMsg);
}

// What the simulation sends goes out unchanged along the object's lines.
void ConfigItemScriptObject::processCommand(Message mMsg)
{
    sendCommand(mMsg);
}

void ConfigItemScriptObject::processMessage(Message mMsg)
{
    sendMessage(mMsg);
}

void ConfigItemScriptObject::processResponse(Message mMsg)
{
    sendResponse(mMsg);
}

void ConfigItemScriptObject::slotConfigure()
{
    // The dialog is created through the factory that is passed in.
    ViewerObject::configure(this,
                            [this]() { return new ConfigureScriptObject(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemScriptObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageScriptObject.html"));
}

void ConfigItemScriptObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // The double click is accepted so the scene does not handle it further, and the configure
    // dialog opens.
    pEvent->accept();
    slotConfigure();
}
