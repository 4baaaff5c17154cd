// What a translator needs of the object that embeds it: traces, callbacks, sending and tree rows.
#pragma once

#include "app/message.h"

#include <QJSValue>
#include <QString>
#include <QStringList>

class TranslatorProtocol;

// What a translator needs of the object that embeds it: the translator object implements it and passes the
// calls to its window and its script; an owner without a window drops them. The adapter's translator has no
// owner at all.
class TranslatorOwner
{
public:
    virtual ~TranslatorOwner() = default;

    // Source and caller name of callbacks.
    virtual QString title() const = 0;
    // A trace line for the window's script host. Traces come from the middle of a translation, so they must
    // not call back into the translator (the window's script host queues them).
    virtual void trace(QString strText) = 0;
    // Runs the global function strCallback of the window's script.
    virtual void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                              bool bTrace) = 0;
    // The window script host's three sendMessage forms, used by a message's send.
    virtual void sendMessage(QString strTarget, QString strPayload) = 0;
    virtual void sendMessage(QString strTarget, QString strPayload, QString strMetadata) = 0;
    virtual void sendMessage(QString strTargetProject, QString strTarget, QString strPayload,
                             QString strMetadata) = 0;
    // Callback messages travel along the owner's lines, as the scene object's own sendMessage sends them.
    virtual void sendMessage(Message mMsg) = 0;
    // A new protocol: its node becomes a top-level row of the window's tree.
    virtual void appendProtocolItem(TranslatorProtocol* pProtocol) = 0;
    // Rows were added below pProtocol or taken out of it.
    virtual void protocolItemChanged(TranslatorProtocol* pProtocol) = 0;
};
