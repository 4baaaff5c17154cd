// Opens and creates the scene's objects, wires and runs them for the project, and carries out the menus and
// keys of the scene: new objects, renaming, pictures, copy and paste, deleting, and connecting by lines.
#include "scene/childwindowconfigviewer.h"

#include "app/dialogrename.h"
#include "app/globals.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "scene/configitem.h"
#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMainWindow>
#include <QMdiArea>
#include <QToolBar>
#include <QTreeWidgetItem>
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
    QMenu* pMenu = createContextMenu(pos);
    ConfigItem* pItem = g_pLastClickedItem;
    if (pItem)
        pItem->openContextMenu();
    pMenu->exec(pMenu->pos());
    delete pMenu;
}

QMenu* ChildWindowConfigViewer::createContextMenu(QPoint pos)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::openContextMenu: g_pLastClickedItem =")
                       << static_cast<const void*>(g_pLastClickedItem);
    QMenu* pMenu = nullptr;
    if (g_pLastClickedItem) {
        pMenu = new QMenu(QStringLiteral("ConfigItem"));
    } else if (g_pLastClickedLine) {
        g_pLastClickedLine->setSelected(true);
        pMenu = new QMenu(QStringLiteral("ConfigLine"));
    } else {
        pMenu = new QMenu(QStringLiteral("ConfigView"), m_pConfigView);
    }
    if (!pos.isNull())
        pMenu->move(pos);
    if (g_pLastClickedItem)
        addObjectMenuEntries(pMenu, g_pLastClickedItem);
    else if (g_pLastClickedLine)
        addLineMenuEntries(pMenu, g_pLastClickedLine);
    else
        addSceneMenuEntries(pMenu);
    return pMenu;
}

namespace {

void addTitleEntry(QMenu* pMenu, const QString& strText)
{
    pMenu->addAction(strText)->setEnabled(false);
}

QString iconPath(const char* pszName)
{
    return QStringLiteral("./images/") + QLatin1String(pszName);
}

} // namespace

void ChildWindowConfigViewer::addObjectMenuEntries(QMenu* pMenu, ConfigItem* pItem)
{
    const QIcon iconConfigure(iconPath("configure.png"));
    // Found where the object found it: as given, else beside the project file.
    QString strPicture = pItem->m_strPicture;
    if (!strPicture.isEmpty() && !QFileInfo::exists(strPicture))
        strPicture = pItem->m_dirProjectPath.filePath(strPicture);
    addTitleEntry(pMenu, pItem->m_strTitle);
    pMenu->addSeparator();
    if (pItem->m_bActive)
        pMenu->addAction(QIcon(ConfigItem::createOverlayIcon(strPicture, iconPath("inactive.png"))),
                         tr("Set Inactive"), this, &ChildWindowConfigViewer::slotActivateObject);
    else
        pMenu->addAction(QIcon(strPicture), tr("Set Active"), this, &ChildWindowConfigViewer::slotActivateObject);
    pMenu->addSeparator();
    if (pItem->m_pChildWindow) {
        if (pItem->m_pChildWindow->m_bDetached)
            pMenu->addAction(iconConfigure, tr("Attach"), this, &ChildWindowConfigViewer::slotAttachChildWindow);
        else
            pMenu->addAction(iconConfigure, tr("Detach"), this, &ChildWindowConfigViewer::slotDetachChildWindow);
    }
    pMenu->addAction(iconConfigure, tr("Rename"), this, &ChildWindowConfigViewer::slotRenameObject);
    pMenu->addAction(iconConfigure, tr("Set Pixmap"), this, &ChildWindowConfigViewer::slotSetObjectPixmap);
    if (!pItem->m_strPicture.isEmpty() && pItem->m_strPicture != pItem->m_strDefaultPicture)
        pMenu->addAction(iconConfigure, tr("Del Pixmap"), this, &ChildWindowConfigViewer::slotDelObjectPixmap);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("Copy"), this, &ChildWindowConfigViewer::slotCopyObject);
    pMenu->addAction(iconConfigure, tr("Delete"), this, &ChildWindowConfigViewer::slotDeleteObject);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("Connect Receivers"), this, &ChildWindowConfigViewer::slotConnectReceivers);
    pMenu->addAction(iconConfigure, tr("Disconnect Receivers"), this,
                     &ChildWindowConfigViewer::slotDisconnectReceivers);
    pMenu->addAction(iconConfigure, tr("Connect Senders"), this, &ChildWindowConfigViewer::slotConnectSenders);
    pMenu->addAction(iconConfigure, tr("Disconnect Senders"), this, &ChildWindowConfigViewer::slotDisconnectSenders);
}

