// The scene window's context menu: entries for the object or line under the pointer, and for the scene.
#include "scene/childwindowconfigviewer.h"

#include "app/globals.h"
#include "scene/configitem.h"
#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QFileInfo>
#include <QMenu>

// Builds the menu for whatever was last clicked, then calls that object's own openContextMenu hook
// before showing the menu. The base ConfigItem hook only logs. exec blocks at the menu's current
// position, which createContextMenu set from pos. When pos is null the menu is not moved.
void ChildWindowConfigViewer::openContextMenu(QPoint pos)
{
    // The menu is made with new and is owned here until the delete below. Only the scene menu gets
    // a parent.
    QMenu* pMenu = createContextMenu(pos);
    ConfigItem* pItem = g_pLastClickedItem;
    if (pItem)
        pItem->openContextMenu();
    // A chosen entry's slot is reached through the action's triggered signal while exec is
    // running.
    pMenu->exec(pMenu->pos());
    // The object and line menus have no parent, so nothing else would free them.
    delete pMenu;
}

// Chooses among three cases in a fixed priority: last clicked object, then last clicked line, then
// the scene itself. The same priority is tested twice, once to make the menu and once to fill it,
// so the title and the entries always agree. If both globals were set, the object wins.
// ConfigItem::mouseReleaseEvent clears g_pLastClickedLine whenever it records an object.
QMenu* ChildWindowConfigViewer::createContextMenu(QPoint pos)
{
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::openContextMenu: g_pLastClickedItem =")
                       << static_cast<const void*>(g_pLastClickedItem);
    QMenu* pMenu = nullptr;
    if (g_pLastClickedItem) {
        pMenu = new QMenu(QStringLiteral("ConfigItem"));
    } else if (g_pLastClickedLine) {
        // Marks the line selected so the line the menu acts on is shown as selected.
        g_pLastClickedLine->setSelected(true);
        pMenu = new QMenu(QStringLiteral("ConfigLine"));
    } else {
        // Only this case parents the menu to m_pConfigView.
        pMenu = new QMenu(QStringLiteral("ConfigView"), m_pConfigView);
    }
    // QPoint::isNull is also true for (0,0), so a request at the origin leaves the menu where it
    // is.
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

// A disabled action serves as a heading that cannot be triggered.
void addTitleEntry(QMenu* pMenu, const QString& strText)
{
    pMenu->addAction(strText)->setEnabled(false);
}

// The path is relative to the process's working directory, e.g. "configure.png" gives
// "./images/configure.png".
QString iconPath(const char* pszName)
{
    return QStringLiteral("./images/") + QLatin1String(pszName);
}

} // namespace

// Builds the object's entries in groups separated by separators: state, window and picture, copy
// and delete, then connections. The object's own picture is used in the state entry so the menu
// shows which object it acts on.
void ChildWindowConfigViewer::addObjectMenuEntries(QMenu* pMenu, ConfigItem* pItem)
{
    const QIcon iconConfigure(iconPath("configure.png"));
    // Found where the object found it: as given, else beside the project file.
    QString strPicture = pItem->m_strPicture;
    // For a relative name, QDir::filePath joins it to the project directory, e.g. "pic.png" with
    // the project in /p gives "/p/pic.png". An empty name is left empty.
    if (!strPicture.isEmpty() && !QFileInfo::exists(strPicture))
        strPicture = pItem->m_dirProjectPath.filePath(strPicture);
    addTitleEntry(pMenu, pItem->m_strTitle);
    pMenu->addSeparator();
    // Both labels lead to slotActivateObject; only the label and icon follow m_bActive. An active
    // object shows its picture with the inactive marker drawn over it.
    if (pItem->m_bActive)
        pMenu->addAction(QIcon(ConfigItem::createOverlayIcon(strPicture, iconPath("inactive.png"))),
                         tr("Set Inactive"), this, &ChildWindowConfigViewer::slotActivateObject);
    else
        pMenu->addAction(QIcon(strPicture), tr("Set Active"), this, &ChildWindowConfigViewer::slotActivateObject);
    pMenu->addSeparator();
    // Attach and Detach are offered only for objects that have a child window. Which one is
    // offered follows m_bDetached.
    if (pItem->m_pChildWindow) {
        if (pItem->m_pChildWindow->m_bDetached)
            pMenu->addAction(iconConfigure, tr("Attach"), this, &ChildWindowConfigViewer::slotAttachChildWindow);
        else
            pMenu->addAction(iconConfigure, tr("Detach"), this, &ChildWindowConfigViewer::slotDetachChildWindow);
    }
    pMenu->addAction(iconConfigure, tr("Rename"), this, &ChildWindowConfigViewer::slotRenameObject);
    pMenu->addAction(iconConfigure, tr("Set Pixmap"), this, &ChildWindowConfigViewer::slotSetObjectPixmap);
    // Offered only for a picture that differs from the default. writeSettings drops the stored key
    // for a default picture, so there would be nothing to delete.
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

// A line has no title of its own, so the heading is fixed text. As with objects, both state labels
// go to one slot.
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

// Scene entries: rename, move, paste, then one "New …" entry for each row of the table below, in
// table order.
void ChildWindowConfigViewer::addSceneMenuEntries(QMenu* pMenu)
{
    // One row per kind of object: menu text with a & mnemonic, icon file under ./images, and the
    // slot that creates the object.
    struct NewEntry
    {
        const char* pszText;
        const char* pszIcon;
        // Pointer to a member slot that takes no arguments, called on this viewer when the entry
        // is triggered.
        void (ChildWindowConfigViewer::*pfnSlot)();
    };
    // Built once, on the first call, and shared by every later menu.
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
    // The heading names this viewer by its m_strTitle.
    addTitleEntry(pMenu, QStringLiteral("ConfigViewer: %1").arg(m_strTitle));
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("&Rename ConfigViewer"), this,
                     &ChildWindowConfigViewer::slotRenameConfigViewer);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("&Move ConfigViewer"), this, &ChildWindowConfigViewer::slotMoveConfigViewer);
    pMenu->addSeparator();
    pMenu->addAction(iconConfigure, tr("Paste"), this, &ChildWindowConfigViewer::slotPasteObject);
    pMenu->addSeparator();
    // The text goes through tr each time the menu is built, and the icon path is made with
    // iconPath.
    for (const NewEntry& entry : s_aNewEntries)
        pMenu->addAction(QIcon(iconPath(entry.pszIcon)), tr(entry.pszText), this, entry.pfnSlot);
}
