// Creates the panel's window, and forwards the project's connect, disconnect and the messages that reach the
// panel to it.
#include "scripting/configitemui.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "scripting/childwindowui.h"
#include "scripting/configureui.h"
#include "viewers/viewerobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

// The class name under which the file name is set and help is opened.
const QString g_strClass = QStringLiteral("ConfigItemUi");

} // namespace

ConfigItemUi::ConfigItemUi(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                           const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    // Settings are read and a title is ensured before the project opens the window for this
    // object.
    m_eItemType = IT_USERINTERFACE;
    setScale(0.75);
    setDefaultPicture();
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("UserInterface"));
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowUi*>(m_pProject->openUserInterface(this));
    // The base's pointer is plain, so the destroyed connection clears it when the project closes
    // the window; m_pWindow, a QPointer, clears itself.
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    QMainWindow* pMainWindow = m_pProject ? m_pProject->m_pMainWindow : nullptr;
    m_pToolBar =
        ViewerToolBar::create(this, this, pMainWindow, QStringLiteral("UserInterface"), m_strTitle, nullptr, {});
}

ConfigItemUi::~ConfigItemUi()
{
    delete std::exchange(m_pConfigureDialog, nullptr);
    // The base's pointer is cleared before the window is deleted.
    m_pChildWindow = nullptr;
    // .data() is null if the project already closed the window, and deleting null does nothing.
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowUi* ConfigItemUi::window() const
{
    return m_pWindow;
}

void ConfigItemUi::setDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/userinterface.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemUi::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemUi::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemUi::readSettings");
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
}

void ConfigItemUi::writeSettings()
{
    ConfigItem::writeSettings();
    // The window is passed along, so the viewer-object part is written together with it.
    ViewerObject::writeSettings(this, m_pWindow);
}

void ConfigItemUi::connectSignalFromDevice()
{
    // Each forwarding does nothing once the window is gone.
    if (m_pWindow)
        m_pWindow->connectSignalFromDevice();
}

void ConfigItemUi::disconnectSignalFromDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalFromDevice();
}

void ConfigItemUi::connectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemUi::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemUi::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemUi::startDevice");
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemUi::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemUi::stopDevice");
    if (m_pWindow)
        m_pWindow->stopDevice();
}

// The window and its script are reached whenever a message is delivered, also while the object is inactive.
void ConfigItemUi::receiveCommand(Message mMsg)
{
    // Commands that reach the object go to the window's script.
    if (m_pWindow)
        m_pWindow->processCommand(mMsg);
}

void ConfigItemUi::receiveMessage(Message mMsg)
{
    if (m_pWindow)
        m_pWindow->processMessage(mMsg);
}

void ConfigItemUi::receiveResponse(Message mMsg)
{
    // Responses are handed to the window as messages.
    if (m_pWindow)
        m_pWindow->processMessage(mMsg);
}

// Nothing leaves from the object itself; the script's sends go out through the window's send
// slots.
void ConfigItemUi::processCommand(Message) {}

void ConfigItemUi::processMessage(Message) {}

void ConfigItemUi::processResponse(Message) {}

void ConfigItemUi::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemUi::slotConfigure");
    // The dialog is created through the factory that is passed in.
    ViewerObject::configure(this, [this]() { return new ConfigureUi(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemUi::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageUserInterface.html"));
}

void ConfigItemUi::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemUi::mouseDoubleClickEvent");
    // The double click is accepted so the scene does not handle it further, and the configure
    // dialog opens.
    pEvent->accept();
    slotConfigure();
}