void ChildWindowConfigViewer::addLineMenuEntries(QMenu* pMenu, ConfigLine* pLine)
{
    addTitleEntry(pMenu, QStringLiteral("ConfigLine"));
    pMenu->addSeparator();
    if (pLine->m_bActive)
        pMenu->addAction(QIcon(iconPath("inactive.png")), tr("Set Inactive"), this,
                         &ChildWindowConfigViewer::slotActivateLine);
    else
        pMenu->addAction(QIcon(iconPath("active.png")), tr("Set Active"), this,
                         &ChildWindowConfigViewer::slotActivateLine);
    pMenu->addSeparator();
    pMenu->addAction(QIcon(iconPath("configure.png")), tr("Delete"), this, &ChildWindowConfigViewer::slotDeleteLine);
}

void ChildWindowConfigViewer::addSceneMenuEntries(QMenu* pMenu)
{
    struct NewEntry
    {
        const char* pszText;
        const char* pszIcon;
        void (ChildWindowConfigViewer::*pfnSlot)();
    };
    static const NewEntry s_aNewEntries[] = {
        {"New &ComObject", "unknown-comdevice.png", &ChildWindowConfigViewer::slotNewComObject},
        {"New &AudioObject", "audio-card.png", &ChildWindowConfigViewer::slotNewAudioObject},
        {"New &TelmCanObject", "telmcan.png", &ChildWindowConfigViewer::slotNewTelmCanObject},
        {"New Opto&lyzerObject", "optolyzerg2.png", &ChildWindowConfigViewer::slotNewOptolyzerObject},
        {"New &MostObject", "mostsg.png", &ChildWindowConfigViewer::slotNewMostObject},
        {"New &DltObject", "dltsg.png", &ChildWindowConfigViewer::slotNewDltObject},
        {"New &Plotter", "plotter.png", &ChildWindowConfigViewer::slotNewPlotter},
        {"New &TestObject", "testobject.png", &ChildWindowConfigViewer::slotNewTestObject},
        {"New &TranslatorObject", "translatorobject.png", &ChildWindowConfigViewer::slotNewTranslatorObject},
        {"New &FilterObject", "filter.png", &ChildWindowConfigViewer::slotNewFilterObject},
        {"New &EditorObject", "editor.png", &ChildWindowConfigViewer::slotNewEditorObject},
        {"New &ScriptObject", "script.png", &ChildWindowConfigViewer::slotNewScriptObject},
        {"New &TraceViewer", "logviewer.png", &ChildWindowConfigViewer::slotNewTraceViewer},
        {"New Log&Viewer", "logviewer.png", &ChildWindowConfigViewer::slotNewLogViewer},
        {"New &TerminalObject", "terminal.png", &ChildWindowConfigViewer::slotNewTerminalObject},
        {"New &UserInterface", "userinterface.png", &ChildWindowConfigViewer::slotNewUserInterface},
    };
    const QIcon iconConfigure(iconPath("configure.png"));
    addTitleEntry(pMenu, QStringLiteral("ConfigViewer: %1").arg(m_strTitle));
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("&Rename ConfigViewer"), this,
                     &ChildWindowConfigViewer::slotRenameConfigViewer);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("&Move ConfigViewer"), this, &ChildWindowConfigViewer::slotMoveConfigViewer);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("Paste"), this, &ChildWindowConfigViewer::slotPasteObject);
    pMenu->addSeparator();
    for (const NewEntry& entry : s_aNewEntries)
        pMenu->addAction(QIcon(iconPath(entry.pszIcon)), tr(entry.pszText), this, entry.pfnSlot);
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

// ---- editing: renaming, activation, pictures, copy and paste, deleting, connecting and disconnecting -------------

QList<ConfigItem*> ChildWindowConfigViewer::selectedOthers() const
{
    QList<ConfigItem*> lOthers;
    for (QGraphicsItem* pGraphics : m_pConfigScene->selectedItems()) {
        auto* pItem = dynamic_cast<ConfigItem*>(pGraphics);
        if (pItem && pItem != g_pLastClickedItem)
            lOthers.append(pItem);
    }
    return lOthers;
}

