#include "scene/childwindowconfigviewer.h"

#include "app/globals.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "scene/configitem.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMdiArea>
#include <QToolBar>
#include <QUrl>

namespace {

const QString g_strItemGroupPrefix = QStringLiteral("ConfigItem");
constexpr int g_iDefaultWidth = 640;
constexpr int g_iDefaultHeight = 420;

void logSlot(const char* pszSlot)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::") + QLatin1String(pszSlot);
}

} // namespace

ChildWindowConfigViewer* ChildWindowConfigViewer::create(Project* pProject)
{
    // Asked before the window base writes its keys, which it does as soon as it has its frame.
    const bool bStoredFrame =
        pProject && Settings(pProject->m_strFileName).contains(QStringLiteral("ConfigViewer/Geometry"));
    return new ChildWindowConfigViewer(pProject, bStoredFrame);
}

ChildWindowConfigViewer::ChildWindowConfigViewer(Project* pProject, bool bStoredFrame)
    : ChildWindow(pProject, nullptr, QStringLiteral("ConfigViewer"))
{
    createToolBar();
    if (m_pSubWindow)
        connect(m_pSubWindow, &QMdiSubWindow::windowStateChanged, this, &ChildWindow::windowStateChanged);

    m_pConfigScene = new ConfigScene(this);
    m_pConfigView = new ConfigView(m_pConfigScene, this, m_pMainWindow);
    addWidget(m_pConfigView);
    // Without a stored frame the window base gives a token size; a project's canvas needs room to be used.
    if (m_pSubWindow && !bStoredFrame) {
        m_pSubWindow->resize(g_iDefaultWidth, g_iDefaultHeight);
        ChildWindow::writeSettings(QString());
    }

    openConfigItems();
    // Targets are found by key among all objects, so the lines wait until every object exists.
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->createTargetLines();
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->updateTargetLines();

    if (m_pSubWindow && m_pSubWindow->mdiArea())
        m_pSubWindow->mdiArea()->setActiveSubWindow(m_pSubWindow);
    windowStateChanged(Qt::WindowStates(), Qt::WindowStates());
}

ChildWindowConfigViewer::~ChildWindowConfigViewer()
{
    // The frame goes with the window base; on its way out of the work area it must not report to a window
    // that is half destroyed.
    if (m_pSubWindow)
        disconnect(m_pSubWindow, nullptr, this, nullptr);
    g_pLastClickedItem = nullptr;
    // The objects have one owner: this window. They go now, while the scene they stand on and the list they
    // look each other up in still exist; the scene then holds none of them when it is deleted.
    while (!m_lConfigItems.isEmpty())
        delete m_lConfigItems.takeFirst();
    m_lConfigLines.clear();
    delete m_pConfigView;
    m_pConfigView = nullptr;
    delete m_pConfigScene;
    m_pConfigScene = nullptr;
}

void ChildWindowConfigViewer::setFileName(const QString& strSettingsFile)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::setFileName: old name=") + m_strSettingsFile
                              + QStringLiteral(", new name=") + strSettingsFile;
    ChildWindow::setFileName(strSettingsFile);
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->setFileName(strSettingsFile);
}

void ChildWindowConfigViewer::readSettings()
{
    ChildWindow::readSettings();
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->readSettings();
}

void ChildWindowConfigViewer::writeSettings()
{
    ChildWindow::writeSettings(QString());
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->writeSettings();
}

void ChildWindowConfigViewer::startDevice()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->startDevice();
        pItem->m_bDeviceStarted = true;
    }
}

void ChildWindowConfigViewer::stopDevice()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->m_bDeviceStarted = false;
        pItem->stopDevice();
    }
}

void ChildWindowConfigViewer::startSimulation()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->startSimulation();
        pItem->m_bSimulationStarted = true;
    }
}

void ChildWindowConfigViewer::stopSimulation()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->m_bSimulationStarted = false;
        pItem->stopSimulation();
    }
}

