// Editing the scene: renaming, activation, pictures, copy and paste, deleting, connecting and disconnecting.
#include "scene/childwindowconfigviewer.h"

#include "app/dialogrename.h"
#include "app/globals.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/runningscriptcalls.h"
#include "app/settings.h"
#include "scene/childwindowconfigviewer_common.h"
#include "scene/configitem.h"
#include "scene/configline.h"
#include "scene/configscene.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidgetItem>

// ---- editing: renaming, activation, pictures, copy and paste, deleting, connecting and disconnecting -------------

QList<ConfigItem*> ChildWindowConfigViewer::selectedOthers() const
{
    // Collects objects from the scene's current selection; dynamic_cast yields null for any
    // graphics item that is not a ConfigItem, so those are dropped, and the last clicked object is
    // left out so it is never paired with itself in the connect and disconnect loops.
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
    const QString strOldTitle = m_strTitle;
    // A QPointer clears itself if this window is destroyed while the rename dialog runs its own
    // event loop, so it is the only safe way to tell afterwards whether members may still be
    // touched.
    const QPointer<ChildWindowConfigViewer> pThis(this);
    showRenameDialog(QStringLiteral("Rename ConfigViewer"));
    // Cancelled, or the scene went while the dialog waited: nothing to write.
    if (!pThis || m_strTitle == strOldTitle)
        return;
    writeSettings();
}

// Toggles the last clicked object's active flag and writes only that object's own settings, not
// the scene window's.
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

// Sets the live source and the copy buffer together; with nothing clicked both stay unusable for
// paste, because copyConfigItem ignores null and the live source becomes null.
void ChildWindowConfigViewer::slotCopyObject()
{
    logSlot("slotCopyObject");
    g_pCopiedItem = g_pLastClickedItem;
    copyConfigItem(g_pLastClickedItem);
}

// The buffer is filled before deleting because deleteConfigItem removes the object's settings from
// the file, so the buffer is the only place a later paste can rebuild it from.
void ChildWindowConfigViewer::slotDeleteObject()
{
    logSlot("slotDeleteObject");
    if (!g_pLastClickedItem)
        return;
    copyConfigItem(g_pLastClickedItem);
    deleteConfigItem(g_pLastClickedItem);
    g_pLastClickedItem = nullptr;
}

// A live source is cloned first; only without one is the buffer written into the file as a new
// group, then opened by its key and made to read what was just written.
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

// The object is cleared as well as the line, so no later menu action works on the pair the line
// belonged to.
void ChildWindowConfigViewer::slotDeleteLine()
{
    deleteConfigLine(g_pLastClickedLine);
    g_pLastClickedLine = nullptr;
    g_pLastClickedItem = nullptr;
}

// With one object selected, the connection is made in two clicks through singleConnectSender; with
// more, every other selected object becomes a sender of the last clicked one. Example: A clicked
// last, B and C also selected: B and C each get A as receiver, A gets B and C as senders, and A
// draws a line from each.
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
    // Written on every path, also when nothing was selected or no object was clicked and nothing
    // changed.
    writeSettings();
}

// The mirror of slotConnectSenders: the last clicked object becomes the sender of every other
// selected object, and it draws the lines to them itself.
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

// One selected object loses all its senders and incoming lines; with more, only the connections
// from the other selected objects to the last clicked one are removed, on both sides.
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

// For each other selected object the incoming line is removed on that object's side, because the
// line is stored there as its source line from the last clicked object.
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

// Works in two calls: the first stores pItem as the anchor and returns; the second clears the
// anchor and, unless it is the same object, connects pItem as sender to the anchor. Example: A
// then B makes B send to A. Picking A twice just cancels.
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