void ChildWindowConfigViewer::slotRenameConfigViewer()
{
    logSlot("slotRenameConfigViewer");
    showRenameDialog(QStringLiteral("Rename ConfigViewer"));
    writeSettings();
}

void ChildWindowConfigViewer::slotActivateObject()
{
    if (!g_pLastClickedItem)
        return;
    g_pLastClickedItem->m_bActive = !g_pLastClickedItem->m_bActive;
    g_pLastClickedItem->writeSettings();
}

void ChildWindowConfigViewer::slotRenameObject()
{
    renameConfigItem(g_pLastClickedItem);
}

void ChildWindowConfigViewer::slotSetObjectPixmap()
{
    setConfigItemPixmap(g_pLastClickedItem);
}

void ChildWindowConfigViewer::slotDelObjectPixmap()
{
    delConfigItemPixmap(g_pLastClickedItem);
}

void ChildWindowConfigViewer::slotCopyObject()
{
    logSlot("slotCopyObject");
    g_pCopiedItem = g_pLastClickedItem;
    copyConfigItem(g_pLastClickedItem);
}

void ChildWindowConfigViewer::slotDeleteObject()
{
    logSlot("slotDeleteObject");
    if (!g_pLastClickedItem)
        return;
    copyConfigItem(g_pLastClickedItem);
    deleteConfigItem(g_pLastClickedItem);
    g_pLastClickedItem = nullptr;
}

void ChildWindowConfigViewer::slotPasteObject()
{
    logSlot("slotPasteObject");
    if (g_pCopiedItem) {
        cloneConfigItem(g_pCopiedItem);
        return;
    }
    const QString strKey = pasteConfigItem();
    if (strKey.isEmpty())
        return;
    if (ConfigItem* pItem = openConfigItem(strKey))
        pItem->readSettings();
}

void ChildWindowConfigViewer::slotActivateLine()
{
    logSlot("slotActivateLine");
    if (!g_pLastClickedLine)
        return;
    g_pLastClickedLine->setActive(!g_pLastClickedLine->m_bActive);
    // Written at once, so that closing the project knows there is something to save.
    writeSettings();
}

void ChildWindowConfigViewer::slotDeleteLine()
{
    deleteConfigLine(g_pLastClickedLine);
    g_pLastClickedLine = nullptr;
    g_pLastClickedItem = nullptr;
}

void ChildWindowConfigViewer::slotConnectSenders()
{
    logSlot("slotConnectSenders");
    const qsizetype nSelected = m_pConfigScene->selectedItems().size();
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectSenders: selected items: ") << nSelected;
    if (nSelected == 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectSenders: only one item selected");
        singleConnectSender(g_pLastClickedItem);
    } else if (nSelected > 1 && g_pLastClickedItem) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectSenders: connect ") << nSelected - 1;
        for (ConfigItem* pOther : selectedOthers()) {
            pOther->addReceiver(g_pLastClickedItem);
            g_pLastClickedItem->addSender(pOther);
            g_pLastClickedItem->connectSenderWithLine(pOther);
        }
    }
    writeSettings();
}

void ChildWindowConfigViewer::slotConnectReceivers()
{
    logSlot("slotConnectReceivers");
    const qsizetype nSelected = m_pConfigScene->selectedItems().size();
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectReceivers: selected items: ")
                       << nSelected;
    if (nSelected == 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectReceivers: only one item selected");
        singleConnectReceiver(g_pLastClickedItem);
    } else if (nSelected > 1 && g_pLastClickedItem) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotConnectReceivers: connect ")
                           << nSelected - 1;
        for (ConfigItem* pOther : selectedOthers()) {
            pOther->addSender(g_pLastClickedItem);
            g_pLastClickedItem->addReceiver(pOther);
            g_pLastClickedItem->connectReceiverWithLine(pOther, true);
        }
    }
    writeSettings();
}

void ChildWindowConfigViewer::slotDisconnectSenders()
{
    logSlot("slotDisconnectSenders");
    const qsizetype nSelected = m_pConfigScene->selectedItems().size();
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectSenders: selected items: ")
                       << nSelected;
    if (!g_pLastClickedItem)
        return;
    if (nSelected == 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectSenders: remove all");
        g_pLastClickedItem->removeAllSenders();
        g_pLastClickedItem->deleteSourceLines();
    } else if (nSelected > 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectSenders: remove ")
                           << nSelected - 1;
        for (ConfigItem* pOther : selectedOthers()) {
            pOther->removeReceiver(g_pLastClickedItem);
            g_pLastClickedItem->removeSender(pOther);
            g_pLastClickedItem->deleteSourceLine(pOther);
        }
    }
    // Written as connecting is: a removed connection must not come back from the file unnoticed.
    writeSettings();
}

