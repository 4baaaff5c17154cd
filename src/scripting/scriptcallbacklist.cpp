// Adds and removes callbacks, and finds the next one that a message or a metadata text matches.
#include "scripting/scriptcallbacklist.h"

#include <QDebug>

// A linear search for the same three texts: a duplicate returns its index, and nothing is appended
// or logged.
int ScriptCallbackList::create(const QString& strPayload, const QString& strMetadata, const QString& strCallback)
{
    for (int i = 0; i < size(); ++i) {
        const ScriptCallback& entry = at(i);
        if (entry.m_strPayloadRegExp == strPayload && entry.m_strMetadataRegExp == strMetadata &&
            entry.m_strCallback == strCallback)
            return i;
    }
    append(ScriptCallback(strPayload, strMetadata, strCallback));
    if (constLast().isInvalid())
        qWarning().noquote() << QStringLiteral("ScriptCallbackList::create: invalid expression, never matches:")
                             << constLast().errorText();
    return int(size() - 1);
}

void ScriptCallbackList::remove(int i)
{
    // An index out of range is ignored. The later registrations move down by one, so indexes a
    // script holds for them change.
    if (i >= 0 && i < size())
        removeAt(i);
}

int ScriptCallbackList::nextMatch(const Message& mMsg, int iStart) const
{
    // iStart -1 scans from 0, and passing the last hit continues the scan. With matches at 1 and
    // 3, the calls give 1, then 3, then -1.
    for (int i = qMax(0, iStart + 1); i < size(); ++i) {
        if (at(i).matches(mMsg.m_strPayload, mMsg.m_strMetadata))
            return i;
    }
    return -1;
}

int ScriptCallbackList::findMetadata(const QString& str, int iStart) const
{
    for (int i = qMax(0, iStart + 1); i < size(); ++i) {
        // Compared as text, not matched, so callCallback can find registrations by the name given
        // as their metadata.
        if (at(i).m_strMetadataRegExp == str)
            return i;
    }
    return -1;
}

QString ScriptCallbackList::callbackAt(int i) const
{
    return (i >= 0 && i < size()) ? at(i).m_strCallback : QString();
}