void ChildWindowConfigViewer::createToolBar()
{
    if (m_pToolBar || !m_pMainWindow)
        return;
    m_pToolBar = new QToolBar(QStringLiteral("ConfigViewer"));
    m_pToolBar->setObjectName(QStringLiteral("ConfigViewer"));
    QAction* pHelp = m_pToolBar->addAction(
        QIcon(ConfigItem::createOverlayIcon(QStringLiteral("./images/help.png"),
                                            QStringLiteral("./images/configviewer.png"))),
        QStringLiteral("ConfigViewer Help"));
    connect(pHelp, &QAction::triggered, this, &ChildWindowConfigViewer::slotHelp);
    m_pMainWindow->addToolBar(m_pToolBar);
    m_pToolBar->hide();
}

ConfigItem* ChildWindowConfigViewer::openConfigItem(const QString& strKey)
{
    ConfigItem* pItem = ConfigItem::createFromSettings(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strKey);
    if (!pItem)
        return nullptr;
    m_lConfigItems.append(pItem);
    m_pConfigScene->addItem(pItem);
    return pItem;
}

ConfigItem* ChildWindowConfigViewer::openConfigItem(int n)
{
    return openConfigItem(g_strItemGroupPrefix + QString::number(n));
}

void ChildWindowConfigViewer::openConfigItems()
{
    const QStringList lGroups = getChildGroups(m_strSettingsFile, g_strItemGroupPrefix);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::openConfigItems: try to load ") << lGroups.size()
                       << QStringLiteral("ConfigItems");
    for (const QString& strKey : lGroups)
        openConfigItem(strKey);
}

ConfigItem* ChildWindowConfigViewer::newConfigItem(const QString& strType)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::newConfigItem: ") + strType;
    const QString strNewKey = getNextUnusedGroup(m_strSettingsFile, g_strItemGroupPrefix);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::newConfigItem: strNewKey=") + strNewKey;
    ConfigItem* pItem = ConfigItem::create(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strNewKey, strType);
    if (pItem)
        placeNewItem(pItem);
    return pItem;
}

void ChildWindowConfigViewer::placeNewItem(ConfigItem* pItem)
{
    m_lConfigItems.append(pItem);
    m_pConfigScene->addItem(pItem);
    pItem->setPos(m_pConfigScene->m_ptLastRightPress);
}

void ChildWindowConfigViewer::connectConfigItems()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->connectTargets();
        pItem->connectSignalFromDevice();
        pItem->connectSignalToDevice();
    }
}

void ChildWindowConfigViewer::disconnectConfigItems()
{
    for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
        pItem->disconnectTargets();
        pItem->disconnectSignalFromDevice();
        pItem->disconnectSignalToDevice();
    }
}

void ChildWindowConfigViewer::openContextMenu(QPoint pos)
{
    Q_UNUSED(pos)
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::openContextMenu: g_pLastClickedItem =")
                       << static_cast<const void*>(g_pLastClickedItem);
}

void ChildWindowConfigViewer::newObjectAndWrite(const char* pszSlot, const QString& strType)
{
    logSlot(pszSlot);
    newConfigItem(strType);
    if (m_pProject)
        m_pProject->writeSettings();
}

void ChildWindowConfigViewer::newViewerObject(const char* pszSlot, const QString& strType, const QString& strPrefix)
{
    logSlot(pszSlot);
    if (!m_pProject)
        return;
    m_pProject->writeSettings();
    const QString strKey = getNextUnusedGroup(m_strSettingsFile, g_strItemGroupPrefix);
    if (ConfigItem* pItem = ConfigItem::create(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strKey, strType)) {
        pItem->m_strItemName = getNextUnusedGroup(m_strSettingsFile, strPrefix);
        pItem->setTitle(pItem->m_strItemName);
        placeNewItem(pItem);
    }
    m_pProject->writeSettings();
}

ConfigItem* ChildWindowConfigViewer::openViewerObject(const char* pszSlot, int n, const QString& strType,
                                                      const QString& strPrefix)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::") + QLatin1String(pszSlot) << n;
    if (!m_pProject)
        return nullptr;
    const QString strKey = strPrefix + QString::number(n);
    ConfigItem* pItem = ConfigItem::create(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strKey, strType);
    if (!pItem)
        return nullptr;
    if (pItem->m_strItemName.isEmpty())
        pItem->m_strItemName = getNextUnusedGroup(m_strSettingsFile, strPrefix);
    placeNewItem(pItem);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::") + QLatin1String(pszSlot)
                              + QStringLiteral(": ") + pItem->m_strItemName;
    return pItem;
}