void ChildWindowConfigViewer::slotDisconnectReceivers()
{
    logSlot("slotDisconnectReceivers");
    const qsizetype nSelected = m_pConfigScene->selectedItems().size();
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectReceivers: selected items: ")
                       << nSelected;
    if (!g_pLastClickedItem)
        return;
    if (nSelected == 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectReceivers: remove all");
        g_pLastClickedItem->removeAllReceivers();
        g_pLastClickedItem->deleteTargetLines();
    } else if (nSelected > 1) {
        qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::slotDisconnectReceivers: remove ")
                           << nSelected - 1;
        for (ConfigItem* pOther : selectedOthers()) {
            g_pLastClickedItem->removeReceiver(pOther);
            pOther->removeSender(g_pLastClickedItem);
            pOther->deleteSourceLine(g_pLastClickedItem);
        }
    }
    writeSettings();
}

void ChildWindowConfigViewer::singleConnectSender(ConfigItem* pItem)
{
    logSlot("singleConnectSender");
    if (!pItem)
        return;
    ConfigItem* pAnchor = m_pSingleConnectSender;
    if (!pAnchor) {
        m_pSingleConnectSender = pItem;
        return;
    }
    m_pSingleConnectSender = nullptr;
    if (pItem == pAnchor)
        return;
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::singleConnectSender: establish Connection from ")
                              + pAnchor->m_strTitle + QStringLiteral(" to ") + pItem->m_strTitle;
    pItem->addReceiver(pAnchor);
    pAnchor->addSender(pItem);
    pAnchor->connectSenderWithLine(pItem);
}

void ChildWindowConfigViewer::singleConnectReceiver(ConfigItem* pItem)
{
    logSlot("singleConnectReceiver");
    if (!pItem)
        return;
    ConfigItem* pAnchor = m_pSingleConnectReceiver;
    if (!pAnchor) {
        m_pSingleConnectReceiver = pItem;
        return;
    }
    m_pSingleConnectReceiver = nullptr;
    if (pItem == pAnchor)
        return;
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::singleConnectReceiver: establish Connection from ")
                              + pItem->m_strTitle + QStringLiteral(" to ") + pAnchor->m_strTitle;
    pAnchor->addReceiver(pItem);
    pItem->addSender(pAnchor);
    pItem->connectSenderWithLine(pAnchor);
}

void ChildWindowConfigViewer::deleteConfigLine(ConfigLine* pLine)
{
    if (!pLine || !m_lConfigLines.contains(pLine))
        return;
    ConfigItem* pSource = pLine->m_pSource;
    ConfigItem* pTarget = pLine->m_pTarget;
    pSource->removeReceiver(pTarget);
    pSource->removeTargetLine(pLine);
    pTarget->removeSender(pSource);
    pTarget->removeSourceLine(pLine);
    m_lConfigLines.removeAll(pLine);
    delete pLine;
    writeSettings();
}

void ChildWindowConfigViewer::deleteConfigItem(ConfigItem* pItem)
{
    if (!pItem)
        return;
    pItem->removeAllSenders();
    pItem->deleteSourceLines();
    pItem->removeAllReceivers();
    pItem->deleteTargetLines();
    pItem->removeSettings();
    if (pItem->m_pChildWindow && m_pProject) {
        for (QList<ChildWindow*>* plWindows :
             {&m_pProject->m_lLogViewers, &m_pProject->m_lTraceViewers, &m_pProject->m_lUserInterfaces,
              &m_pProject->m_lPlotters, &m_pProject->m_lTestObjects, &m_pProject->m_lTranslatorObjects,
              &m_pProject->m_lTerminalObjects})
            plWindows->removeAll(pItem->m_pChildWindow);
    }
    m_lConfigItems.removeOne(pItem);
    if (pItem->m_pChildWindow) {
        delete pItem->m_pChildWindow->m_pTreeWidgetItem;
        pItem->m_pChildWindow->m_pTreeWidgetItem = nullptr;
    }
    if (pItem->m_pToolBar)
        pItem->m_pToolBar->hide();
    // A pending single connection must not complete to an object that is gone.
    if (m_pSingleConnectSender == pItem)
        m_pSingleConnectSender = nullptr;
    if (m_pSingleConnectReceiver == pItem)
        m_pSingleConnectReceiver = nullptr;
    pItem->deleteLater();
    m_pConfigScene->update();
    writeSettings();
}