// The same two-call scheme with its own anchor, so a pending sender pick and a pending receiver
// pick never mix; here the first object picked sends to the second. Example: A then B makes A send
// to B, and B draws the line.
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
    // The contains check limits deletion to lines this window holds, so a stale pointer to an
    // already deleted line is never used.
    if (!pLine || !m_lConfigLines.contains(pLine))
        return;
    ConfigItem* pSource = pLine->m_pSource;
    ConfigItem* pTarget = pLine->m_pTarget;
    // Both ends drop their connection and their pointer to the line before it is deleted, so
    // neither object keeps a dangling line.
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
    // Connections and lines go first, while both ends of every line still exist, and only then the
    // object's groups are removed from the file.
    pItem->removeAllSenders();
    pItem->deleteSourceLines();
    pItem->removeAllReceivers();
    pItem->deleteTargetLines();
    pItem->removeSettings();
    // The object's window is taken out of every one of the project's window lists, so the project
    // no longer offers or drives it.
    if (pItem->m_pChildWindow && m_pProject) {
        for (QList<ChildWindow*>* plWindows :
             {&m_pProject->m_lLogViewers, &m_pProject->m_lTraceViewers, &m_pProject->m_lUserInterfaces,
              &m_pProject->m_lPlotters, &m_pProject->m_lTestObjects, &m_pProject->m_lTranslatorObjects,
              &m_pProject->m_lTerminalObjects})
            plWindows->removeAll(pItem->m_pChildWindow);
    }
    // Removed from the list before its deferred deletion, so loops over the objects, such as
    // message delivery and starting devices, no longer reach it.
    m_lConfigItems.removeOne(pItem);
    if (pItem->m_pChildWindow) {
        // The tree entry of its window is deleted here and its pointer cleared, so nothing later
        // deletes or shows it a second time.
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
    // Its script may sleep or hold a dialog open further down the stack: that call is stopped, and the object
    // goes once it has returned.
    RunningScriptCalls::deleteWhenReturned(pItem);
    // Repaints the scene, so removed lines and the object's place are redrawn at once.
    m_pConfigScene->update();
    writeSettings();
}

void ChildWindowConfigViewer::copyConfigItem(ConfigItem* pItem)
{
    if (!pItem)
        return;
    // The buffer is taken from the file the item itself writes to, so values it has not yet
    // written are not part of the copy.
    Settings settings(pItem->m_strSettingsFile);
    m_strCopiedItemType = pItem->m_strItemType;
    m_lCopiedItemKeys.clear();
    m_lCopiedItemValues.clear();
    m_lCopiedObjectKeys.clear();
    m_lCopiedObjectValues.clear();
    // Keys and values are kept as two parallel lists, paired by index.
    settings.beginGroup(pItem->m_strSettingsKey);
    m_lCopiedItemKeys = settings.allKeys();
    for (const QString& strKey : std::as_const(m_lCopiedItemKeys))
        m_lCopiedItemValues.append(settings.value(strKey));
    settings.endGroup();
    // Without an item name the object lists stay empty, and pasteConfigItem then refuses the
    // buffer, since it needs both groups.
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
    // An empty group name gives an empty list, so a source without an item name copies no object
    // values.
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

// Only sets the given keys; keys already in the group that are not in lValues stay as they are.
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
    // The new object already has its own key and group from newConfigItem; the values below
    // overwrite what it wrote there.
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
    // Read once, so the written position and both setPos calls use the same point.
    const QPointF ptMouse = m_pConfigScene->m_ptLastMouse;
    writeGroupValues(pNew->m_strSettingsFile, pNew->m_strSettingsKey, lItemValues);
    // Positioned before and after readSettings, so the object ends at the mouse point whatever
    // position reading its settings applies in between.
    pNew->setPos(ptMouse);

    const QString strGroupBase = removeTrailingDigits(pSource->m_strItemName);
    qDebug().noquote() << QStringLiteral("ChildWindowConfigViewer::cloneConfigItem: strGroupBase=") + strGroupBase;
    // The object group gets a fresh name derived from the source's item name, so the clone never
    // shares an object group with its source.
    const QString strItemName = getNextUnusedGroup(pNew->m_strSettingsFile, strGroupBase);
    writeGroupValues(pNew->m_strSettingsFile, pNew->m_strSettingsKey,
                     {{QStringLiteral("Position"), ptMouse}, {QStringLiteral("ItemName"), strItemName}});
    writeGroupValues(pNew->m_strSettingsFile, strItemName, lObjectValues);

    // The new object takes over everything just written, including its new item name.
    pNew->readSettings();
    pNew->setPos(ptMouse);
    return pNew;
}

