// Opens the plotter's window, hands it messages and commands, and passes snapshot requests on to it.
#include "viewers/configitemplotter.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "viewers/childwindowplotter.h"
#include "viewers/configureplotter.h"
#include "viewers/viewerobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QToolBar>

namespace {

// Names the settings class and the help lookup.
const QString g_strClass = QStringLiteral("ConfigItemPlotter");

} // namespace

ConfigItemPlotter::ConfigItemPlotter(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                     const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_PLOTTER;
    setScale(0.75);
    // The default picture is set before readSettings, so a stored picture replaces it.
    restoreDefaultPicture();
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("PlotterObject"));
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowPlotter*>(m_pProject->openPlotter(this));
    m_pChildWindow = m_pWindow;
    // m_pWindow is a QPointer and nulls itself; the base pointer is cleared here when the window
    // is destroyed.
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    // The main window comes from the project and is null without one.
    QMainWindow* pMainWindow = m_pProject ? m_pProject->m_pMainWindow : nullptr;
    // The toolbar is built even without a window, with the plotter's own actions.
    m_pToolBar = ViewerToolBar::create(this, this, pMainWindow, QStringLiteral("Plotter"), m_strTitle, m_pWindow,
                                       ChildWindowPlotter::toolBarActions());
}

ConfigItemPlotter::~ConfigItemPlotter()
{
    delete std::exchange(m_pConfigureDialog, nullptr);
    // The base pointer is cleared before the window is deleted; a null data() makes the delete a
    // no-op.
    m_pChildWindow = nullptr;
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowPlotter* ConfigItemPlotter::window() const
{
    return m_pWindow;
}

void ConfigItemPlotter::restoreDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/plotter.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemPlotter::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemPlotter::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemPlotter::readSettings");
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
}

void ConfigItemPlotter::writeSettings()
{
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, m_pWindow);
}

void ConfigItemPlotter::connectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemPlotter::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemPlotter::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemPlotter::startDevice");
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemPlotter::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemPlotter::stopDevice");
    if (m_pWindow)
        m_pWindow->stopDevice();
}

void ConfigItemPlotter::receiveCommand(Message mMsg)
{
    // Unlike the log viewer, the message is copied at each hand-over here.
    processCommand(mMsg);
}

void ConfigItemPlotter::receiveMessage(Message mMsg)
{
    processMessage(mMsg);
}

// Responses are ignored, both here and in processResponse.
void ConfigItemPlotter::receiveResponse(Message) {}

void ConfigItemPlotter::processCommand(Message mMsg)
{
    if (m_pWindow)
        m_pWindow->processCommand(mMsg);
}

void ConfigItemPlotter::processMessage(Message mMsg)
{
    if (m_pWindow)
        m_pWindow->processMessage(mMsg);
}

void ConfigItemPlotter::processResponse(Message) {}

void ConfigItemPlotter::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemPlotter::slotConfigure");
    // After an earlier OK the window's own keys go to the object group before the object reads it again.
    if (m_pConfigureDialog && m_pConfigureDialog->result() == QDialog::Accepted && m_pWindow)
        m_pWindow->writeSettings(m_strItemName);
    // The dialog is built by the lambda when configure calls it.
    ViewerObject::configure(this, [this]() { return new ConfigurePlotter(m_strSettingsFile, m_strSettingsKey, this); });
}

void ConfigItemPlotter::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pagePlotter.html"));
}

QString ConfigItemPlotter::takeSnapshot()
{
    // Shorthand for the full overload with no file name, 0 ms and 0 × 0 size; the window decides
    // what these values mean.
    return takeSnapshot(QString(), 0, 0, 0);
}

QString ConfigItemPlotter::takeSnapshot(uint uLastMs)
{
    return takeSnapshot(QString(), uLastMs, 0, 0);
}

QString ConfigItemPlotter::takeSnapshot(QString strFileName, uint uLastMs, int iWidth, int iHeight)
{
    // Without a window the result is an empty string.
    return m_pWindow ? m_pWindow->takeSnapshot(strFileName, uLastMs, iWidth, iHeight) : QString();
}

void ConfigItemPlotter::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemPlotter::mouseDoubleClickEvent");
    // Accepted first, so the scene does not treat the double click further.
    pEvent->accept();
    slotConfigure();
}