void ChildWindowConfigViewer::slotNewComObject()
{
    newObjectAndWrite("slotNewComObject", QStringLiteral("ComObject"));
}

void ChildWindowConfigViewer::slotNewPluginObject()
{
    newObjectAndWrite("slotNewPluginObject", QStringLiteral("ProtocolObject"));
}

void ChildWindowConfigViewer::slotNewAudioObject()
{
    newObjectAndWrite("slotNewAudioObject", QStringLiteral("AudioObject"));
}

void ChildWindowConfigViewer::slotNewTelmCanObject()
{
    newObjectAndWrite("slotNewTelmCanObject", QStringLiteral("TelmCanObject"));
}

void ChildWindowConfigViewer::slotNewOptolyzerObject()
{
    newObjectAndWrite("slotNewOptolyzerObject", QStringLiteral("OptolyzerObject"));
}

void ChildWindowConfigViewer::slotNewMostObject()
{
    newObjectAndWrite("slotNewMostObject", QStringLiteral("MostObject"));
}

void ChildWindowConfigViewer::slotNewDltObject()
{
    newObjectAndWrite("slotNewDltObject", QStringLiteral("DltObject"));
}

void ChildWindowConfigViewer::slotNewFilterObject()
{
    newObjectAndWrite("slotNewFilterObject", QStringLiteral("FilterObject"));
}

void ChildWindowConfigViewer::slotNewEditorObject()
{
    newObjectAndWrite("slotNewEditorObject", QStringLiteral("EditorObject"));
}

void ChildWindowConfigViewer::slotNewScriptObject()
{
    newObjectAndWrite("slotNewScriptObject", QStringLiteral("SimObject"));
}

void ChildWindowConfigViewer::slotNewLogViewer()
{
    newViewerObject("slotNewLogViewer", QStringLiteral("LogViewerObject"), QStringLiteral("LogViewer"));
}

void ChildWindowConfigViewer::slotNewTraceViewer()
{
    newViewerObject("slotNewTraceViewer", QStringLiteral("TraceViewerObject"), QStringLiteral("TraceViewer"));
}

void ChildWindowConfigViewer::slotNewUserInterface()
{
    newViewerObject("slotNewUserInterface", QStringLiteral("UserInterfaceObject"), QStringLiteral("UserInterface"));
}

void ChildWindowConfigViewer::slotNewTerminalObject()
{
    newObjectAndWrite("slotNewTerminalObject", QStringLiteral("TerminalObject"));
}

void ChildWindowConfigViewer::slotNewTestObject()
{
    newObjectAndWrite("slotNewTestObject", QStringLiteral("TestObject"));
}

void ChildWindowConfigViewer::slotNewTranslatorObject()
{
    newObjectAndWrite("slotNewTranslatorObject", QStringLiteral("TranslatorObject"));
}

void ChildWindowConfigViewer::slotNewPlotter()
{
    newViewerObject("slotNewPlotter", QStringLiteral("PlotterObject"), QStringLiteral("PlotterObject"));
}