void ChildWindowConfigViewer::copyConfigItem(ConfigItem* pItem)
{
    if (!pItem)
        return;
    Settings settings(pItem->m_strSettingsFile);
    m_strCopiedItemType = pItem->m_strItemType;
    m_lCopiedItemKeys.clear();
    m_lCopiedItemValues.clear();
    m_lCopiedObjectKeys.clear();
    m_lCopiedObjectValues.clear();
    settings.beginGroup(pItem->m_strSettingsKey);
    m_lCopiedItemKeys = settings.allKeys();
    for (const QString& strKey : std::as_const(m_lCopiedItemKeys))
        m_lCopiedItemValues.append(settings.value(strKey));
    settings.endGroup();
    if (pItem->m_strItemName.isEmpty())
        return;
    settings.beginGroup(pItem->m_strItemName);
    m_lCopiedObjectKeys = settings.allKeys();
    for (const QString& strKey : std::as_const(m_lCopiedObjectKeys))
        m_lCopiedObjectValues.append(settings.value(strKey));
    settings.endGroup();
}

namespace {

// The keys and values of strGroup in strFile except those in lSkipped, in the file's order.
QList<QPair<QString, QVariant>> groupValues(const QString& strFile, const QString& strGroup,
                                            const QStringList& lSkipped)
{
    QList<QPair<QString, QVariant>> lValues;
    if (strGroup.isEmpty())
        return lValues;
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    for (const QString& strKey : settings.allKeys()) {
        if (!lSkipped.contains(strKey))
            lValues.append({strKey, settings.value(strKey)});
    }
    return lValues;
}

void writeGroupValues(const QString& strFile, const QString& strGroup,
                      const QList<QPair<QString, QVariant>>& lValues)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    for (const auto& value : lValues)
        settings.setValue(value.first, value.second);
}

} // namespace

ConfigItem* ChildWindowConfigViewer::cloneConfigItem(ConfigItem* pSource)
{
    if (!pSource)
        return nullptr;
    ConfigItem* pNew = newConfigItem(pSource->m_strItemType);
    if (!pNew)
        return nullptr;
    // Read whole before writing: the source may stand in this very file.
    const auto lItemValues = groupValues(pSource->m_strSettingsFile, pSource->m_strSettingsKey,
                                         {QStringLiteral("Position"), QStringLiteral("TitlePosition"),
                                          QStringLiteral("Title"), QStringLiteral("ItemName"),
                                          QStringLiteral("TargetItem")});
    const auto lObjectValues =
        groupValues(pSource->m_strSettingsFile, pSource->m_strItemName, {QStringLiteral("Title")});
    const QPointF ptMouse = m_pConfigScene->m_ptLastMouse;
    writeGroupValues(pNew->m_strSettingsFile, pNew->m_strSettingsKey, lItemValues);
    pNew->setPos(ptMouse);

    const QString strGroupBase = removeTrailingDigits(pSource->m_strItemName);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::cloneConfigItem: strGroupBase=") + strGroupBase;
    const QString strItemName = getNextUnusedGroup(pNew->m_strSettingsFile, strGroupBase);
    writeGroupValues(pNew->m_strSettingsFile, pNew->m_strSettingsKey,
                     {{QStringLiteral("Position"), ptMouse}, {QStringLiteral("ItemName"), strItemName}});
    writeGroupValues(pNew->m_strSettingsFile, strItemName, lObjectValues);

    pNew->readSettings();
    pNew->setPos(ptMouse);
    return pNew;
}

