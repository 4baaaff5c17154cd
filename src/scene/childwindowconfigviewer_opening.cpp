// The scene window's objects opened: read from the project file, made new at the place of the last right click,
// and the viewer windows of the objects that have one.
#include "scene/childwindowconfigviewer.h"

#include "app/project.h"
#include "app/settings.h"
#include "scene/childwindowconfigviewer_common.h"
#include "scene/configitem.h"
#include "scene/configscene.h"

// Creates the object from the group strKey of the settings file. createFromSettings reads the
// stored ItemType to pick the kind. On failure nothing is added and null is returned. Otherwise
// the object joins both m_lConfigItems and the scene. Unlike placeNewItem, no position is set
// here.
ConfigItem* ChildWindowConfigViewer::openConfigItem(const QString& strKey)
{
    // The list is passed so the new object can reach its siblings.
    ConfigItem* pItem = ConfigItem::createFromSettings(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strKey);
    if (!pItem)
        return nullptr;
    m_lConfigItems.append(pItem);
    m_pConfigScene->addItem(pItem);
    return pItem;
}

// The key is the item group prefix followed by n in decimal.
ConfigItem* ChildWindowConfigViewer::openConfigItem(int n)
{
    return openConfigItem(g_strItemGroupPrefix + QString::number(n));
}

// Opens one object for each group that getChildGroups finds under the item prefix. Groups whose
// kind cannot be built are skipped without notice.
void ChildWindowConfigViewer::openConfigItems()
{
    const QStringList lGroups = getChildGroups(m_strSettingsFile, g_strItemGroupPrefix);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::openConfigItems: try to load ") << lGroups.size()
                       << QStringLiteral("ConfigItems");
    for (const QString& strKey : lGroups)
        openConfigItem(strKey);
}

// Picks the next unused item group as the key and builds an object of kind strType in it. The
// object is placed at the last right click. An unknown kind returns null and adds nothing.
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

// m_ptLastRightPress is the scene point of the last right press, so a new object appears where the
// scene menu was opened.
void ChildWindowConfigViewer::placeNewItem(ConfigItem* pItem)
{
    m_lConfigItems.append(pItem);
    m_pConfigScene->addItem(pItem);
    pItem->setPos(m_pConfigScene->m_ptLastRightPress);
}

// Connects each object in list order: its targets first, then signals from and to its device.
// disconnectConfigItems undoes the same three in the same order.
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

// The project is written even when the object could not be made. Without a project nothing is
// written, but the object still exists in the scene.
void ChildWindowConfigViewer::newObjectAndWrite(const char* pszSlot, const QString& strType)
{
    logSlot(pszSlot);
    newConfigItem(strType);
    if (m_pProject)
        m_pProject->writeSettings();
}

// Makes a viewer-style object and gives it a name of its own. The name is the next unused group
// under strPrefix, e.g. "LogViewer" followed by a number. That name also becomes its title.
// Without a project no object is made at all.
void ChildWindowConfigViewer::newViewerObject(const char* pszSlot, const QString& strType, const QString& strPrefix)
{
    logSlot(pszSlot);
    if (!m_pProject)
        return;
    // Written before the key is chosen, so groups of objects not yet stored count as used when the
    // next free key is found.
    m_pProject->writeSettings();
    const QString strKey = getNextUnusedGroup(m_strSettingsFile, g_strItemGroupPrefix);
    if (ConfigItem* pItem = ConfigItem::create(m_pConfigScene, &m_lConfigItems, m_strSettingsFile, strKey, strType)) {
        pItem->m_strItemName = getNextUnusedGroup(m_strSettingsFile, strPrefix);
        pItem->setTitle(pItem->m_strItemName);
        placeNewItem(pItem);
    }
    // Written again so that the new object and its name are stored.
    m_pProject->writeSettings();
}

// Rebuilds viewer object n when a viewer window is opened. The key here is strPrefix plus n, e.g.
// prefix "LogViewer" and n = 2 give "LogViewer2", not an item group key. A name is given only if
// the kind read none. Returns null without a project or for an unknown kind.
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

// The script entry makes an object of kind "SimObject".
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

// For plotters the kind and the name prefix are the same string.
void ChildWindowConfigViewer::slotNewPlotter()
{
    newViewerObject("slotNewPlotter", QStringLiteral("PlotterObject"), QStringLiteral("PlotterObject"));
}

// openViewerObject returns null without a project, so m_pProject is set whenever it is
// dereferenced in these openers.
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
