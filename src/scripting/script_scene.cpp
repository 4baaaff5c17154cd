// What a script may ask about the scene around its object: the objects that receive from it or send to it, live
// or from the snapshot a simulation thread works on.
#include "scripting/script.h"

#include "scene/configitem.h"

// ---- scene inspection ------------------------------------------------------------------------------------------

uint Script::configItemCountReceiver(QString strTarget)
{
    return countReceiver(strTarget);
}

uint Script::configItemCountSender(QString strSource)
{
    return countSender(strSource);
}

// Search order: receivers, then senders, then every scene item by title (from the snapshot if one
// is set, else from m_pConfigItem's m_plItems). The first hit wins. Without a config item the
// result is nullptr even when a snapshot is set.
ConfigItem* Script::configItem(QString strConfigItem)
{
    if (!m_pConfigItem)
        return nullptr;
    if (ConfigItem* pItem = findReceiver(strConfigItem))
        return pItem;
    if (ConfigItem* pItem = findSender(strConfigItem))
        return pItem;
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findByTitle(strConfigItem);
    if (m_pConfigItem->m_plItems) {
        for (ConfigItem* pItem : std::as_const(*m_pConfigItem->m_plItems)) {
            if (pItem->m_strTitle == strConfigItem)
                return pItem;
        }
    }
    return nullptr;
}

// Like the three queries below: once setSceneSnapshot has run, it reads the snapshot, else the
// live config item, and without one it gives 0 or nullptr.
uint Script::countReceiver(QString strTarget)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.countTargets(strTarget);
    return m_pConfigItem ? m_pConfigItem->countTargets(strTarget) : 0;
}

uint Script::countSender(QString strSource)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.countSources(strSource);
    return m_pConfigItem ? m_pConfigItem->countSources(strSource) : 0;
}

ConfigItem* Script::findReceiver(QString strTarget)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findTarget(strTarget);
    return m_pConfigItem ? m_pConfigItem->findTarget(strTarget) : nullptr;
}

ConfigItem* Script::findSender(QString strSource)
{
    if (m_bSceneSnapshot)
        return m_sceneSnapshot.findSource(strSource);
    return m_pConfigItem ? m_pConfigItem->findSource(strSource) : nullptr;
}

// Once set, the snapshot serves all later queries; nothing here switches back to the live scene.
void Script::setSceneSnapshot(const SceneSnapshot& snapshot)
{
    m_sceneSnapshot = snapshot;
    m_bSceneSnapshot = true;
}

// This does not clear the snapshot flag: while a snapshot is set, configItem() only checks this
// pointer for null.
void Script::setConfigItem(ConfigItem* pConfigItem)
{
    m_pConfigItem = pConfigItem;
}