QString ChildWindowConfigViewer::pasteConfigItem()
{
    if (m_lCopiedItemKeys.isEmpty() || m_lCopiedObjectKeys.isEmpty())
        return QString();
    const QString strKey = getNextUnusedGroup(m_strSettingsFile, g_strItemGroupPrefix);
    // Named as a new object of the kind is, so that whatever finds objects of the kind by their group finds
    // this one too (communication objects are opened by their group prefix on connect).
    QString strPrefix = itemNamePrefix(itemTypeFromName(m_strCopiedItemType));
    if (strPrefix.isEmpty())
        strPrefix = m_strCopiedItemType;
    const QString strItemName = getNextUnusedGroup(m_strSettingsFile, strPrefix);

    Settings settings(m_strSettingsFile);
    settings.beginGroup(strKey);
    for (qsizetype i = 0; i < m_lCopiedItemKeys.size(); ++i) {
        const QString& strCopied = m_lCopiedItemKeys.at(i);
        if (strCopied == QLatin1String("Position") || strCopied == QLatin1String("TitlePosition")
            || strCopied == QLatin1String("Title") || strCopied == QLatin1String("TargetItem"))
            continue;
        settings.setValue(strCopied, strCopied == QLatin1String("ItemName") ? QVariant(strItemName)
                                                                           : m_lCopiedItemValues.value(i));
    }
    settings.endGroup();
    settings.beginGroup(strItemName);
    for (qsizetype i = 0; i < m_lCopiedObjectKeys.size(); ++i) {
        if (m_lCopiedObjectKeys.at(i) != QLatin1String("Title"))
            settings.setValue(m_lCopiedObjectKeys.at(i), m_lCopiedObjectValues.value(i));
    }
    settings.endGroup();
    return strKey;
}

void ChildWindowConfigViewer::renameConfigItem(ConfigItem* pItem)
{
    logSlot("renameConfigItem");
    if (!pItem)
        return;
    DialogRename dialog(QStringLiteral("Rename %1").arg(pItem->m_strSettingsKey), QString(), pItem->m_strTitle,
                        QString(), QString());
    dialog.exec();
    pItem->setTitle(dialog.m_strText1);
    if (m_pProject)
        m_pProject->writeSettings();
}

void ChildWindowConfigViewer::setConfigItemPixmap(ConfigItem* pItem)
{
    logSlot("setConfigItemPixmap");
    if (!pItem)
        return;
    const QDir dirProject(QFileInfo(m_strSettingsFile).absolutePath());
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open PNG file"),
                                                         dirProject.absolutePath(),
                                                         QStringLiteral("PNG files (*.png)"));
    if (strFile.isEmpty())
        return;
    pItem->setPixmap(dirProject.relativeFilePath(strFile));
    // Written at once, so that closing the project knows there is something to save.
    writeSettings();
}

void ChildWindowConfigViewer::delConfigItemPixmap(ConfigItem* pItem)
{
    logSlot("delConfigItemPixmap");
    if (!pItem)
        return;
    pItem->setPixmap(pItem->m_strDefaultPicture);
    writeSettings();
}

// ---- keys ------------------------------------------------------------------------------------------------------

void ChildWindowConfigViewer::slotKeyReleased(QString strKey, QList<QGraphicsItem*> lSelected)
{
    if (strKey == QString(QChar(0x7f))) {
        if (lSelected.size() == 1) {
            for (ConfigLine* pLine : std::as_const(m_lConfigLines)) {
                if (static_cast<QGraphicsItem*>(pLine) != lSelected.first())
                    continue;
                deleteConfigLine(pLine);
                if (g_pLastClickedLine == pLine)
                    g_pLastClickedLine = nullptr;
                return;
            }
            return;
        }
        // Compared by address only: lines among the selection go with their objects and are not touched.
        for (QGraphicsItem* pGraphics : std::as_const(lSelected)) {
            for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
                if (static_cast<QGraphicsItem*>(pItem) != pGraphics)
                    continue;
                copyConfigItem(pItem);
                deleteConfigItem(pItem);
                if (g_pLastClickedItem == pItem)
                    g_pLastClickedItem = nullptr;
                break;
            }
        }
    } else if (strKey == QString(QChar(0x03))) {
        if (lSelected.size() > 1) {
            MsgBox::information(this, QStringLiteral("Copy ConfigItem"),
                                QStringLiteral("You can't copy multiple items at once!"), QMessageBox::Ok);
            return;
        }
        if (lSelected.size() != 1)
            return;
        for (ConfigItem* pItem : std::as_const(m_lConfigItems)) {
            if (static_cast<QGraphicsItem*>(pItem) == lSelected.first()) {
                copyConfigItem(pItem);
                g_pCopiedItem = pItem;
                return;
            }
        }
    } else if (strKey == QString(QChar(0x16))) {
        if (g_pCopiedItem)
            cloneConfigItem(g_pCopiedItem);
    }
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
