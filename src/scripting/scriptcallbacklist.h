// A script's message callbacks, addressed by index as scripts know them.
#pragma once

#include "app/message.h"
#include "scripting/scriptcallback.h"

#include <QList>
#include <QString>

// The message callbacks of a script, addressed by their index: removing one moves the later ones down.
class ScriptCallbackList : public QList<ScriptCallback>
{
public:
    // The index of an equal registration, or of the new one appended. A new registration with an invalid
    // expression is logged here, once.
    int create(const QString& strPayload, const QString& strMetadata, const QString& strCallback);
    void remove(int i);
    // The first index above iStart whose expressions match the message's text payload and metadata; -1 if none.
    int nextMatch(const Message& mMsg, int iStart) const;
    // The first index above iStart whose metadata expression text equals str; -1 if none.
    int findMetadata(const QString& str, int iStart) const;
    // The function name of registration i; empty when out of range.
    QString callbackAt(int i) const;
};