ChildWindow* ChildWindowConfigViewer::slotOpenLogViewer(int n)
{
    ConfigItem* pItem =
        openViewerObject("slotOpenLogViewer", n, QStringLiteral("LogViewerObject"), QStringLiteral("LogViewer"));
    return pItem ? m_pProject->openLogViewer(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenTraceViewer(int n)
{
    ConfigItem* pItem = openViewerObject("slotOpenTraceViewer", n, QStringLiteral("TraceViewerObject"),
                                         QStringLiteral("TraceViewer"));
    return pItem ? m_pProject->openTraceViewer(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenUserInterface(int n)
{
    ConfigItem* pItem = openViewerObject("slotOpenUserInterface", n, QStringLiteral("UserInterfaceObject"),
                                         QStringLiteral("UserInterface"));
    return pItem ? m_pProject->openUserInterface(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenPlotter(int n)
{
    ConfigItem* pItem =
        openViewerObject("slotOpenPlotter", n, QStringLiteral("PlotterObject"), QStringLiteral("PlotterObject"));
    return pItem ? m_pProject->openPlotter(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenTerminalObject(int n)
{
    ConfigItem* pItem = openViewerObject("slotOpenTerminalObject", n, QStringLiteral("TerminalObject"),
                                         QStringLiteral("TerminalObject"));
    return pItem ? m_pProject->openTerminalObject(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenTestObject(int n)
{
    ConfigItem* pItem =
        openViewerObject("slotOpenTestObject", n, QStringLiteral("TestObject"), QStringLiteral("TestObject"));
    return pItem ? m_pProject->openTestObject(pItem) : nullptr;
}

ChildWindow* ChildWindowConfigViewer::slotOpenTranslatorObject(int n)
{
    ConfigItem* pItem = openViewerObject("slotOpenTranslatorObject", n, QStringLiteral("TranslatorObject"),
                                         QStringLiteral("TranslatorObject"));
    return pItem ? m_pProject->openTranslatorObject(pItem) : nullptr;
}

void ChildWindowConfigViewer::slotMoveConfigViewer()
{
    logSlot("slotMoveConfigViewer");
    moveSubWindow();
}

void ChildWindowConfigViewer::slotAttachChildWindow()
{
    logSlot("slotAttachChildWindow");
    if (g_pLastClickedItem && g_pLastClickedItem->m_pChildWindow)
        g_pLastClickedItem->m_pChildWindow->attach();
}

void ChildWindowConfigViewer::slotDetachChildWindow()
{
    logSlot("slotDetachChildWindow");
    if (g_pLastClickedItem && g_pLastClickedItem->m_pChildWindow)
        g_pLastClickedItem->m_pChildWindow->detach();
}

// Editing the scene: renaming, activation, pictures, copy and paste, deleting, connecting and disconnecting.
// The slots are part of the window's interface for the menus and keys; they act once editing is built.
void ChildWindowConfigViewer::slotRenameConfigViewer()
{
}

void ChildWindowConfigViewer::slotActivateObject()
{
}

void ChildWindowConfigViewer::slotRenameObject()
{
}

void ChildWindowConfigViewer::slotSetObjectPixmap()
{
}

void ChildWindowConfigViewer::slotDelObjectPixmap()
{
}

void ChildWindowConfigViewer::slotCopyObject()
{
}

void ChildWindowConfigViewer::slotDeleteObject()
{
}

void ChildWindowConfigViewer::slotPasteObject()
{
}

void ChildWindowConfigViewer::slotActivateLine()
{
}

void ChildWindowConfigViewer::slotDeleteLine()
{
}

void ChildWindowConfigViewer::slotConnectReceivers()
{
}

void ChildWindowConfigViewer::slotDisconnectReceivers()
{
}

void ChildWindowConfigViewer::slotConnectSenders()
{
}

void ChildWindowConfigViewer::slotDisconnectSenders()
{
}

void ChildWindowConfigViewer::singleConnectSender(ConfigItem* pItem)
{
    Q_UNUSED(pItem)
}

void ChildWindowConfigViewer::singleConnectReceiver(ConfigItem* pItem)
{
    Q_UNUSED(pItem)
}

void ChildWindowConfigViewer::slotKeyReleased(QString strKey, QList<QGraphicsItem*> lSelected)
{
    Q_UNUSED(strKey)
    Q_UNUSED(lSelected)
}

// The scene window shows no messages.
void ChildWindowConfigViewer::processCommand(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::processMessage(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::processResponse(Message mMsg)
{
    Q_UNUSED(mMsg)
}

void ChildWindowConfigViewer::receiveMessage(Message mMsg)
{
    // By index, with the count read anew each time: a receiver may change the list.
    for (int i = 0; i < m_lConfigItems.size(); ++i) {
        ConfigItem* pItem = m_lConfigItems.at(i);
        if (pItem->m_strTitle == mMsg.m_strTarget)
            pItem->receiveMessage(mMsg);
    }
}

void ChildWindowConfigViewer::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
    if (bShow && g_pLastClickedItem) {
        g_pLastClickedItem->showToolBar(true);
        return;
    }
    for (ConfigItem* pItem : std::as_const(m_lConfigItems))
        pItem->showToolBar(false);
}

// The scene window has no configuration dialog.
void ChildWindowConfigViewer::slotConfigure()
{
}

void ChildWindowConfigViewer::slotHelp()
{
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/")
                                         + QStringLiteral("pageConfigViewer.html"));
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}