QString ChildWindowConfigViewer::pasteConfigItem()
{
    // Both lists must hold keys; a copy of an object without an object group, or no copy at all,
    // gives an empty key and nothing is written.
    if (m_lCopiedItemKeys.isEmpty() || m_lCopiedObjectKeys.isEmpty())
        return QString();
    const QString strKey = getNextUnusedGroup(m_strSettingsFile, g_strItemGroupPrefix);
    // Named as a new object of the kind is, so that whatever finds objects of the kind by their group finds
    // this one too (communication objects are opened by their group prefix on connect).
    QString strPrefix = itemNamePrefix(itemTypeFromName(m_strCopiedItemType));
    // When the copied type gives no prefix, the type string itself becomes the base of the new
    // group name.
    if (strPrefix.isEmpty())
        strPrefix = m_strCopiedItemType;
    const QString strItemName = getNextUnusedGroup(m_strSettingsFile, strPrefix);

    Settings settings(m_strSettingsFile);
    settings.beginGroup(strKey);
    // Position, title and targets are left out, so the pasted object starts untitled, unconnected
    // and placed where its kind puts new objects; ItemName is replaced, so the new item group
    // points at the new object group.
    for (qsizetype i = 0; i < m_lCopiedItemKeys.size(); ++i) {
        const QString& strCopied = m_lCopiedItemKeys.at(i);
        if (strCopied == QLatin1String("Position") || strCopied == QLatin1String("TitlePosition")
            || strCopied == QLatin1String("Title") || strCopied == QLatin1String("TargetItem"))
            continue;
        // QList::value returns a default QVariant if the value list were shorter than the key
        // list, instead of reading out of range.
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
    // The dialog shows the object's group key in its caption and its current title as the text to
    // edit.
    DialogRename dialog(QStringLiteral("Rename %1").arg(pItem->m_strSettingsKey), QString(), pItem->m_strTitle,
                        QString(), QString());
    // The object, or the whole scene, may go while the dialog waits (a script closes the project); a cancelled
    // rename, also one a signal that ends the program cancels, changes nothing, the file included.
    const QPointer<ConfigItem> pRenamed(pItem);
    const QPointer<ChildWindowConfigViewer> pThis(this);
    // A rename that leaves the title unchanged returns as a cancelled one does, so the file is
    // only rewritten when the title really changed.
    if (dialog.exec() != QDialog::Accepted || !pRenamed || !pThis || dialog.m_strText1 == pRenamed->m_strTitle)
        return;
    pRenamed->setTitle(dialog.m_strText1);
    // The whole project is written, not only this window's groups.
    if (m_pProject)
        m_pProject->writeSettings();
}

void ChildWindowConfigViewer::setConfigItemPixmap(ConfigItem* pItem)
{
    logSlot("setConfigItemPixmap");
    if (!pItem)
        return;
    // The dialog opens in the folder of the project file, and the picture is stored relative to
    // it; for example a project file in /p and a chosen /p/img/a.png stores img/a.png.
    const QDir dirProject(QFileInfo(m_strSettingsFile).absolutePath());
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open PNG file"),
                                                         dirProject.absolutePath(),
                                                         QStringLiteral("PNG files (*.png)"));
    // An empty name means the dialog was cancelled, and the picture stays as it was.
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
    // Resets the object to its default picture and writes at once, as setting a picture does.
    pItem->setPixmap(pItem->m_strDefaultPicture);
    writeSettings();
}
