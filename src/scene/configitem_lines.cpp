// The scene object's senders and receivers, and the lines drawn between them on the scene.
#include "scene/configitem.h"

#include "scene/childwindowconfigviewer.h"
#include "scene/configline.h"
#include "scene/configscene.h"

// ---- senders, receivers and lines ----------------------------------------------------------------------------

QList<ConfigLine*>* ConfigItem::sceneLines() const
{
    // Yields null while there is no scene or the scene has no config viewer; every caller then
    // skips the scene window's list and still updates the lists at both ends.
    return m_pScene && m_pScene->m_pConfigViewer ? &m_pScene->m_pConfigViewer->m_lConfigLines : nullptr;
}

// Ignores null and a receiver already listed. A target entry is appended, switched on, only when
// none holds the receiver's key, so an entry read from the project file keeps its stored state.
// The receiver's senders are not touched; callers pair this with addSender.
void ConfigItem::addReceiver(ConfigItem* pReceiver)
{
    if (!pReceiver || m_lTargets.contains(pReceiver))
        return;
    m_lTargets.append(pReceiver);
    const QString& strKey = pReceiver->m_strSettingsKey;
    const bool bKnown = std::any_of(m_lTargetEntries.cbegin(), m_lTargetEntries.cend(),
                                    [&strKey](const TargetEntry& entry) { return entry.strKey == strKey; });
    if (!bKnown)
        m_lTargetEntries.append(TargetEntry{strKey, true});
}

void ConfigItem::addSender(ConfigItem* pSender)
{
    if (pSender && !m_lSources.contains(pSender))
        m_lSources.append(pSender);
}

void ConfigItem::removeReceiver(ConfigItem* pReceiver)
{
    if (!pReceiver)
        return;
    // Every entry with that key goes, not only the first; the lines stay, and the sender list of
    // the receiver is left to the caller.
    const QString strKey = pReceiver->m_strSettingsKey;
    m_lTargetEntries.removeIf([&strKey](const TargetEntry& entry) { return entry.strKey == strKey; });
    m_lTargets.removeAll(pReceiver);
}

void ConfigItem::removeSender(ConfigItem* pSender)
{
    m_lSources.removeAll(pSender);
}

void ConfigItem::removeAllSenders()
{
    // The list is emptied before the loop, which runs over the taken copy; each sender drops this
    // object and its target entry, but no line is deleted.
    const QList<ConfigItem*> lSenders = std::exchange(m_lSources, {});
    for (ConfigItem* pSender : lSenders)
        pSender->removeReceiver(this);
}

void ConfigItem::removeAllReceivers()
{
    const QList<ConfigItem*> lReceivers = std::exchange(m_lTargets, {});
    for (ConfigItem* pReceiver : lReceivers)
        pReceiver->m_lSources.removeAll(this);
    m_lTargetEntries.clear();
}

ConfigLine* ConfigItem::connectSenderWithLine(ConfigItem* pSender)
{
    if (!pSender)
        return nullptr;
    // A line that already comes from this sender is handed back, so a pair never gets two lines.
    for (ConfigLine* pLine : std::as_const(m_lSourceLines)) {
        if (pLine->m_pSource == pSender)
            return pLine;
    }
    auto* pLine = new ConfigLine(pSender->x() + 32, pSender->y() + 32, x() + 32, y() + 32, pSender, this, true);
    if (m_pScene)
        m_pScene->addItem(pLine);
    if (!pSender->m_lTargetLines.contains(pLine))
        pSender->m_lTargetLines.append(pLine);
    if (!m_lSourceLines.contains(pLine))
        m_lSourceLines.append(pLine);
    // Refits every line leaving the sender, the new one included, using both positions and scales;
    // until then its ends are the plain offsets given above.
    pSender->updateTargetLines();
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->append(pLine);
    return pLine;
}

void ConfigItem::connectReceiverWithLine(ConfigItem* pReceiver, bool bActive)
{
    if (!pReceiver)
        return;
    // An existing line to the receiver ends the call as it is: its active state is not changed to
    // bActive.
    for (ConfigLine* pLine : std::as_const(m_lTargetLines)) {
        if (pLine->m_pTarget == pReceiver)
            return;
    }
    auto* pLine =
        new ConfigLine(x() + 32, y() + 32, pReceiver->x() + 32, pReceiver->y() + 32, this, pReceiver, bActive);
    pLine->setFlag(QGraphicsItem::ItemIsMovable, true);
    if (m_pScene)
        m_pScene->addItem(pLine);
    if (!pReceiver->m_lSourceLines.contains(pLine))
        pReceiver->m_lSourceLines.append(pLine);
    if (!m_lTargetLines.contains(pLine))
        m_lTargetLines.append(pLine);
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->append(pLine);
}

