// A copy of a scene object's neighbours and its scene's titles, so that a script in a worker thread can look
// them up without touching the GUI thread's live lists.
#pragma once

#include <QList>
#include <QString>

class ConfigItem;

// The receivers and senders of a scene object and the titles of its whole scene, copied in the GUI thread.
// A script running in a worker thread counts and finds on this copy, never on the live lists that the GUI
// thread may change meanwhile.
class SceneSnapshot
{
public:
    struct Entry
    {
        ConfigItem* pItem = nullptr; // not owned; outlives the simulation bound to it
        QString strTitle;
        bool bActive = false;
    };

    // GUI thread; an empty copy for a null item.
    static SceneSnapshot capture(ConfigItem* pItem);

    unsigned countTargets(const QString& strTarget) const;
    unsigned countSources(const QString& strSource) const;
    ConfigItem* findTarget(const QString& strTarget) const;
    ConfigItem* findSource(const QString& strSource) const;
    // The first object of the scene whose title equals strTitle.
    ConfigItem* findByTitle(const QString& strTitle) const;

    QList<Entry> m_lTargets;
    QList<Entry> m_lSources;
    QList<Entry> m_lItems;
};
