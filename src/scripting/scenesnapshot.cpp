// Takes the copy in the GUI thread, and counts and finds receivers, senders and objects by title on it.
#include "scripting/scenesnapshot.h"

#include "scene/configitem.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Builds entries in list order and skips null pointers, so a later lookup never meets a null item;
// title and active flag are copied as they are at this moment.
QList<SceneSnapshot::Entry> entries(const QList<ConfigItem*>& lItems)
{
    QList<SceneSnapshot::Entry> lEntries;
    lEntries.reserve(lItems.size());
    for (ConfigItem* pItem : lItems) {
        if (pItem)
            lEntries.append({pItem, pItem->m_strTitle, pItem->m_bActive});
    }
    return lEntries;
}

// Counts only active entries whose title the pattern matches anywhere, unanchored: "ab" counts
// "xaby". An invalid pattern counts nothing, so the result is 0.
unsigned countMatching(const QList<SceneSnapshot::Entry>& lEntries, const QString& strPattern)
{
    const QRegularExpression re(strPattern);
    return unsigned(std::count_if(lEntries.cbegin(), lEntries.cend(), [&re](const SceneSnapshot::Entry& entry) {
        return entry.bActive && re.isValid() && re.match(entry.strTitle).hasMatch();
    }));
}

// Returns the first matching entry in list order, active or not; an invalid pattern or no match
// gives nullptr.
ConfigItem* firstMatching(const QList<SceneSnapshot::Entry>& lEntries, const QString& strPattern)
{
    const QRegularExpression re(strPattern);
    if (!re.isValid())
        return nullptr;
    for (const SceneSnapshot::Entry& entry : lEntries) {
        if (re.match(entry.strTitle).hasMatch())
            return entry.pItem;
    }
    return nullptr;
}

} // namespace

// A null item, or one without a scene list, leaves the matching lists empty, so counts give 0 and
// finds give nullptr.
SceneSnapshot SceneSnapshot::capture(ConfigItem* pItem)
{
    SceneSnapshot snapshot;
    if (!pItem)
        return snapshot;
    snapshot.m_lTargets = entries(pItem->m_lTargets);
    snapshot.m_lSources = entries(pItem->m_lSources);
    if (pItem->m_plItems)
        snapshot.m_lItems = entries(*pItem->m_plItems);
    return snapshot;
}

unsigned SceneSnapshot::countTargets(const QString& strTarget) const
{
    return countMatching(m_lTargets, strTarget);
}

unsigned SceneSnapshot::countSources(const QString& strSource) const
{
    return countMatching(m_lSources, strSource);
}

ConfigItem* SceneSnapshot::findTarget(const QString& strTarget) const
{
    return firstMatching(m_lTargets, strTarget);
}

ConfigItem* SceneSnapshot::findSource(const QString& strSource) const
{
    return firstMatching(m_lSources, strSource);
}

// Compares whole titles exactly rather than as a pattern, and inactive objects are found too.
ConfigItem* SceneSnapshot::findByTitle(const QString& strTitle) const
{
    for (const Entry& entry : m_lItems) {
        if (entry.strTitle == strTitle)
            return entry.pItem;
    }
    return nullptr;
}