// Needs m_lTargetEntries already read and every object in the list. The entries are iterated from
// a copy because addReceiver may append to them. Each object whose key equals an entry's key is
// joined; for an entry with key ConfigItem3 that is off, ConfigItem3 becomes a receiver and its
// line is drawn with its active flag false.
void ConfigItem::createTargetLines()
{
    if (!m_plItems)
        return;
    const QList<TargetEntry> lEntries = m_lTargetEntries;
    for (const TargetEntry& entry : lEntries) {
        const QList<ConfigItem*> lItems = *m_plItems;
        for (ConfigItem* pItem : lItems) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            addReceiver(pItem);
            pItem->addSender(this);
            connectReceiverWithLine(pItem, entry.bActive);
        }
    }
}

void ConfigItem::updateSourceLines()
{
    for (ConfigLine* pLine : std::as_const(m_lSourceLines)) {
        if (ConfigItem* pSource = pLine->m_pSource)
            pLine->setLine(ConfigLine::fittedLine(pSource->pos(), pSource->m_dScale, pos(), m_dScale));
    }
}

void ConfigItem::updateTargetLines()
{
    for (ConfigLine* pLine : std::as_const(m_lTargetLines)) {
        if (ConfigItem* pTarget = pLine->m_pTarget)
            pLine->setLine(ConfigLine::fittedLine(pos(), m_dScale, pTarget->pos(), pTarget->m_dScale));
    }
}

// Takes the line out of the lists at both of its ends and the scene window's list, then deletes it.
void ConfigItem::dropLine(ConfigLine* pLine)
{
    // The line leaves all three lists before it is deleted, so no list keeps a dangling pointer.
    if (pLine->m_pSource)
        pLine->m_pSource->m_lTargetLines.removeAll(pLine);
    if (pLine->m_pTarget)
        pLine->m_pTarget->m_lSourceLines.removeAll(pLine);
    if (QList<ConfigLine*>* plLines = sceneLines())
        plLines->removeAll(pLine);
    pLine->m_pSource = nullptr;
    pLine->m_pTarget = nullptr;
    delete pLine;
}

void ConfigItem::deleteTargetLines()
{
    // Iterates over a copy because dropLine removes each line from m_lTargetLines during the loop.
    const QList<ConfigLine*> lLines = m_lTargetLines;
    for (ConfigLine* pLine : lLines)
        dropLine(pLine);
    m_lTargetLines.clear();
}

void ConfigItem::deleteSourceLines()
{
    const QList<ConfigLine*> lLines = m_lSourceLines;
    for (ConfigLine* pLine : lLines)
        dropLine(pLine);
    m_lSourceLines.clear();
}

void ConfigItem::deleteSourceLine(ConfigItem* pSender)
{
    // Only the first line from that sender is dropped; sender and receiver bookkeeping stays as it
    // is.
    const auto it = std::find_if(m_lSourceLines.cbegin(), m_lSourceLines.cend(),
                                 [pSender](const ConfigLine* pLine) { return pLine->m_pSource == pSender; });
    if (it != m_lSourceLines.cend())
        dropLine(*it);
}

void ConfigItem::deleteTargetLine(ConfigItem* pReceiver)
{
    const auto it = std::find_if(m_lTargetLines.cbegin(), m_lTargetLines.cend(),
                                 [pReceiver](const ConfigLine* pLine) { return pLine->m_pTarget == pReceiver; });
    if (it != m_lTargetLines.cend())
        dropLine(*it);
}

void ConfigItem::removeSourceLine(ConfigLine* pLine)
{
    // Forgets the line at this end only; the line itself is neither deleted nor taken off the
    // scene.
    m_lSourceLines.removeOne(pLine);
}

void ConfigItem::removeTargetLine(ConfigLine* pLine)
{
    m_lTargetLines.removeOne(pLine);
}

void ConfigItem::setTargetActive(ConfigItem* pTarget, bool bActive)
{
    if (!pTarget)
        return;
    // Only the first entry with the target's key changes; with no such entry nothing is added and
    // the scene is not repainted.
    for (TargetEntry& entry : m_lTargetEntries) {
        if (entry.strKey != pTarget->m_strSettingsKey)
            continue;
        entry.bActive = bActive;
        if (m_pScene)
            m_pScene->update();
        return;
    }
}

bool ConfigItem::isLineActiveTo(const QString& strKey) const
{
    // The first entry with exactly that key decides; no entry means off.
    for (const TargetEntry& entry : m_lTargetEntries) {
        if (entry.strKey == strKey)
            return entry.bActive;
    }
    return false;
}
